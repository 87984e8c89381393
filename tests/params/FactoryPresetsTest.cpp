// The factory preset table: a golden listing of every preset, the banks, the stored powers and
// what loading a factory preset leaves alone.
#include "FactoryPresets.h"
#include "Params.h"
#include "PresetList.h"
#include "PresetMenu.h"
#include "TestProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace
{
// The ids a factory preset never changes, as the processor hands them to its preset list.
const juce::StringArray& setupIds()
{
    // 4 ids, 12 picks and 17 more make the 33 that LoadingLeavesTheSetupAlone asserts.
    static const juce::StringArray ids = [] {
        juce::StringArray list { "keyAuto", "keyRoot", "keyScale", "picksFor" };
        for (int i = 0; i < 12; ++i)
            list.add(Params::pickId(i));
        list.addArray(juce::StringArray { "chords", "play", "freeze", "output", "mixLock", "bypass", "ghostOn",
                                          "position", "glide", "grainSize", "grainShape", "grainReverse",
                                          "grainColour", "grainDrift", "glideSpeed", "noteAttack", "noteRelease" });
        return list;
    }();
    return ids;
}

// Writes one header line per preset and one indented line per stored value, in stored order.
// Moving a value within its preset therefore changes the listing even when the sound stays the
// same.
juce::String listing(const std::vector<tulo::Preset>& presets)
{
    juce::String text;
    for (size_t i = 0; i < presets.size(); ++i)
    {
        const auto& p = presets[i];
        // Numbers start at 1, as in the preset list, where 0 stands for the defaults.
        text << juce::String((int) i + 1) << " | " << p.name << " | " << p.bank << "\n";
        for (const auto& [id, value] : p.values)
        {
            text << "  " << id << " " << juce::String(value);
            // the engine level each stored position stands for
            if (id == "shimmer")
                text << " (" << juce::String(std::pow((double) value, 2.5), 4) << ")";
            // Undoes the power 1 / 2.2 used for storing: Nebula's deep is stored as about 0.6205
            // and listed with the level 0.3500.
            if (id == "deep")
                text << " (" << juce::String(std::pow((double) value, 2.2), 4) << ")";
            text << "\n";
        }
    }
    return text;
}

// Returns the first entry for the id. A missing id gives NaN, which equals nothing, so a caller's
// comparison fails instead of passing on a made-up zero.
float valueOf(const tulo::Preset& preset, const juce::String& id)
{
    for (const auto& [valueId, value] : preset.values)
        if (valueId == id)
            return value;
    return std::numeric_limits<float>::quiet_NaN();
}

// Returns a reference into the given vector, which must outlive it; callers keep the presets in a
// local variable for that reason. With two presets of one name the first is found.
const tulo::Preset& named(const std::vector<tulo::Preset>& presets, const char* name)
{
    for (const auto& p : presets)
        if (p.name == name)
            return p;
    // GoogleTest reports an escaping exception as a failure together with its text, so the missing
    // name shows up in the output.
    throw std::runtime_error(name);
}
} // namespace

TEST(FactoryPresets, MatchTheGoldenListing)
{
    const auto golden = juce::File(VARELIN_TEST_SOURCE_DIR).getChildFile("data").getChildFile("factory-presets.txt");
    const auto actual = listing(NimbetPresets::make());

    if (golden.loadFileAsString() != actual)
    {
        const auto expectedLines = juce::StringArray::fromLines(golden.loadFileAsString());
        const auto actualLines = juce::StringArray::fromLines(actual);
        // Runs to the longer of the two, since an extra or missing preset at the end counts too. A
        // StringArray gives an empty string past its end, so the shorter side can be indexed
        // freely.
        for (int i = 0; i < juce::jmax(expectedLines.size(), actualLines.size()); ++i)
            if (expectedLines[i] != actualLines[i])
            {
                // Only a failing run leaves the listing behind, for whoever mends the table or the golden file.
                const auto written = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                         .getChildFile("factory-presets.actual.txt");
                written.replaceWithText(actual);
                ADD_FAILURE() << "line " << (i + 1) << ": expected \"" << expectedLines[i] << "\", made \""
                              << actualLines[i] << "\" (whole listing in " << written.getFullPathName() << ")";
                // One inserted line shifts all that follow, so only the first difference is worth
                // reporting.
                break;
            }
    }
}

TEST(FactoryPresets, TenBanksInOrder)
{
    const auto presets = NimbetPresets::make();
    // Has to stop the test on a mismatch, because front(), back() and the menu loop below index
    // into the presets.
    ASSERT_EQ(presets.size(), 75u);
    EXPECT_EQ(presets.front().name, "Frozen Comet");
    EXPECT_EQ(presets.back().name, "Huge Drums");

    // Counts unbroken runs of one bank, not totals per bank. A preset placed away from the rest of
    // its bank opens a second run and fails the comparison, which totals would miss.
    std::vector<std::pair<juce::String, int>> runs;
    for (const auto& p : presets)
    {
        if (runs.empty() || runs.back().first != p.bank)
            runs.push_back({ p.bank, 0 });
        ++runs.back().second;
    }

    const std::vector<std::pair<juce::String, int>> expected = {
        { "Sound Design: Atmospheres", 8 },  { "Sound Design: Trailers & FX", 10 },
        { "Sound Design: Huge & Wide", 10 }, { "Music: Vocals", 7 },
        { "Music: Acoustic & Clean Guitar", 6 }, { "Music: Lead Guitar", 6 },
        { "Music: Piano", 5 },               { "Music: Keys & Synths", 7 },
        { "Music: Drums & Percussion", 6 },  { "Music: Huge & Wide", 10 },
    };
    EXPECT_EQ(runs, expected);

    // the preset menu shows one submenu per bank, items in program order
    TestProcessor processor(Params::createLayout());
    tulo::PresetList list(processor.parameters, presets);
    const auto menu = tulo::buildPresetMenu(list, 42);

    // Preset n has the menu id n + 1, so the ids run from 2 for the first preset to 76 for the
    // 75th.
    int submenus = 0, nextId = 2, ticked = 0;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        // Entries without a submenu are not presets of a bank and are passed over.
        if (item.subMenu == nullptr)
            continue;
        EXPECT_EQ(item.text, expected[(size_t) submenus].first);
        int inBank = 0;
        for (juce::PopupMenu::MenuItemIterator sub(*item.subMenu); sub.next(); ++inBank)
        {
            EXPECT_EQ(sub.getItem().itemID, nextId);
            EXPECT_EQ(sub.getItem().text, presets[(size_t) (nextId - 2)].name);
            // Adds up the ids of all ticked items rather than counting them: one sum checks both
            // which item is ticked and that no other is.
            ticked += sub.getItem().isTicked ? nextId : 0;
            ++nextId;
        }
        EXPECT_EQ(inBank, expected[(size_t) submenus].second);
        ++submenus;
    }
    EXPECT_EQ(submenus, 10);
    // 2 + 75 presets: one past the last id used.
    EXPECT_EQ(nextId, 77);
    // The menu was built for current preset 42, whose id is 43. A second tick would add at least 2
    // to the sum.
    EXPECT_EQ(ticked, 43);
}

// The arguments of moons() are three pairs of amount and choice, for echo, shimmer and deep. An
// amount above zero stores switch, amount and choice; anything else stores just the switch at 0,
// so the amount and choice fall back to their defaults on loading.
TEST(FactoryPresets, MoonsStoreSwitchesAmountsAndPowers)
{
    using Values = NimbetPresets::Values;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Values allOff = { { "echoOn", 0.0f }, { "shimmerOn", 0.0f }, { "deepOn", 0.0f } };

    EXPECT_EQ(NimbetPresets::moons(0.0f, 3, 0.0f, 0, 0.0f, 0), allOff);
    EXPECT_EQ(NimbetPresets::moons(-0.5f, 3, -1.0f, 2, -0.1f, 4), allOff);
    // NaN must count as off as well; otherwise it would be stored as an amount.
    EXPECT_EQ(NimbetPresets::moons(nan, 3, nan, 2, nan, 4), allOff);

    // The echo amount is stored as given, while the other two are stored as powers: 0.4 to the
    // power 0.4 is about 0.693, and 0.25 to the power 1 / 2.2 is about 0.533.
    const Values all = { { "echoOn", 1.0f },    { "echo", 0.3f },
                         { "echoTime", 6.0f },  { "shimmerOn", 1.0f },
                         { "shimmer", std::pow(0.4f, 0.4f) }, { "shimmerHeight", 2.0f },
                         { "deepOn", 1.0f },    { "deep", std::pow(0.25f, 1.0f / 2.2f) },
                         { "deepTail", 1.0f } };
    EXPECT_EQ(NimbetPresets::moons(0.3f, 6, 0.4f, 2, 0.25f, 1), all);

    const Values core = { { "glitter", 0.1f }, { "swirl", 0.2f }, { "bloom", 0.3f }, { "mix", 0.4f } };
    EXPECT_EQ(NimbetPresets::nimbet(0.1f, 0.2f, 0.3f, 0.4f), core);

    // stored positions, exactly as single-precision powers, and the engine levels they give back
    const auto presets = NimbetPresets::make();
    // The third number is the exact float the table must hold, the fourth a rounded value to check
    // the power itself against. 0.45454544f is 1 / 2.2 in single precision; a power computed in
    // double could differ in the last bit and fail the exact comparison.
    const std::tuple<const char*, const char*, float, float> powers[] = {
        { "Frozen Comet", "shimmer", std::pow(0.5f, 0.4f), 0.7579f },
        { "Nebula", "shimmer", std::pow(0.4f, 0.4f), 0.6931f },
        { "Nebula", "deep", std::pow(0.35f, 0.45454544f), 0.6205f },
        { "Sub Drop Glow", "deep", 1.0f, 1.0f },
    };
    for (const auto& [name, id, exact, about] : powers)
    {
        const float stored = valueOf(named(presets, name), id);
        EXPECT_EQ(stored, exact) << name << " " << id;
        EXPECT_NEAR(stored, about, 1e-4f) << name << " " << id;
    }
    EXPECT_NEAR(std::pow(valueOf(named(presets, "Frozen Comet"), "shimmer"), 2.5f), 0.5f, 1e-6f);
}

TEST(FactoryPresets, EveryPresetIsASoundWithinRange)
{
    // These 20 ids and the 33 of setupIds() make up all 53 parameters with no overlap, so a new
    // parameter belongs in one of the two lists.
    const std::set<juce::String> governed = { "glitter", "swirl",   "bloom",     "massive", "mix",
                                              "echoOn",  "echo",    "echoTime",  "shimmerOn", "shimmer",
                                              "shimmerHeight", "deepOn", "deep", "deepTail", "ghost",
                                              "ghostSwell", "drumsIn", "duck", "tone",    "tail" };
    TestProcessor processor(Params::createLayout());

    for (const auto& preset : NimbetPresets::make())
    {
        SCOPED_TRACE(preset.name);
        // Seven is the four values of nimbet() plus the three switches that moons() stores with
        // everything off.
        EXPECT_GE(preset.values.size(), 7u);
        EXPECT_LE(preset.values.size(), 16u);

        std::set<juce::String> seen;
        for (const auto& [id, value] : preset.values)
        {
            // Loading takes the first entry of an id, so a second one would be silently without
            // effect.
            EXPECT_TRUE(seen.insert(id).second) << id << " twice";
            EXPECT_EQ(governed.count(id), 1u) << id;
            const auto& range = processor.parameter(id).getNormalisableRange();
            // Stored values are plain, not normalised, so they are held against the range's own
            // ends. NaN fails both comparisons and is caught here too.
            EXPECT_TRUE(value >= range.start && value <= range.end) << id << " " << value;
        }

        const bool huge = preset.bank.endsWith("Huge & Wide");
        // massive is listed by every preset of the two Huge & Wide banks and by no other.
        EXPECT_EQ(seen.count("massive"), huge ? 1u : 0u);
    }

    // near twins differ only in their echo
    const auto presets = NimbetPresets::make();
    for (const auto& [a, b] : { std::pair { "Night Drive", "Night Drive Unwind" }, { "Dub Snare Echo", "Unwind Fill" } })
    {
        auto first = named(presets, a).values;
        auto second = named(presets, b).values;
        ASSERT_EQ(first.size(), second.size());
        // Compares by position, so twins must also list their values in the same order.
        for (size_t i = 0; i < first.size(); ++i)
        {
            if (first[i].first == "echo" || first[i].first == "echoTime")
                continue;
            EXPECT_EQ(first[i], second[i]) << a;
        }
        // Index 7 is the last echo time, Unwind.
        EXPECT_EQ(valueOf(named(presets, b), "echoTime"), 7.0f);
    }
}

TEST(FactoryPresets, LoadingLeavesTheSetupAlone)
{
    TestProcessor processor(Params::createLayout());
    auto& state = processor.parameters;
    tulo::PresetList list(state, NimbetPresets::make());
    list.ignored = setupIds();
    // The lock is read at each query and not captured once, so switching it between loads takes
    // effect. The lambda refers to the processor's state, which is declared earlier and outlives
    // the list.
    list.ignoreWhen = [&state](const juce::String& id) {
        auto* lock = state.getParameter("mixLock");
        return id == "mix" && lock != nullptr && lock->getValue() >= 0.5f;
    };
    ASSERT_EQ(list.ignored.size(), 33);

    // move every setup parameter away from its default
    for (const auto& id : setupIds())
    {
        auto* p = state.getParameter(id);
        // These are normalised values. A default below 0.5 goes to 0.8 and any other to 0.1, at
        // least 0.3 away, so a load that reset a setup parameter would be noticed.
        p->setValueNotifyingHost(p->getDefaultValue() < 0.5f ? 0.8f : 0.1f);
    }
    // The loop above switched the lock on too. It has to be off again before the snapshot, or no
    // preset could set the mix.
    state.getParameter("mixLock")->setValueNotifyingHost(0.0f);
    std::map<juce::String, float> setup;
    // Reads the values back instead of assuming 0.8 or 0.1, because switches and choices snap to
    // their steps: keyRoot at 0.8 of 11 is 8.8 and lands on 9.
    for (const auto& id : setupIds())
        setup[id] = state.getParameter(id)->getValue();

    for (int number = 1; number <= 75; ++number)
    {
        list.load(number);
        for (const auto& [id, value] : setup)
            EXPECT_EQ(state.getParameter(id)->getValue(), value) << id << " after preset " << number;
    }

    // a preset without moons puts them and all it does not list back to defaults
    list.load(40);
    // The load before this one was preset 75, from a Huge & Wide bank that lists massive, so
    // values left over from it would show here.
    for (const char* id : { "echo", "echoTime", "shimmer", "shimmerHeight", "deep", "deepTail", "massive", "drumsIn",
                            "tone", "ghost", "ghostSwell", "duck", "tail" })
        EXPECT_FLOAT_EQ(state.getParameter(id)->getValue(), state.getParameter(id)->getDefaultValue()) << id;
    for (const char* id : { "echoOn", "shimmerOn", "deepOn" })
        EXPECT_EQ(state.getParameter(id)->getValue(), 0.0f) << id;
    // The mix preset 40 stores, and the value that has to survive the locked load below.
    EXPECT_NEAR(state.getParameter("mix")->getValue(), 0.38f, 1e-6f);

    // while Mix Lock is on the mix stays
    state.getParameter("mixLock")->setValueNotifyingHost(1.0f);
    list.load(1);
    EXPECT_NEAR(state.getParameter("mix")->getValue(), 0.38f, 1e-6f);
    // Shows that the load did run and that the lock held back just the mix.
    EXPECT_NEAR(state.getParameter("glitter")->getValue(), 0.7f, 1e-6f);
    EXPECT_EQ(list.getCurrent(), 1);
}
