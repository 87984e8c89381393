// The freeze switch's icon: a snowflake of three crossed arms with chevrons at both ends.
#include "Snowflake.h"

namespace NimbetUI
{
juce::Path makeSnowflake()
{
    juce::Path arm;
    arm.startNewSubPath(0.0f, 10.0f);
    arm.lineTo(0.0f, -10.0f);
    arm.startNewSubPath(2.5f, 9.5f);
    arm.lineTo(0.0f, 7.0f);
    arm.lineTo(-2.5f, 9.5f);
    arm.startNewSubPath(2.5f, -9.5f);
    arm.lineTo(0.0f, -7.0f);
    arm.lineTo(-2.5f, -9.5f);

    // juce rotations turn clockwise on screen (y down), which takes (0, 10) to (-8.66, 5) at 60 degrees.
    juce::Path flake;
    for (int axis = 0; axis < 3; ++axis)
        flake.addPath(arm, juce::AffineTransform::rotation((float) axis * juce::MathConstants<float>::pi / 3.0f));
    return flake;
}
} // namespace NimbetUI
