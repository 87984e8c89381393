// Host values that are not finite leave every parameter as it was; finite values out of range are clamped.
#include "Params.h"
#include "SnappedBool.h"
#include "TestProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
const float notANumber = std::numeric_limits<float>::quiet_NaN();
const float infinity = std::numeric_limits<float>::infinity();

// Compares the bytes because == would call 0.0 and -0.0 equal and would never find a NaN equal to
// itself.
bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The two ways a value comes in: written directly, or written with listeners and host being told.
// Both have to refuse bad values.
enum class Path
{
    setValue,
    notifyingHost
};

void write(juce::AudioProcessorParameter& p, float normalised, Path path)
{
    if (path == Path::setValue)
        p.setValue(normalised);
    else
        p.setValueNotifyingHost(normalised);
}
} // namespace

TEST(NonFiniteValues, LeaveEveryParameterAtItsPresentValueOrItsDefault)
{
    struct Case
    {
        const char* name;
        float value;
        Path path;
    };
    const Case cases[] = {
        { "NaN", notANumber, Path::setValue },          { "+infinity", infinity, Path::setValue },
        { "-infinity", -infinity, Path::setValue },        { "NaN notifying", notANumber, Path::notifyingHost },
        { "+infinity notifying", infinity, Path::notifyingHost }, { "-infinity notifying", -infinity, Path::notifyingHost },
        { "-NaN", -notANumber, Path::setValue },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new processor for each case, since the first check needs parameters that nobody has
        // set yet.
        TestProcessor processor(Params::createLayout());
        for (auto* parameter : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
            ASSERT_NE(ranged, nullptr);
            const auto id = ranged->getParameterID();
            // Points at the atomic that the state tree keeps for this parameter, so it follows
            // later changes without being fetched again.
            std::atomic<float>* raw = processor.parameters.getRawParameterValue(id);

            // None set yet: the default stays.
            write(*parameter, c.value, c.path);
            EXPECT_TRUE(sameBits(parameter->getValue(), parameter->getDefaultValue())) << id;

            // A value set before stays, bit for bit, in the parameter and in the raw value the engine reads.
            parameter->setValueNotifyingHost(0.3f);
            // Read back rather than taken as 0.3, because stepped parameters snap: echoTime at 0.3
            // of 7 is 2.1 and becomes index 2.
            const float before = parameter->getValue();
            const float rawBefore = raw->load();
            write(*parameter, c.value, c.path);
            EXPECT_TRUE(sameBits(parameter->getValue(), before)) << id;
            EXPECT_TRUE(sameBits(raw->load(), rawBefore)) << id;
            // Matching the earlier bits would not be enough if the earlier raw value had itself
            // been non-finite.
            EXPECT_TRUE(std::isfinite(raw->load())) << id;
        }
    }
}

TEST(NonFiniteValues, FiniteValuesOutOfRangeAreClampedAsBefore)
{
    // Pairs of written and expected normalised value. The smallest denormal is finite and in
    // range, so it counts as zero within the tolerance.
    const std::pair<float, float> cases[] = {
        { -0.5f, 0.0f }, { 1.5f, 1.0f }, { -1.0e30f, 0.0f }, { 1.0e30f, 1.0f },
        { std::numeric_limits<float>::denorm_min(), 0.0f }, { 1.0f, 1.0f },
    };
    TestProcessor processor(Params::createLayout());
    for (const auto& [written, read] : cases)
        for (auto* parameter : processor.getParameters())
        {
            // Starts a continuous parameter in the middle, so that the 0 or 1 read afterwards must
            // come from the write under test.
            parameter->setValueNotifyingHost(0.5f);
            parameter->setValueNotifyingHost(written);
            // 0 and 1 are the ends of every range and also steps of the stepped ones, so one
            // expectation fits all kinds.
            EXPECT_NEAR(parameter->getValue(), read, 1e-6f) << parameter->getName(100) << " " << written;
        }
}

TEST(NonFiniteValues, SwitchesKeepTheirState)
{
    for (const bool start : { false, true })
        for (const float bad : { notANumber, infinity, -infinity })
        {
            // The default is the opposite of the state set next, so a switch that fell back to its
            // default on a bad value would be caught.
            tulo::SnappedBool sw({ "sw", 1 }, "Switch", ! start);
            sw.setValue(start ? 1.0f : 0.0f);
            sw.setValue(bad);
            EXPECT_EQ(sw.get(), start) << bad;
        }
}
