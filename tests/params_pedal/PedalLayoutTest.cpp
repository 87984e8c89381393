// The pedal edition's host parameters: the full list without the note picks, all else unchanged.
#include "../params/LayoutChecks.h"
#include "../params/TestProcessor.h"
#include "Params.h"

#include "Edition.h"

// Builds a processor from Params::createLayout() and checks first the order, kinds and absent ids
// of its parameters, then their skews and the texts they show for plain values.
TEST(PedalLayout, ListsFortyParametersWithoutNotePicks)
{
    // The counts and positions below hold for the pedal edition, so a build with the other setting
    // stops here.
    ASSERT_TRUE(pedalEdition);
    TestProcessor processor(Params::createLayout());
    const auto& list = processor.getParameters();

    expectParametersMatch(list, pedalEditionParameters());

    const auto kinds = countKinds(list);
    // 21 + 7 + 12 makes the forty. A kind that is missing makes at() throw, so the one expected to
    // be absent is asked for with count().
    EXPECT_EQ(kinds.at('f'), 21);
    EXPECT_EQ(kinds.at('c'), 7);
    EXPECT_EQ(kinds.at('s'), 12);
    EXPECT_EQ(kinds.count('i'), 0u);

    // Positions count from zero, which makes 39 the last of the forty.
    EXPECT_EQ(list[22], processor.parameters.getParameter("duck"));
    EXPECT_EQ(list[39], processor.parameters.getParameter("bypass"));
    EXPECT_EQ(processor.parameters.getParameter("picksFor"), nullptr);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(processor.parameters.getParameter(Params::pickId(i)), nullptr);
}

TEST(PedalLayout, SkewsAndValueTextsAreTheFullEditions)
{
    TestProcessor processor(Params::createLayout());
    expectSkews(processor.parameters);

    // A sign can become a word: -0.3 for tone reads "dark 30" and -0.5 for glideSpeed reads "back
    // x0.50", without a minus.
    const std::tuple<const char*, float, const char*> texts[] = {
        { "glitter", 0.6f, "60%" },          { "tone", -0.3f, "dark 30" },  { "output", 3.5f, "+3.5 dB" },
        { "grainSize", 0.5f, "x0.50" },      { "grainShape", 0.75f, "thin 50" }, { "glideSpeed", -0.5f, "back x0.50" },
        { "noteRelease", 1.5f, "1.50 s" },   { "bypass", 1.0f, "On" },       { "tail", 2.0f, "Endless" },
    };
    for (const auto& [id, plain, text] : texts)
    {
        auto& p = processor.parameter(id);
        EXPECT_EQ(p.getText(p.convertTo0to1(plain), 0), juce::String(text)) << id;
    }
}
