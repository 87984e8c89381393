// One frame's scene input from the picture, the parameters and the scene view's values.
#include "PluginProcessor.h"
#include "SceneInput.h"

#include <gtest/gtest.h>

using NimbetUI::makeSceneInput;
using NimbetUI::SceneViewValues;

namespace
{
// Takes the value in the parameter's own range, such as 0.75 for mix, and converts it because the
// host call expects 0 to 1. The id must name an existing parameter, since the pointer is used
// unchecked.
void setPlain(NimbetProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}
} // namespace

TEST(SceneInput, CarriesPictureParametersAndTheViewsValues)
{
    NimbetProcessor processor;
    setPlain(processor, "glitter", 0.9f);
    setPlain(processor, "swirl", 0.1f);
    setPlain(processor, "bloom", 0.3f);
    setPlain(processor, "mix", 0.75f);
    setPlain(processor, "massive", 0.5f);

    Nimbet::EnginePicture picture;
    picture.inputLevel = 0.42f;
    picture.loudestDegree = 3;
    picture.deepAmount = 0.6f;

    // Each ring gets its own slope, so swapped pointers would show: index 191 of the first holds
    // 191, index 10 of the second -10, index 100 of the third 50.
    float ring[192], old[192], older[192];
    for (int i = 0; i < 192; ++i)
    {
        ring[i] = (float) i;
        old[i] = -(float) i;
        older[i] = 0.5f * (float) i;
    }
    SceneViewValues view;
    view.scopeRing = ring;
    view.scopeRingOld = old;
    view.scopeRingOlder = older;
    // Kept different from the massive parameter's 0.5, so a mix-up of the two fields fails.
    view.massiveAmount = 0.25f;
    view.scopeLevel = 0.8f;
    view.freezeOn = true;

    const auto input = makeSceneInput(picture, processor.parameters, view);
    EXPECT_EQ(input.picture.inputLevel, 0.42f);
    EXPECT_EQ(input.picture.loudestDegree, 3);
    EXPECT_EQ(input.picture.deepAmount, 0.6f);
    // Parameters pass through the 0 to 1 conversion and back, so they get a tolerance; values that
    // are handed straight through are compared exactly.
    EXPECT_NEAR(input.glitter, 0.9f, 1.0e-5f);
    EXPECT_NEAR(input.swirl, 0.1f, 1.0e-5f);
    EXPECT_NEAR(input.bloom, 0.3f, 1.0e-5f);
    EXPECT_NEAR(input.mix, 0.75f, 1.0e-5f);
    EXPECT_NEAR(input.massive, 0.5f, 1.0e-5f);
    EXPECT_EQ(input.scopeRing[191], 191.0f);
    EXPECT_EQ(input.scopeRingOld[10], -10.0f);
    EXPECT_EQ(input.scopeRingOlder[100], 50.0f);
    EXPECT_EQ(input.massiveAmount, 0.25f);
    EXPECT_EQ(input.scopeLevel, 0.8f);
    EXPECT_TRUE(input.freeze);
    // The view's mouse was left unset, which must give no pointer rather than one at the centre.
    EXPECT_FALSE(input.pointer.has_value());
}

TEST(SceneInput, MouseBecomesWholePixelsFromTheNimbetCentre)
{
    NimbetProcessor processor;
    const struct
    {
        // In the view's pixels, with the centre at (634, 262): 700.4 - 634 = 66.4 gives 66, and
        // 300.6 - 262 = 38.6 gives 39.
        juce::Point<float> mouse;
        juce::Point<int> pointer;
    } cases[] = {
        { { 634.0f, 262.0f }, { 0, 0 } },
        { { 700.4f, 300.6f }, { 66, 39 } },
        { { 634.5f, 261.5f }, { 0, 0 } },    // halves go to the even pixel
        { { 635.5f, 262.5f }, { 2, 0 } },
        { { 10.0f, 530.0f }, { -624, 268 } },
    };
    for (const auto& c : cases)
    {
        SceneViewValues view;
        view.mouse = c.mouse;
        const auto input = makeSceneInput({}, processor.parameters, view);
        ASSERT_TRUE(input.pointer.has_value());
        EXPECT_EQ(*input.pointer, c.pointer) << c.mouse.toString();
    }
}
