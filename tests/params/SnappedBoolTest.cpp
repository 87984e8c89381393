// The on/off parameter: values snap to 0 or 1, texts "On"/"Off", and how typed texts read.
#include "SnappedBool.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
tulo::SnappedBool makeSwitch(bool defaultState = false)
{
    // A JUCE parameter can be neither copied nor moved, so it has to be built right in the return
    // statement, which creates it in the caller's variable. Storing it in a named local first
    // would not compile.
    return tulo::SnappedBool({ "sw", 1 }, "Switch", defaultState);
}
} // namespace

TEST(SnappedBool, StoresOnlyOnOrOff)
{
    // Values that are not finite keep the switch as it is (see NonFiniteValuesTest).
    const std::pair<float, float> cases[] = {
        { 0.5f, 1.0f }, { 0.4999f, 0.0f }, { 0.7f, 1.0f }, { 0.2f, 0.0f }, { 1.0f, 1.0f },
        { 0.0f, 0.0f }, { 5.0f, 1.0f },    { -1.0f, 0.0f }, { 1.0e30f, 1.0f }, { -1.0e30f, 0.0f },
    };

    // Starting on matters little after the first row, because the expected values alternate from
    // there: 0.4999 must turn off what 0.5 left on, then 0.7 turns it on again. A write that did
    // nothing would therefore show in the next row.
    auto sw = makeSwitch(true);
    for (const auto& [written, read] : cases)
    {
        sw.setValue(written);
        EXPECT_EQ(sw.getValue(), read) << written;
        // The bool view has to agree with the stored float. Comparing with exactly 1.0f is sound
        // here because the line before has already pinned the value to 0 or 1.
        EXPECT_EQ(sw.get(), read == 1.0f);
    }
}

TEST(SnappedBool, DefaultsStepsAndRange)
{
    auto on = makeSwitch(true);
    auto off = makeSwitch(false);
    EXPECT_EQ(on.getDefaultValue(), 1.0f);
    EXPECT_EQ(on.getValue(), 1.0f);
    EXPECT_EQ(off.getDefaultValue(), 0.0f);
    EXPECT_EQ(off.getValue(), 0.0f);

    EXPECT_EQ(on.getNumSteps(), 2);
    EXPECT_TRUE(on.isDiscrete());
    EXPECT_TRUE(on.isBoolean());
    // The order follows the value: index 0 is the text for 0, index 1 the text for 1.
    EXPECT_EQ(on.getAllValueStrings(), juce::StringArray({ "Off", "On" }));

    // the interval of 1 snaps plain values on their way in
    for (const auto& [plain, normalised] : { std::pair { 0.3f, 0.0f }, { 0.6f, 1.0f }, { 7.0f, 1.0f }, { -2.0f, 0.0f } })
        EXPECT_EQ(on.convertTo0to1(plain), normalised) << plain;
    EXPECT_EQ(on.getParameterID(), "sw");
    EXPECT_EQ(on.getVersionHint(), 1);
}

TEST(SnappedBool, TextIgnoresTheLengthLimit)
{
    auto sw = makeSwitch();
    for (int limit : { 0, 1, 2, 100 })
    {
        // Cutting to the limit would give an empty text at 0 and "O" for both states at 1. The
        // values 0.5 and 0.49 also check that the text switches at the same threshold as setValue.
        EXPECT_EQ(sw.getText(0.5f, limit), "On");
        EXPECT_EQ(sw.getText(0.49f, limit), "Off");
        EXPECT_EQ(sw.getText(1.0f, limit), "On");
    }
}

TEST(SnappedBool, TypedTextsReadAsOnOrOff)
{
    // A leading whole number decides first: "12abc" reads as 12 and is on, while "0x1" stops after
    // the 0 and is off. The 24-digit row is far beyond an int and must still be on. Words match
    // whole, ignoring case and surrounding white space, so "onward" is off, as is any other text
    // in the table without a number.
    const std::pair<const char*, float> cases[] = {
        { "1", 1 },     { "2", 1 },       { "-1", 1 },     { " 7", 1 },     { "12abc", 1 },   { "+3", 1 },
        { "on", 1 },    { "ON", 1 },      { " True ", 1 }, { "yEs", 1 },    { "\ton\n", 1 },
        { "999999999999999999999999", 1 }, { "0", 0 },     { "off", 0 },    { "no", 0 },      { "false", 0 },
        { "", 0 },      { "banana", 0 },  { "0x1", 0 },    { "onward", 0 }, { "- 1", 0 },     { "000", 0 },
    };

    auto sw = makeSwitch();
    for (const auto& [text, value] : cases)
        EXPECT_EQ(sw.getValueForText(text), value) << "\"" << text << "\"";
}

TEST(SnappedBool, OwnTextFunctionsTakeOver)
{
    const auto attributes = juce::AudioParameterBoolAttributes()
                                .withStringFromValueFunction([](bool on, int limit) {
                                    // Unlike the built-in texts this one honours the limit, so
                                    // "lit" at limit 2 comes back as "li". That proves the limit
                                    // reaches a custom function.
                                    return juce::String(on ? "lit" : "dark").substring(0, limit);
                                })
                                .withValueFromStringFunction([](const juce::String& t) { return t == "lit"; });
    tulo::SnappedBool sw({ "sw", 1 }, "Switch", false, attributes);

    EXPECT_EQ(sw.getText(0.9f, 2), "li");
    EXPECT_EQ(sw.getText(0.1f, 10), "dark");
    EXPECT_EQ(sw.getValueForText("lit"), 1.0f);
    // "1" and "on" are on for the built-in reader. Here they must be off, since the custom
    // function replaces that reader instead of being tried before it.
    EXPECT_EQ(sw.getValueForText("1"), 0.0f);
    EXPECT_EQ(sw.getValueForText("on"), 0.0f);
}
