// The pedal switch's click: the printed word of a position, or the next position.
#include "PedalToggle.h"

#include "PedalArt.h"

namespace NimbetUI
{
PedalToggle::PedalToggle(int index, std::function<int()> current, std::function<void(int)> choose)
    : switchIndex(index), currentPosition(std::move(current)), choosePosition(std::move(choose))
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

void PedalToggle::mouseDown(const juce::MouseEvent& e)
{
    // The event is relative to this component; adding its position moves the point into the
    // parent's space, where the words are placed.
    const auto p = e.position + getPosition().toFloat();
    const int index = juce::jlimit(0, 2, switchIndex);

    for (int k = 0; k < 3; ++k)
    {
        // Three anchors per switch, halved before use: position 2 of switch 1 reads entry 5. The
        // word's box starts 4 left of and 7 above it.
        const auto anchor = pedalArt::toggleLabels[static_cast<size_t>(index * 3 + k)] * 0.5f
                            + juce::Point<float>(-4.0f, -7.0f);
        if (anchor.x <= p.x && p.x < anchor.x + 52.0f && anchor.y <= p.y && p.y < anchor.y + 14.0f)
        {
            if (choosePosition)
                choosePosition(k);
            return;
        }
    }

    // Position 2 wraps round to 0.
    if (choosePosition)
        choosePosition(((currentPosition ? currentPosition() : 0) + 1) % 3);
}
} // namespace NimbetUI
