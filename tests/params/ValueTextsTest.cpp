// Value texts and parsers of the float parameters: examples, edges and the text-value-text round trip.
#include "ParamTexts.h"
#include "Params.h"
#include "TestProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using TextFunction = juce::String (*)(float, int);
using Parser = float (*)(const juce::String&);

// One call and its expected text. The expected text is plain ASCII, which is what the juce::String
// made from it in the test needs.
struct TextCase
{
    TextFunction function;
    // In the unit the function takes, not normalised: a fraction for percentages, decibels for
    // levels, seconds for times.
    float value;
    const char* text;
};

// The reverse direction: what a user types and the plain value the parser must return, before the
// parameter's own range is applied.
struct ParseCase
{
    Parser parser;
    const char* text;
    float value;
};
} // namespace

// Words and signs are chosen after rounding: a tone of -0.004 is "neutral", not "dark 0", and a
// level of -0.04 is "0.0 dB" without a minus. Time is the other way round, its unit being picked
// from the unrounded value, so 0.9996 shows as "1000 ms" and not "1.00 s".
TEST(ValueTexts, TextOfEachFunction)
{
    using namespace Params;
    // Percentages round halves to the even number: 12.5 becomes 12, 13.5 becomes 14. Sizes below 1
    // have two decimals and sizes from 1 up have one, so 0.999 reads "x1.00" but 1 reads "x1.0".
    // Shape counts twice the distance from 0.5: 0.75 is 0.25 away, hence "thin 50". Speed 0.009 is
    // "stopped" although two decimals would round it to 0.01.
    const TextCase cases[] = {
        { percentText, 0.6f, "60%" },       { percentText, 0.125f, "12%" },     { percentText, 0.135f, "14%" },
        { percentText, 0.0f, "0%" },        { percentText, 1.0f, "100%" },      { percentText, 0.005f, "0%" },
        { toneText, -0.3f, "dark 30" },     { toneText, 0.5f, "bright 50" },    { toneText, -0.004f, "neutral" },
        { toneText, 0.004f, "neutral" },    { toneText, 0.0f, "neutral" },      { toneText, -1.0f, "dark 100" },
        { levelText, 3.5f, "+3.5 dB" },     { levelText, 0.0f, "0.0 dB" },      { levelText, -6.0f, "-6.0 dB" },
        { levelText, -0.04f, "0.0 dB" },    { levelText, 0.06f, "+0.1 dB" },    { levelText, -24.0f, "-24.0 dB" },
        { levelText, 12.0f, "+12.0 dB" },   { levelText, 0.04f, "0.0 dB" },
        { sizeText, 0.5f, "x0.50" },        { sizeText, 1.0f, "x1.0" },         { sizeText, 0.999f, "x1.00" },
        { sizeText, 0.25f, "x0.25" },       { sizeText, 4.0f, "x4.0" },
        { shapeText, 0.0f, "hard 100" },    { shapeText, 0.75f, "thin 50" },    { shapeText, 0.4975f, "soft" },
        { shapeText, 0.49f, "hard 2" },     { shapeText, 0.5f, "soft" },        { shapeText, 1.0f, "thin 100" },
        { speedText, 1.0f, "x1.00" },       { speedText, -0.5f, "back x0.50" }, { speedText, 0.009f, "stopped" },
        { speedText, -0.009f, "stopped" },  { speedText, -2.0f, "back x2.00" },
        { timeText, 0.015f, "15 ms" },      { timeText, 1.5f, "1.50 s" },       { timeText, 0.9996f, "1000 ms" },
        { timeText, 0.001f, "1 ms" },       { timeText, 8.0f, "8.00 s" },       { timeText, 1.0f, "1.00 s" },
    };

    // The limit must have no effect: at 0 or 2 a function that obeyed it would cut off the number
    // or the unit.
    for (const auto& c : cases)
        for (int limit : { 0, 2, 100 })
            EXPECT_EQ(c.function(c.value, limit), juce::String(c.text)) << "value " << c.value << ", limit " << limit;
}

// A word outranks the sign of the number: "DARK -20" is -0.2, not +0.2, and "dark bright 50" goes
// by dark. Without a word the sign counts, so "-40" is -0.4 for tone. "stop at 2" is 0 because the
// word overrides the number.
TEST(ValueTexts, ParsersReadTypedTexts)
{
    using namespace Params;
    // Shape maps 0 to 100 onto half the range: "hard 40" is 0.5 - 40 / 200 = 0.3. A bare "40"
    // stays at 0.5, while "-40" counts as hard. Times without a unit are seconds up to 8 and
    // milliseconds at 9, so "8" is 8 s but "9" is 0.009 s. The time parser does not cap its
    // result: "10 s" gives 10, and the limit comes later from the parameter's range.
    const ParseCase cases[] = {
        { percentFromText, "50%", 0.5f },         { percentFromText, "-20", 0.0f },
        { percentFromText, "150", 1.0f },         { percentFromText, "lots", 0.0f },
        { percentFromText, "", 0.0f },            { percentFromText, "12.5 %", 0.125f },
        { toneFromText, "dark 30", -0.3f },       { toneFromText, "Bright 120", 1.0f },
        { toneFromText, "-40", -0.4f },           { toneFromText, "neutral", 0.0f },
        { toneFromText, "DARK -20", -0.2f },      { toneFromText, "dark bright 50", -0.5f },
        { toneFromText, "250", 1.0f },            { toneFromText, "-250", -1.0f },
        { sizeFromText, "x2.5", 2.5f },           { sizeFromText, "0.1", 0.25f },
        { sizeFromText, "-3", 3.0f },             { sizeFromText, "x9", 4.0f },
        { shapeFromText, "hard 40", 0.3f },       { shapeFromText, "thin 100", 1.0f },
        { shapeFromText, "soft", 0.5f },          { shapeFromText, "40", 0.5f },
        { shapeFromText, "-40", 0.3f },           { shapeFromText, "hard 300", 0.0f },
        { shapeFromText, "THIN 20", 0.6f },
        { speedFromText, "back x0.5", -0.5f },    { speedFromText, "x1.5", 1.5f },
        { speedFromText, "-3", -2.0f },           { speedFromText, "STOPPED", 0.0f },
        { speedFromText, "1.5", 1.5f },           { speedFromText, "stop at 2", 0.0f },
        { timeFromText, "15 ms", 0.015f },        { timeFromText, "2 s", 2.0f },
        { timeFromText, "250", 0.25f },           { timeFromText, "5", 5.0f },
        { timeFromText, "10 s", 10.0f },          { timeFromText, "8", 8.0f },
        { timeFromText, "9", 0.009f },            { timeFromText, "120 MS", 0.12f },
    };

    // Allows a few units in the last place, since dividing a typed number by 100 need not give the
    // same float as the literal in the table.
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(c.parser(c.text), c.value) << "text \"" << c.text << "\"";
}

TEST(ValueTexts, ParametersShowAndReadTheirOwnTexts)
{
    // Uses the real layout, so this checks that each listed id is wired to the right pair of
    // functions, which the tables above cannot show.
    TestProcessor processor(Params::createLayout());

    // plain value -> text through each parameter's own function
    const std::tuple<const char*, float, const char*> shown[] = {
        { "glitter", 0.6f, "60%" },        { "position", 0.25f, "25%" },    { "grainDrift", 1.0f, "100%" },
        { "tone", 0.5f, "bright 50" },     { "output", -6.0f, "-6.0 dB" },  { "grainSize", 2.0f, "x2.0" },
        { "grainShape", 0.0f, "hard 100" }, { "glideSpeed", 1.0f, "x1.00" }, { "noteAttack", 0.015f, "15 ms" },
        { "noteRelease", 0.5f, "500 ms" },
    };
    for (const auto& [id, plain, text] : shown)
    {
        auto& p = processor.parameter(id);
        // getText takes a normalised value, so the plain one is converted first. For the skewed
        // parameters the text must survive that detour.
        EXPECT_EQ(p.getText(p.convertTo0to1(plain), 0), juce::String(text)) << id;
    }

    // typed text -> plain value, held to the range by the framework
    const std::tuple<const char*, const char*, float> typed[] = {
        { "output", "+3.5 dB", 3.5f },   { "output", "-30 dB", -24.0f }, { "output", "99", 12.0f },
        { "noteAttack", "10 s", 4.0f },  { "noteRelease", "10 s", 8.0f }, { "noteAttack", "9", 0.009f },
        { "mix", "50%", 0.5f },          { "tone", "dark 30", -0.3f },    { "glideSpeed", "back x0.5", -0.5f },
    };
    for (const auto& [id, text, plain] : typed)
    {
        auto& p = processor.parameter(id);
        // getValueForText returns a normalised value, which is turned back into plain units for
        // comparison. The clamp shows here: "10 s" ends at 4 for noteAttack and at 8 for
        // noteRelease. The tolerance covers the float error of going to 0..1 and back.
        EXPECT_NEAR(p.convertFrom0to1(p.getValueForText(text)), plain, 1e-5f) << id << " \"" << text << "\"";
    }
}

TEST(ValueTexts, SkewedParametersShowTheirDefaultAsWritten)
{
    TestProcessor processor(Params::createLayout());

    const std::pair<const char*, const char*> defaults[] = {
        { "grainSize", "x1.0" }, { "noteAttack", "15 ms" }, { "noteRelease", "500 ms" },
    };
    for (const auto& [id, text] : defaults)
    {
        auto& p = processor.parameter(id);
        // The default is held normalised, so showing it runs through the inverse of the skew. An
        // error there would appear in these texts.
        EXPECT_EQ(p.getText(p.getDefaultValue(), 0), juce::String(text)) << id;
    }

    // Grain Size's default is exactly x1, however a host hands it back: as the default or as the middle.
    auto& size = processor.parameter("grainSize");
    // The tree's atomic holds the plain value, not the normalised one, so it can be compared with
    // x1 directly.
    auto& raw = *processor.parameters.getRawParameterValue("grainSize");
    EXPECT_EQ(size.getDefaultValue(), 0.5f);
    for (float normalised : { size.getDefaultValue(), 0.5f })
    {
        // Moves the parameter away first. It already stands at its default, so without this step
        // the checks below would pass even if the next write did nothing.
        size.setValueNotifyingHost(0.9f);
        size.setValueNotifyingHost(normalised);
        // Exact on purpose. A hair under 1 would fall in the two-decimal branch of the size text
        // and show "x1.00" instead of "x1.0".
        EXPECT_EQ(raw.load(), 1.0f) << normalised;
        EXPECT_EQ(size.getCurrentValueAsText(), "x1.0") << normalised;
    }
}

TEST(ValueTexts, TextValueTextRoundTrip)
{
    TestProcessor processor(Params::createLayout());

    // The texts are written just as the text functions produce them, since other spellings read
    // correctly but come back changed: "back x0.5" would return as "back x0.50".
    const std::pair<const char*, const char*> texts[] = {
        { "glitter", "60%" },        { "duck", "0%" },           { "mix", "100%" },         { "tone", "dark 30" },
        { "tone", "neutral" },       { "tone", "bright 100" },   { "output", "+3.5 dB" },   { "output", "-24.0 dB" },
        { "output", "0.0 dB" },      { "grainSize", "x0.50" },   { "grainSize", "x2.5" },   { "grainSize", "x4.0" },
        { "grainShape", "soft" },    { "grainShape", "hard 40" }, { "grainShape", "thin 100" },
        { "glideSpeed", "stopped" }, { "glideSpeed", "back x0.50" }, { "glideSpeed", "x2.00" },
        { "noteAttack", "15 ms" },   { "noteAttack", "1.50 s" }, { "noteRelease", "500 ms" }, { "noteRelease", "8.00 s" },
    };

    for (const auto& [id, text] : texts)
    {
        auto& p = processor.parameter(id);
        // The normalised value from the parser goes straight back into getText. For "hard 40" the
        // plain value is 0.3, and (0.5 - 0.3) * 200 gives 40 again, with rounding absorbing small
        // float errors.
        EXPECT_EQ(p.getText(p.getValueForText(text), 0), juce::String(text)) << id;
    }
}
