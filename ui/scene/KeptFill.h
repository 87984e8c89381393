// Filling a kept edge table through the software renderer's clip and fill without copying it.
#pragma once

#include "SoftwareRendererState.h"

namespace NimbetUI
{
using KeptRegion = SoftwareRendererState::EdgeTableRegionType;

// How the state's clip meets a table's bounds: its rectangles hold them whole (the clip would leave the table
// as it is), it misses them, or it cuts them.
enum class ClipMeets
{
    whole,
    none,
    part
};
ClipMeets howClipMeets(const SoftwareRendererState& state, juce::Rectangle<int> bounds);

// Whether a table made within a shape's own bounds (with a pixel to spare) holds the very rows the renderer's
// would, made within the clip's bounds `clip`: the renderer moves every edge beyond its bounds' columns onto
// them, so none may lie there. `device` is the bounds of the shape's path through the transform; its edges lie
// within them but for the rounding to 256ths. The renderer's rows above and below the clip's bounds are none of
// the clip's, so they do not count.
bool tableFits(juce::Rectangle<float> device, juce::Rectangle<int> clip);

// The area to make a path's table within, standing for the renderer's, made within the clip's bounds `clip`:
// the renderer's rows above and below the path hold nothing, and each row's edges are found from the path's
// lines alone, so only the clip's rows the path's device bounds `path` reach (with one to spare either side)
// are kept; the clip's columns all stay, as the renderer moves edges beyond them onto them.
juce::Rectangle<int> pathTableArea(juce::Rectangle<int> clip, juce::Rectangle<int> path);

// Fills `region` with the state's fill as state.fillShape(copy of region) does. The renderer meets a shape with
// its clip in place, so it is given a copy; where the clip's rectangles hold the table's bounds whole (the clip
// would leave it as it is) or none of the clip meets them, the kept table is filled, or skipped, as it is.
void fillKeptRegion(SoftwareRendererState& state, const KeptRegion& region);

// The same for a table that still owes a move by whole device pixels, `owed` (a window paints each repaint into
// an image at the repaint's own origin, so the device's origin moves from paint to paint): the table is moved,
// and `owed` cleared, only where the clip meets it. Left where it is, a table is not touched at all.
void fillKeptRegion(SoftwareRendererState& state, KeptRegion& region, juce::Point<int>& owed);
} // namespace NimbetUI
