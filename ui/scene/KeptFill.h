// Filling a kept edge table through the software renderer's clip and fill without copying it.
#pragma once

#include "SoftwareRendererState.h"

namespace NimbetUI
{
using KeptRegion = SoftwareRendererState::EdgeTableRegionType;

// Fills `region` with the state's fill as state.fillShape(copy of region) does. The renderer meets a shape with
// its clip in place, so it is given a copy; where the clip's rectangles hold the table's bounds whole (the clip
// would leave it as it is) or none of the clip meets them, the kept table is filled, or skipped, as it is.
void fillKeptRegion(SoftwareRendererState& state, const KeptRegion& region);
} // namespace NimbetUI
