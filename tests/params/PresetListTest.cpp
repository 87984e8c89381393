// Applying factory presets to a parameter tree and resolving the current preset.
#include "PresetList.h"
#include "SnappedBool.h"
#include "TestProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
// A small tree with one parameter for each case a load must tell apart: continuous, stepped,
// switch, always ignored, ignored on a condition, and the lock behind that condition.
juce::AudioProcessorValueTreeState::ParameterLayout smallLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { "amount", 1 }, "Amount",
                                                           juce::NormalisableRange<float>(0.0f, 1.0f), 0.5f));
    // Index 1 of 0 .. 3 is the default, so its normalised value is 1 / 3.
    layout.add(std::make_unique<juce::AudioParameterChoice>(juce::ParameterID { "kind", 1 }, "Kind",
                                                            juce::StringArray { "a", "b", "c", "d" }, 1));
    layout.add(std::make_unique<tulo::SnappedBool>(juce::ParameterID { "on", 1 }, "On", false));
    layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { "kept", 1 }, "Kept",
                                                           juce::NormalisableRange<float>(0.0f, 1.0f), 0.3f));
    layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { "mix", 1 }, "Mix",
                                                           juce::NormalisableRange<float>(0.0f, 1.0f), 0.4f));
    layout.add(std::make_unique<tulo::SnappedBool>(juce::ParameterID { "mixLock", 1 }, "Mix Lock", false));
    return layout;
}

std::vector<tulo::Preset> smallPresets()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Numbered 1 to 5 in this order. Bright lists the ignored kept, Twice holds a repeated id and
    // an index past the end, Wet sets the mix for the lock tests, and Broken has nothing but
    // non-finite values.
    return {
        { "Bright", "Group: One", { { "amount", 0.9f }, { "kind", 2.6f }, { "on", 1.0f }, { "kept", 0.1f } } },
        { "Empty", "Group: One", {} },
        { "Twice", "Group: Two", { { "amount", 0.2f }, { "amount", 0.8f }, { "kind", 99.0f }, { "on", 0.3f } } },
        { "Wet", "Group: Two", { { "mix", 0.9f }, { "amount", 0.1f } } },
        { "Broken", "Group: Two", { { "amount", nan }, { "mix", inf }, { "kind", -inf }, { "on", nan } } },
    };
}

struct PresetListFixture : ::testing::Test
{
    PresetListFixture() : list(processor.parameters, smallPresets())
    {
        list.ignored = { "kept", "mixLock" };
        // Asked again for each parameter, so the answer follows the lock as it stands at that
        // moment.
        list.ignoreWhen = [this](const juce::String& id) {
            auto* lock = processor.parameters.getParameter("mixLock");
            return id == "mix" && lock != nullptr && lock->getValue() >= 0.5f;
        };
    }

    // The tests speak in plain values, while parameters hold normalised ones; this and setPlain()
    // convert through the parameter's own range.
    float plain(const char* id) { return processor.parameter(id).convertFrom0to1(processor.parameter(id).getValue()); }
    void setPlain(const char* id, float v) { processor.parameter(id).setValueNotifyingHost(processor.parameter(id).convertTo0to1(v)); }
    // Gives a void var when the tree has no such property.
    juce::var property(const char* name) { return processor.parameters.state.getProperty(name); }

    // Must stay declared before list: members are built in this order and destroyed in reverse,
    // and the list works on the processor's state.
    TestProcessor processor { smallLayout() };
    tulo::PresetList list;
};
} // namespace

TEST_F(PresetListFixture, LoadSetsListedValuesAndDefaultsTheRest)
{
    // preset, then the plain values of amount, kind, on, mix after loading it
    const std::tuple<int, float, float, float, float> cases[] = {
        { 1, 0.9f, 3.0f, 1.0f, 0.4f }, // 2.6 snaps to the nearer step
        { 2, 0.5f, 1.0f, 0.0f, 0.4f }, // no values: all defaults
        { 3, 0.2f, 3.0f, 0.0f, 0.4f }, // first entry counts, 99 clamps to the end, 0.3 switches off
        { 4, 0.1f, 1.0f, 0.0f, 0.9f },
        { 5, 0.5f, 1.0f, 0.0f, 0.4f }, // non-finite values load the defaults
        { 0, 0.5f, 1.0f, 0.0f, 0.4f },
    };

    for (const auto& [number, amount, kind, on, mix] : cases)
    {
        // Moves everything off its default first, so a parameter the load forgot can't pass as one
        // it reset.
        setPlain("amount", 0.77f);
        setPlain("kind", 0.0f);
        setPlain("on", 1.0f);
        setPlain("mix", 0.66f);
        setPlain("kept", 0.55f);

        list.load(number);
        SCOPED_TRACE(number);
        EXPECT_FLOAT_EQ(plain("amount"), amount);
        EXPECT_FLOAT_EQ(plain("kind"), kind);
        EXPECT_FLOAT_EQ(plain("on"), on);
        EXPECT_FLOAT_EQ(plain("mix"), mix);
        // 0.55 is neither the default 0.3 nor the 0.1 that Bright lists, so the ignored parameter
        // was really left alone.
        EXPECT_FLOAT_EQ(plain("kept"), 0.55f);
        EXPECT_EQ(list.getCurrent(), number);
    }
}

TEST_F(PresetListFixture, LoadHoldsTheNumberToTheList)
{
    // Asked number, stored number, stored name. Numbers outside 0 .. 5 are held to the nearer end
    // before being stored, so 8 becomes 5 and takes that preset's name.
    const std::tuple<int, int, const char*> cases[] = {
        { -5, 0, "Default" }, { 0, 0, "Default" }, { 3, 3, "Twice" }, { 8, 5, "Broken" }, { 5, 5, "Broken" },
    };
    for (const auto& [asked, stored, name] : cases)
    {
        list.load(asked);
        EXPECT_EQ((int) property("preset"), stored) << asked;
        EXPECT_EQ(property("presetName").toString(), juce::String(name)) << asked;
        EXPECT_EQ(list.getCurrent(), stored) << asked;
    }
}

TEST_F(PresetListFixture, OnlyValuesThatMoveGetAGesture)
{
    processor.parameter("amount").setValueNotifyingHost(0.5f + 5e-7f); // within 1e-6 of its default
    processor.parameter("mix").setValueNotifyingHost(0.4f + 1e-5f);    // beyond it
    setPlain("on", 1.0f);

    // Created after the changes above, so it counts just what the load itself sends to the host.
    HostRecorder host(processor);
    list.load(0);

    EXPECT_EQ(host.begins.count("amount"), 0u);
    EXPECT_EQ(host.changes.count("amount"), 0u);
    EXPECT_EQ(host.begins.count("kind"), 0u);
    EXPECT_EQ(host.begins.count("kept"), 0u);
    for (const char* id : { "mix", "on" })
    {
        // Exactly one begin, one change and one end: a host recording automation needs each change
        // enclosed in a gesture.
        EXPECT_EQ(host.begins[id], 1) << id;
        EXPECT_EQ(host.changes[id], 1) << id;
        EXPECT_EQ(host.ends[id], 1) << id;
    }
    // The tiny offset is left as it is, since a value that close counts as already in place.
    EXPECT_NEAR(processor.parameter("amount").getValue(), 0.5f, 1e-6f);
}

TEST_F(PresetListFixture, ANonFiniteValueIsRepaired)
{
    processor.parameter("amount").setValueNotifyingHost(std::numeric_limits<float>::quiet_NaN());
    // Makes sure the NaN really got in; the plain JUCE float parameter of this small layout takes
    // it, and without it the test would prove nothing.
    ASSERT_FALSE(std::isfinite(processor.parameter("amount").getValue()));

    // A distance to NaN is NaN and never greater than a tolerance, so a load that only asked
    // whether the value is far enough from its target would skip this parameter.
    list.load(0);
    EXPECT_FLOAT_EQ(plain("amount"), 0.5f);

    // what a load would aim for, also as other readers of the list ask it
    EXPECT_FLOAT_EQ(list.targetValue(5, processor.parameter("amount")), 0.5f);
    // 99 is held to 5. Broken lists a non-finite kind, so the target is the default, index 1 of 3.
    EXPECT_FLOAT_EQ(list.targetValue(99, processor.parameter("kind")), 1.0f / 3.0f);
    // 2.6 snaps to index 3, the end of the range, which is 1.0 normalised.
    EXPECT_FLOAT_EQ(list.targetValue(1, processor.parameter("kind")), 1.0f);
    EXPECT_FLOAT_EQ(list.targetValue(-2, processor.parameter("on")), 0.0f);
}

TEST_F(PresetListFixture, IgnoredParametersAndTheMixLockRule)
{
    EXPECT_TRUE(list.isIgnored(processor.parameter("kept")));
    EXPECT_TRUE(list.isIgnored(processor.parameter("mixLock")));
    // The lock is still off, so the conditional rule does not apply yet.
    EXPECT_FALSE(list.isIgnored(processor.parameter("mix")));

    setPlain("mixLock", 1.0f);
    EXPECT_TRUE(list.isIgnored(processor.parameter("mix")));
    list.load(4);
    // Wet lists a mix of 0.9, yet the default 0.4 stays, while amount follows the preset.
    EXPECT_FLOAT_EQ(plain("mix"), 0.4f);
    EXPECT_FLOAT_EQ(plain("amount"), 0.1f);
    EXPECT_FLOAT_EQ(plain("mixLock"), 1.0f); // loading never touches the lock itself

    setPlain("mixLock", 0.0f);
    list.load(4);
    EXPECT_FLOAT_EQ(plain("mix"), 0.9f);

    setPlain("mixLock", 1.0f);
    list.load(0);
    // The lock holds against the defaults as well: loading 0 would otherwise bring the mix back to
    // 0.4.
    EXPECT_FLOAT_EQ(plain("mix"), 0.9f);
    EXPECT_FLOAT_EQ(plain("mixLock"), 1.0f);
}

TEST_F(PresetListFixture, RememberWritesNumberAndNameOnly)
{
    setPlain("amount", 0.77f);
    // Unlike load(), this stores the number as given, without holding it to the list, and moves no
    // parameter.
    list.remember(99);
    EXPECT_EQ((int) property("preset"), 99);
    EXPECT_EQ(property("presetName").toString(), "Default");
    // The stored name Default decides here; the number alone would be held to 5.
    EXPECT_EQ(list.getCurrent(), 0);
    EXPECT_FLOAT_EQ(plain("amount"), 0.77f);

    list.remember(3);
    EXPECT_EQ(property("presetName").toString(), "Twice");
    EXPECT_EQ(list.getCurrent(), 3);
}

// The name Default means 0. Otherwise the stored number counts if its preset has the stored name,
// then the first preset of that name, and last the number alone, held to 0 .. 5. The number comes
// into play even when the name is known because names may repeat: 4 with Beta stays 4, but 1 with
// Beta gives 2.
TEST(PresetListCurrent, ResolvedByNameThenNumber)
{
    // presets in list order: numbers 1..5
    const std::vector<tulo::Preset> presets = {
        { "Alpha", "", {} }, { "Beta", "", {} }, { "Gamma", "", {} }, { "Beta", "", {} }, { "Delta", "", {} },
    };
    const juce::var missing;

    // stored "preset", stored "presetName" (void = missing), current
    const std::tuple<juce::var, juce::var, int> cases[] = {
        { missing, missing, 0 },
        { 3, missing, 3 },           // no name: the number
        { 3, "Gamma", 3 },           // name matches the number
        { 3, "Delta", 5 },           // presets moved: the name wins
        { 1, "Beta", 2 },            // two of that name: the lower number
        { 3, "Nowhere", 3 },         // stale name: the number
        { 4, "Default", 0 },
        { 0, "Default", 0 },
        { 99, "Default", 0 },        // held to 5, not its name, and the name is Default
        { 99, "Nowhere", 5 },
        { -4, missing, 0 },
        { missing, "Delta", 5 },
        { 2, "", 2 },
        { 2, "beta", 2 },            // names compare exactly
        { "4", "Beta", 4 },          // as a host state restores it: text properties
    };

    for (const auto& [number, name, expected] : cases)
    {
        // No parameters are needed, since the current number is worked out from two properties of
        // the tree.
        TestProcessor processor(juce::AudioProcessorValueTreeState::ParameterLayout {});
        auto& tree = processor.parameters.state;
        if (! number.isVoid())
            tree.setProperty("preset", number, nullptr);
        if (! name.isVoid())
            tree.setProperty("presetName", name, nullptr);

        // Built with the properties already in place, so the constructor has to read them.
        tulo::PresetList before(processor.parameters, presets);
        EXPECT_EQ(before.getCurrent(), expected) << number.toString() << " / " << name.toString();

        // the same resolution when the properties arrive after the list exists
        TestProcessor other(juce::AudioProcessorValueTreeState::ParameterLayout {});
        // Built on an empty tree, so the number has to follow the properties as they are set. In
        // between just one of them is there; only the final result is checked.
        tulo::PresetList after(other.parameters, presets);
        if (! number.isVoid())
            other.parameters.state.setProperty("preset", number, nullptr);
        if (! name.isVoid())
            other.parameters.state.setProperty("presetName", name, nullptr);
        EXPECT_EQ(after.getCurrent(), expected) << number.toString() << " / " << name.toString();
    }
}

TEST_F(PresetListFixture, CurrentFollowsARestoredOrEditedStateTree)
{
    list.load(3);
    ASSERT_EQ(list.getCurrent(), 3);

    // a host restores an older state: the whole tree is replaced
    auto restored = processor.parameters.copyState();
    // Number and name disagree on purpose: Bright is 1 and Wet is 4, so the result shows that the
    // name decides.
    restored.setProperty("preset", 1, nullptr);
    restored.setProperty("presetName", "Wet", nullptr);
    // Puts another tree in place of the one the list was built on; the list must go on with the
    // new one.
    processor.parameters.replaceState(restored);
    EXPECT_EQ(list.getCurrent(), 4);

    auto bare = processor.parameters.copyState();
    bare.removeProperty("preset", nullptr);
    bare.removeProperty("presetName", nullptr);
    processor.parameters.replaceState(bare);
    EXPECT_EQ(list.getCurrent(), 0);

    // An edit after two replacements still has to arrive, which shows the list follows the tree
    // now in use. The name alone is enough to find Empty.
    processor.parameters.state.setProperty("presetName", "Empty", nullptr);
    EXPECT_EQ(list.getCurrent(), 2);
    processor.parameters.state.removeProperty("presetName", nullptr);
    EXPECT_EQ(list.getCurrent(), 0);
}

TEST_F(PresetListFixture, HostThreadsReadTheCurrentNumberWhileLoadsRun)
{
    // Tells the reading thread to stop; atomic because both threads use it.
    std::atomic<bool> done { false };
    std::atomic<int> outOfRange { 0 };
    std::thread host([&] {
        while (! done.load())
        {
            const int current = list.getCurrent();
            // The reader only counts, and the result is judged after the join. A number outside
            // the list would mean it saw a state that no load had produced.
            if (current < 0 || current > list.count())
                ++outOfRange;
        }
    });

    // Goes through 0 to 5 again and again, so the number keeps changing under the reader.
    for (int round = 0; round < 200; ++round)
        list.load(round % 6);

    // Must come before join(), which would otherwise wait forever for the loop to end.
    done = true;
    host.join();
    EXPECT_EQ(outOfRange.load(), 0);
    // 199 % 6 is 1, the number of the last load.
    EXPECT_EQ(list.getCurrent(), 199 % 6);
}
