// The NOTE switch's reading of the scale and the knob strip's frame choice.
#include "PedalSwitchPositions.h"

#include "Scale.h"

#include <algorithm>
#include <cmath>

namespace NimbetUI::pedalPositions
{
// Maps scale indices to switch positions and back, and knob values to film frames, without keeping
// state.
int noteSwitchPosition(int scaleIndex)
{
    if (scaleIndex == 0)
        return 1;
    if (scaleIndex == 1)
        return 0;
    if (scaleIndex == 2)
        return 2;

    const auto scale = Nimbet::Scale::ofKind(scaleIndex);
    // The clamp bounds the search to twelve entries whatever count says.
    const int count = std::clamp(scale.count, 0, 12);
    const bool majorThird = std::find(scale.notes, scale.notes + count, 4) != scale.notes + count;
    return majorThird ? 0 : 2;
}

int scaleForNotePosition(int position)
{
    return position == 0 ? 1 : position == 2 ? 2 : 0;
}

int knobFrame(float normalised)
{
    if (! std::isfinite(normalised))
        return 0;
    // Clamping before the cast keeps huge values within int range; 0.5 gives frame 40.
    const float frame = std::nearbyint(normalised * 80.0f);
    return static_cast<int>(std::clamp(frame, 0.0f, 80.0f));
}
} // namespace NimbetUI::pedalPositions
