// The scene view's text rules: preset lines, heard note, tail, meter scale, KEY title and state lines.
#include "HeroText.h"
#include "Params.h"

#include <gtest/gtest.h>

namespace text = NimbetUI::heroText;

// A user name wins over the factory pointers and puts the preset in bank YOURS; with neither, the
// result is Default in INIT. A factory bank shows as the upper-cased text after its colon, or
// whole when it has no colon.
TEST(HeroText, PresetNameAndBank)
{
    // Only spaces follow the colon in blank, so no bank name remains and the expected bank falls
    // back to INIT.
    const juce::String atmospheres = "Sound Design: Atmospheres", keys = "Music: Keys & Synths", plain = "Drones",
                       blank = "Group:  ", name = "Glass Cathedral";
    struct Case
    {
        juce::String user;
        const juce::String* factoryName;
        const juce::String* factoryBank;
        const char* name;
        const char* bank;
    };
    const Case cases[] = {
        { "", nullptr, nullptr, "Default", "INIT" },
        { "", &name, &atmospheres, "Glass Cathedral", "ATMOSPHERES" },
        { "", &name, &keys, "Glass Cathedral", "KEYS & SYNTHS" },
        { "", &name, &plain, "Glass Cathedral", "DRONES" },
        { "", &name, &blank, "Glass Cathedral", "INIT" },
        { "My Pad", &name, &atmospheres, "My Pad", "YOURS" },
        { "My Pad", nullptr, nullptr, "My Pad", "YOURS" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(text::presetName(c.user, c.factoryName), c.name) << c.name;
        EXPECT_EQ(text::presetBank(c.user, c.factoryBank), c.bank) << c.name;
    }
}

TEST(HeroText, HearingAndTail)
{
    const auto dash = juce::String::fromUTF8("\xe2\x80\x94");
    // A negative note, a true flag and NaN each give the dash, even when the note itself is valid,
    // as 64 is.
    EXPECT_EQ(text::hearing(-1.0f, false), dash);
    EXPECT_EQ(text::hearing(64.0f, true), dash);
    EXPECT_EQ(text::hearing(std::nanf(""), false), dash);
    // The note is rounded before its octave is dropped: 59.5 becomes 60, and 60 mod 12 is 0, so C
    // rather than B.
    EXPECT_EQ(text::hearing(59.5f, false), "C");
    EXPECT_EQ(text::hearing(69.2f, false), "A");
    EXPECT_EQ(text::hearing(61.0f, false), Params::noteNames()[1]);

    EXPECT_EQ(text::tail(12.0f, false), "12.0 s");
    EXPECT_EQ(text::tail(3.46f, false), "3.5 s");
    EXPECT_EQ(text::tail(12.0f, true), juce::String::fromUTF8("\xe2\x88\x9e  frozen"));
}

TEST(HeroText, MeterScaleCoversSixtyDecibels)
{
    // The level is 1 + 20 log10(peak) / 60, held to 0..1: a peak of 0.1 is -20 dB, giving 2/3, and
    // 0.001 is -60 dB, giving 0.
    const std::pair<float, float> cases[] = { { 1.0f, 1.0f },   { 2.0f, 1.0f },  { 0.1f, 2.0f / 3.0f },
                                              { 0.001f, 0.0f }, { 0.0f, 0.0f },  { -0.5f, 0.0f },
                                              { 1.0e-30f, 0.0f } };
    for (const auto& [peak, level] : cases)
        EXPECT_NEAR(text::meterLevel(peak), level, 1.0e-5f) << peak;
    // NaN fails every ordered comparison, so it is checked apart from the range limits.
    EXPECT_EQ(text::meterLevel(std::nanf("")), 0.0f);
}

TEST(HeroText, StateLines)
{
    EXPECT_EQ(text::stateLine("1/8 dotted", 0.4f), "1/8 dotted, 40%");
    EXPECT_EQ(text::stateLine("Long", 0.005f), "Long, 0%");
    EXPECT_EQ(text::percent(1.0f), "100%");
    EXPECT_EQ(text::percent(0.125f), "12%"); // halves go to the even whole number
    // Values between the steps take the nearest one: 0.4 goes to 0 and 1.6 to 2.
    const std::pair<float, const char*> heights[] = { { 0.0f, "1 octave" }, { 1.0f, "2 octaves" }, { 2.0f, "Climb" },
                                                      { 0.4f, "1 octave" }, { 1.6f, "Climb" } };
    for (const auto& [plain, words] : heights)
        EXPECT_EQ(text::shimmerHeightName(plain), words) << plain;
}

TEST(HeroText, KeyHeaderTitle)
{
    // Bit n marks the note n semitones above C, so bits 0, 4 and 7 are C, E and G.
    const int cMajorTriad = (1 << 0) | (1 << 4) | (1 << 7);
    const auto chord = Params::chordTitle(cMajorTriad, 0).toUpperCase();
    const auto key = Params::keyTitle(2, 1);
    // Listening comes first, then the chord if its flag is set and the mask is not zero, and
    // otherwise the key.
    EXPECT_EQ(text::keyHeaderTitle(true, true, cMajorTriad, 0, 2, 1), "LISTENING");
    EXPECT_EQ(text::keyHeaderTitle(false, true, cMajorTriad, 0, 2, 1), chord);
    EXPECT_EQ(text::keyHeaderTitle(false, true, 0, 0, 2, 1), key);
    EXPECT_EQ(text::keyHeaderTitle(false, false, cMajorTriad, 0, 2, 1), key);
}
