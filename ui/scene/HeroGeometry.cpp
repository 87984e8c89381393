// The scene view's fixed geometry.
#include "HeroGeometry.h"

namespace NimbetUI::heroGeometry
{
// Places notes round the ring and finds the bottom-row cell under a point, from fixed numbers with
// no state kept.
juce::Point<float> notePosition(int pitchClass)
{
    const double a = pitchClass * juce::MathConstants<double>::pi / 6.0;
    return { (float) (centreX + noteRingRadius * std::sin(a)), (float) (centreY - noteRingRadius * std::cos(a)) };
}

juce::Rectangle<int> noteZone(int pitchClass)
{
    // Top-left corners, about 12 left of and above each dot: (622, 37) for (634, 49).
    static const int xs[] = { 622, 728, 806, 835, 806, 728, 622, 515, 438, 409, 438, 516 };
    static const int ys[] = { 37, 66, 144, 250, 356, 434, 463, 434, 356, 250, 143, 66 };
    // Clamped, not wrapped: 12 gives zone 11, though notePosition(12) is back at the top.
    const int i = juce::jlimit(0, 11, pitchClass);
    return { xs[i], ys[i], 24, 24 };
}

float rowTop(int height)
{
    return 38.0f + (float) std::max(0, height - 48) - 40.0f;
}

int rowCellAt(juce::Point<float> point, float top)
{
    if (point.y < top || point.y >= top + (float) rowCellHeight)
        return -1;
    // The right edge, 344 + 5 * 116 = 924, is already outside.
    if (point.x < (float) rowLeft || point.x >= (float) (rowLeft + rowCells * rowCellWidth))
        return -1;
    return juce::jlimit(0, rowCells - 1, (int) std::floor((point.x - (float) rowLeft) / (float) rowCellWidth));
}
} // namespace NimbetUI::heroGeometry
