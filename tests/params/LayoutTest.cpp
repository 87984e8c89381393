// The full edition's host parameters: ids, kinds, names, ranges, defaults and skews.
#include "LayoutChecks.h"
#include "Params.h"
#include "TestProcessor.h"

#include "Edition.h"

// Checks the full edition as a host meets it: order, kinds, normalised defaults, skews and the
// texts of choices. Each test builds its own processor from Params::createLayout(), so none
// depends on values another has set. The row by row comparison comes from the shared checks; the
// numbers and texts written here are a second source, so a mistake made alike in table and layout
// can still be noticed.
TEST(Layout, FullEditionListsEveryParameterInHostOrder)
{
    // The counts and the index below hold for this edition alone, so a build with the pedal layout
    // stops here.
    ASSERT_FALSE(pedalEdition);
    TestProcessor processor(Params::createLayout());
    const auto& list = processor.getParameters();

    expectParametersMatch(list, fullEditionParameters());

    const auto kinds = countKinds(list);
    // 21 + 7 + 24 + 1 gives the 53 rows of the table.
    EXPECT_EQ(kinds.at('f'), 21);
    EXPECT_EQ(kinds.at('c'), 7);
    EXPECT_EQ(kinds.at('s'), 24);
    EXPECT_EQ(kinds.at('i'), 1);
    EXPECT_EQ(kinds.count('?'), 0u);
    // 23 rows up to pick0, eleven more picks and picksFor come before duck, which puts it at index
    // 35.
    EXPECT_EQ(list[35], processor.parameters.getParameter("duck"));
}

TEST(Layout, NormalisedDefaultsAsAHostSeesThem)
{
    TestProcessor processor(Params::createLayout());

    // Worked out from the plain ranges: glideSpeed 1 in -2 .. 2 is 3 / 4. With a skew, noteAttack
    // 0.015 lies at 0.014 / 3.999 = 0.0035 of its range, and that to the power 0.231 is about
    // 0.2708.
    const std::pair<const char*, float> defaults[] = {
        { "output", 0.6667f },     { "tone", 0.5f },       { "glideSpeed", 0.75f },  { "grainSize", 0.5f },
        { "noteAttack", 0.2708f }, { "noteRelease", 0.4326f }, { "echoTime", 3.0f / 7.0f }, { "ghostSwell", 0.5f },
        { "tail", 0.5f },          { "picksFor", 0.0f },   { "echoOn", 1.0f },        { "pick11", 1.0f },
        { "glitter", 0.6f },       { "position", 0.25f },  { "grainShape", 0.5f },
    };
    for (const auto& [id, normalised] : defaults)
        EXPECT_NEAR(processor.parameter(id).getDefaultValue(), normalised, 1e-4f) << id;
}

TEST(Layout, SkewedRangesPutTheirCentreInTheMiddle)
{
    TestProcessor processor(Params::createLayout());
    expectSkews(processor.parameters);
}

TEST(Layout, PickIdsAndChoiceTexts)
{
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(Params::pickId(i), "pick" + juce::String(i));
    // An index outside 0 .. 11 gives an empty id instead of a name no parameter has.
    EXPECT_TRUE(Params::pickId(12).isEmpty());
    EXPECT_TRUE(Params::pickId(-1).isEmpty());

    TestProcessor processor(Params::createLayout());
    const auto choices = [&](const char* id) {
        // Casting a reference throws if the parameter is not a choice, so a wrong kind fails the
        // test instead of giving empty text.
        return dynamic_cast<juce::AudioParameterChoice&>(processor.parameter(id)).choices.joinIntoString("|");
    };

    // The order is part of the contract, since presets store the index: 3 must stay 1/4 and 7 must
    // stay Unwind.
    EXPECT_EQ(choices("echoTime"), "1/16|1/8|1/8 dotted|1/4|1/4 dotted|1/2|1 bar|Unwind");
    EXPECT_EQ(choices("shimmerHeight"), "1 octave|2 octaves|Climb");
    EXPECT_EQ(choices("deepTail"), "Short|Long|Sub|Rumble|Two octaves");
    EXPECT_EQ(choices("ghostSwell"), "Short|Long|Dark");
    EXPECT_EQ(choices("keyScale"),
              "All notes|Major|Minor|Dorian|Mixolydian|Harmonic minor|Major pentatonic|Minor pentatonic|Blues");
    EXPECT_EQ(choices("tail"), "Short|Normal|Endless");
    EXPECT_EQ(choices("keyRoot"), Params::noteNames().joinIntoString("|"));
    // 1 / 11 is index 1 of the twelve notes. The expected name is not ASCII and therefore has to
    // be marked as UTF-8.
    EXPECT_EQ(processor.parameter("keyRoot").getText(1.0f / 11.0f, 10), juce::String(juce::CharPointer_UTF8("C\xe2\x99\xaf")));

    EXPECT_EQ(processor.parameter("freeze").getText(0.0f, 10), "Off");
    EXPECT_EQ(processor.parameter("picksFor").getText(processor.parameter("picksFor").convertTo0to1(7.0f), 10), "7");
}

TEST(Layout, EveryCallBuildsNewParameters)
{
    TestProcessor first(Params::createLayout());
    TestProcessor second(Params::createLayout());
    first.parameter("glitter").setValueNotifyingHost(0.0f);
    // Both processors exist at once, so a parameter shared between two layouts would show 0 here
    // instead of its default.
    EXPECT_FLOAT_EQ(second.parameter("glitter").getValue(), 0.6f);
}
