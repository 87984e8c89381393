// Loads the built pedal plug-in as LV2 and as VST3 through JUCE's hosting and checks what a host sees of it.
#include "HostedPedal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

using hosting::Format;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct ParameterName
{
    const char* id;
    const char* name;
};

// The pedal edition's parameters in the order the plug-in declares them.
const ParameterName pedalParameters[] = {
    { "glitter", "Glitter" },           { "swirl", "Swirl" },
    { "bloom", "Bloom" },               { "massive", "Massive" },
    { "mix", "Mix" },                   { "freeze", "Freeze" },
    { "echoOn", "Echo On" },            { "echo", "Echo" },
    { "echoTime", "Echo Time" },        { "shimmerOn", "Shimmer On" },
    { "shimmer", "Shimmer" },           { "shimmerHeight", "Shimmer Height" },
    { "deepOn", "Deep On" },            { "deep", "Deep" },
    { "deepTail", "Deep Tail" },        { "ghostOn", "Ghost On" },
    { "ghost", "Ghost" },               { "ghostSwell", "Ghost Swell" },
    { "drumsIn", "Drums In" },          { "keyAuto", "Key Auto" },
    { "keyRoot", "Key" },               { "keyScale", "Scale" },
    { "duck", "Duck" },                 { "tone", "Tone" },
    { "output", "Output" },             { "mixLock", "Mix Lock" },
    { "chords", "Chords" },             { "play", "Play" },
    { "position", "Sample Position" },  { "glide", "Sample Glide" },
    { "grainSize", "Grain Size" },      { "grainShape", "Grain Shape" },
    { "grainReverse", "Grain Reverse" },{ "grainColour", "Grain Colour" },
    { "grainDrift", "Grain Drift" },    { "glideSpeed", "Glide Speed" },
    { "noteAttack", "Note Attack" },    { "noteRelease", "Note Release" },
    { "tail", "Tail" },                 { "bypass", "Bypass" },
};

// The host's programs: "Default", then the factory presets in their order.
const char* const programNames[] = {
    "Default",
    "Frozen Comet", "Nebula", "Crystal Cave", "Deep Space Drift", "Aurora", "Glass Rain", "Haunted Halo",
    "Choir of Moons", "Monolith", "Glitter Riser", "Impact Bloom", "Satellite Signal", "Magic Spell",
    "Time Stands Still", "Sub Drop Glow", "Alien Transmission", "Spiral Down", "Creature Breath", "Colossus",
    "Cathedral of Light", "Supernova", "Event Horizon", "Titan Impact", "Wide Horizon", "Galaxy Swell",
    "Stadium of Stars", "Leviathan", "Endless Canyon", "Halo Vocal", "Ballad Bloom", "Choir in the Glass",
    "Airy Doubles", "Dream Pop Vocal", "Unravel", "Distant Hymn", "Fingerpicked Glow", "Strum Shimmer",
    "Open Tuning", "Clean Arpeggio Sparkle", "Campfire Halo", "Nylon Moonlight", "Soaring Lead", "Cathedral Solo",
    "Glass Bends", "Slow Burn", "Unwinding Solo", "Starlit Ambient Lead", "Felt Piano Halo", "Sparkling Grand",
    "Lullaby", "Underwater Piano", "Film Score Piano", "Electric Piano Dust", "Pad Bloom", "Pluck Constellation",
    "Night Drive", "Night Drive Unwind", "Organ Sanctuary", "Arp Galaxy", "Dub Snare Echo", "Unwind Fill",
    "Sub Kick Glow", "Cymbal Sparkle", "Tuned Ring", "Cavern Kit", "Anthem Vocal", "Wall of Voices", "Arena Lead",
    "Post-Rock Swell", "Big Sky Guitar", "Cinematic Grand", "Hymn of the Deep", "Widescreen Keys", "Mountain Pad",
    "Huge Drums",
};

// A plucked-string-like test signal: decaying tones on a few pitches, the same on every run.
float testSignal(int64_t n, int channel)
{
    const double t = static_cast<double>(n) / rate;
    const double noteStart = std::floor(t / 0.5) * 0.5;
    const double age = t - noteStart;
    const double freqs[] = { 220.0, 277.18, 329.63, 440.0 };
    const double f = freqs[static_cast<int>(noteStart / 0.5) % 4];
    const double env = std::exp(-age * 6.0);
    return static_cast<float>(0.3 * env * std::sin(2.0 * juce::MathConstants<double>::pi * f * t + channel * 0.3));
}

struct Rendered
{
    std::vector<float> left, right;
    bool finite = true;
};

// Renders seconds of the test signal (or silence) through the plug-in; midiAt may add events to each block.
Rendered render(juce::AudioPluginInstance& plugin, double seconds, bool withSignal = true,
                const std::function<void(int64_t blockStart, juce::MidiBuffer&)>& midiAt = {})
{
    Rendered out;
    const int channels = std::max(plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer(channels, blockSize);
    juce::MidiBuffer midi;
    const auto total = static_cast<int64_t>(seconds * rate);
    for (int64_t start = 0; start < total; start += blockSize)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample(c, i, withSignal ? testSignal(start + i, c) : 0.0f);
        midi.clear();
        if (midiAt)
            midiAt(start, midi);
        plugin.processBlock(buffer, midi);
        for (int i = 0; i < blockSize; ++i)
        {
            const float l = buffer.getSample(0, i);
            const float r = buffer.getSample(std::min(1, channels - 1), i);
            out.finite = out.finite && std::isfinite(l) && std::isfinite(r);
            out.left.push_back(l);
            out.right.push_back(r);
        }
    }
    return out;
}

double rms(const std::vector<float>& a, size_t from = 0)
{
    double sum = 0;
    for (size_t i = from; i < a.size(); ++i)
        sum += static_cast<double>(a[i]) * a[i];
    return a.size() > from ? std::sqrt(sum / static_cast<double>(a.size() - from)) : 0.0;
}

double rmsDifference(const std::vector<float>& a, const std::vector<float>& b, size_t from = 0)
{
    double sum = 0;
    const auto n = std::min(a.size(), b.size());
    for (size_t i = from; i < n; ++i)
        sum += (static_cast<double>(a[i]) - b[i]) * (static_cast<double>(a[i]) - b[i]);
    return n > from ? std::sqrt(sum / static_cast<double>(n - from)) : 0.0;
}

// Runs blocks of silence and the message loops until the reported latency is the wanted one, or gives up.
int latencyAfterSettling(juce::AudioPluginInstance& plugin, int wanted)
{
    juce::AudioBuffer<float> buffer(std::max(plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()),
                                    blockSize);
    juce::MidiBuffer midi;
    for (int round = 0; round < 300 && plugin.getLatencySamples() != wanted; ++round)
    {
        buffer.clear();
        plugin.processBlock(buffer, midi);
        hosting::pumpMessages(10);
    }
    return plugin.getLatencySamples();
}

class PedalInHost : public ::testing::TestWithParam<Format>
{
protected:
    Format format() const { return GetParam(); }
    std::unique_ptr<juce::AudioPluginInstance> load() { return hosting::loadPedal(format(), rate, blockSize); }
};
} // namespace

TEST_P(PedalInHost, ShowsTheFortyParametersUnderTheirIdsAndNames)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);

    // What the host lists, in its own order: id and name of every parameter.
    std::vector<std::pair<juce::String, juce::String>> seen;
    for (auto* parameter : plugin->getParameters())
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter);
        ASSERT_NE(hosted, nullptr);
        seen.emplace_back(hosted->getParameterID(), parameter->getName(100));
    }

    std::vector<std::pair<juce::String, juce::String>> expected;
    for (const auto& p : pedalParameters)
        expected.emplace_back(hosting::hostParameterId(format(), p.id), juce::String(p.name));

    if (format() == Format::vst3)
    {
        // Behind the plug-in's own parameters JUCE's VST3 wrapper adds the program and one parameter per MIDI
        // controller and channel (its way of passing controllers to the plug-in).
        ASSERT_GT(seen.size(), expected.size());
        EXPECT_EQ(seen[expected.size()].second, "Program");
        for (size_t i = expected.size() + 1; i < seen.size(); ++i)
            ASSERT_TRUE(seen[i].second.startsWith("MIDI CC ")) << seen[i].second;
        seen.resize(expected.size());
    }
    else
    {
        // Before the plug-in's own parameters JUCE's LV2 wrapper has its "enabled" port, which hosts use as the
        // bypass (the wrapper passes it on to the plug-in's bypass); JUCE's LV2 host lists the plug-in's parameters by their URIs in sorted order.
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.front().first, "sym:enabled");
        EXPECT_EQ(plugin->getBypassParameter(), plugin->getParameters()[0]);
        seen.erase(seen.begin());
        std::sort(expected.begin(), expected.end());
    }

    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i)
    {
        EXPECT_EQ(seen[i].first, expected[i].first) << "parameter " << i;
        EXPECT_EQ(seen[i].second, expected[i].second) << "parameter " << i;
    }

    if (format() == Format::vst3)   // the host's bypass is the plug-in's own "bypass" switch
        EXPECT_EQ(plugin->getBypassParameter(), hosting::findParameter(*plugin, format(), "bypass"));
}

TEST_P(PedalInHost, PassesTheInputThroughWhenTheHostBypassesIt)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE(bypass, nullptr);

    render(*plugin, 1.0);
    bypass->setValueNotifyingHost(1.0f);   // JUCE's LV2 host turns this into "enabled" off
    const auto out = render(*plugin, 1.0);

    // Once the short fade to the dry sound is over, the output is the input, sample for sample.
    const size_t fadeOver = static_cast<size_t>(0.1 * rate);
    double worst = 0;
    for (size_t n = fadeOver; n < out.left.size(); ++n)
        worst = std::max(worst, std::abs(static_cast<double>(out.left[n]) - testSignal(static_cast<int64_t>(n), 0)));
    EXPECT_LT(worst, 1e-6);
}

TEST_P(PedalInHost, ItsOwnBypassSwitchStaysOnWhileTheHostLeavesItEnabled)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);

    render(*plugin, 0.5);
    hosting::setParameter(*plugin, format(), "bypass", 1.0f);
    const auto out = render(*plugin, 1.0);

    EXPECT_GT(hosting::findParameter(*plugin, format(), "bypass")->getValue(), 0.5f);
    const size_t fadeOver = static_cast<size_t>(0.1 * rate);
    double worst = 0;
    for (size_t n = fadeOver; n < out.left.size(); ++n)
        worst = std::max(worst, std::abs(static_cast<double>(out.left[n]) - testSignal(static_cast<int64_t>(n), 0)));
    EXPECT_LT(worst, 1e-6);
}

TEST_P(PedalInHost, OffersDefaultAndTheFactoryPresetsAsPrograms)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);

    std::vector<juce::String> expected(std::begin(programNames), std::end(programNames));
    std::vector<juce::String> seen;
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        seen.push_back(plugin->getProgramName(i));

    if (format() == Format::lv2)
    {
        // LV2 presets are found by URI and come in no defined order: compare them as a set.
        std::sort(expected.begin(), expected.end());
        std::sort(seen.begin(), seen.end());
    }
    EXPECT_EQ(seen, expected);
}

// A host that chooses a program and then moves a few controls, rendering offline, hears the same every time:
// the program lands before the controls, however the plug-in's own message thread is scheduled.
TEST_P(PedalInHost, AProgramChangeFollowedByParameterChangesRendersTheSameEveryTime)
{
    const std::pair<const char*, float> edits[] = { { "bloom", 0.2f }, { "mix", 0.35f }, { "echoOn", 0.0f } };

    struct Run
    {
        Rendered out;
        std::vector<float> valuesAfter;
        juce::String programAfter;
    };
    const auto run = [&] {
        Run result;
        auto plugin = load();
        if (plugin == nullptr)
            return result;
        int program = -1;
        for (int i = 0; i < plugin->getNumPrograms(); ++i)
            if (plugin->getProgramName(i) == "Frozen Comet")   // sets all three controls differently
                program = i;
        if (program < 0)
        {
            ADD_FAILURE() << "no program \"Frozen Comet\"";
            return result;
        }

        plugin->setCurrentProgram(program);
        for (const auto& [id, value] : edits)
            hosting::setParameter(*plugin, format(), id, value);
        result.out = render(*plugin, 1.5);

        hosting::pumpMessages(150);
        render(*plugin, 0.05);
        for (const auto& [id, value] : edits)
            result.valuesAfter.push_back(hosting::findParameter(*plugin, format(), id)->getValue());
        result.programAfter = plugin->getProgramName(plugin->getCurrentProgram());
        return result;
    };

    const auto first = run();
    const auto second = run();
    ASSERT_FALSE(first.out.left.empty());
    ASSERT_EQ(first.out.left.size(), second.out.left.size());
    EXPECT_GT(rms(first.out.left), 0.01);
    EXPECT_EQ(rmsDifference(first.out.left, second.out.left), 0.0);
    EXPECT_EQ(rmsDifference(first.out.right, second.out.right), 0.0);

    // What the host set after the program is what the plug-in keeps.
    for (const auto* result : { &first, &second })
    {
        ASSERT_EQ(result->valuesAfter.size(), std::size(edits));
        for (size_t i = 0; i < std::size(edits); ++i)
            EXPECT_NEAR(result->valuesAfter[i], edits[i].second, 1e-6f) << edits[i].first;
        EXPECT_EQ(result->programAfter, "Frozen Comet");
    }
}

// The host's own text for a choice or a switch, at the position it automates: the LV2 host takes it from the scale
// points the bundle lists, the VST3 host asks the plug-in.
TEST_P(PedalInHost, ShowsTheChoiceAndSwitchTextsThePluginMeans)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);

    const std::tuple<const char*, float, const char*> shown[] = {
        { "echoTime", 0.0f, "1/16" },       { "echoTime", 3.0f / 7.0f, "1/4" }, { "echoTime", 1.0f, "Unwind" },
        { "tail", 0.5f, "Normal" },         { "deepTail", 0.25f, "Long" },      { "keyRoot", 7.0f / 11.0f, "G" },
        { "keyScale", 3.0f / 8.0f, "Dorian" }, { "shimmerHeight", 1.0f, "Climb" }, { "freeze", 1.0f, "On" },
        { "echoOn", 0.0f, "Off" },
    };
    for (const auto& [id, normalised, text] : shown)
    {
        auto* parameter = hosting::findParameter(*plugin, format(), id);
        ASSERT_NE(parameter, nullptr) << id;
        EXPECT_EQ(parameter->getText(normalised, 100), juce::String(text)) << id << " at " << normalised;
    }
}

TEST_P(PedalInHost, ReportsOneSecondOfLatencyWhileGhostIsOn)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->getLatencySamples(), 0);

    hosting::setParameter(*plugin, format(), "ghostOn", 1.0f);
    EXPECT_EQ(latencyAfterSettling(*plugin, static_cast<int>(rate)), static_cast<int>(rate));

    hosting::setParameter(*plugin, format(), "ghostOn", 0.0f);
    EXPECT_EQ(latencyAfterSettling(*plugin, 0), 0);
}

TEST_P(PedalInHost, ReportsATailOf28SecondsOr40WhenEndless)
{
    if (format() == Format::lv2)
        GTEST_SKIP() << "JUCE's LV2 host does not read a tail length from LV2 plug-ins";

    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    render(*plugin, 0.05, false);
    EXPECT_DOUBLE_EQ(plugin->getTailLengthSeconds(), 28.0);

    hosting::setParameter(*plugin, format(), "tail", 1.0f);   // "Endless", the last of three choices
    render(*plugin, 0.05, false);
    EXPECT_DOUBLE_EQ(plugin->getTailLengthSeconds(), 40.0);

    hosting::setParameter(*plugin, format(), "tail", 0.0f);   // "Short"
    render(*plugin, 0.05, false);
    EXPECT_DOUBLE_EQ(plugin->getTailLengthSeconds(), 28.0);
}

TEST_P(PedalInHost, TurnsAudioInIntoFiniteChangedAudioOut)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);

    const auto out = render(*plugin, 3.0);
    ASSERT_TRUE(out.finite);

    // The dry signal alone, for comparison.
    std::vector<float> dry;
    for (size_t n = 0; n < out.left.size(); ++n)
        dry.push_back(testSignal(static_cast<int64_t>(n), 0));

    const double level = rms(out.left);
    EXPECT_GT(level, 0.01);
    EXPECT_LT(level, 1.0);
    EXPECT_GT(rmsDifference(out.left, dry), 0.1 * rms(dry)) << "the effect changes the sound";

    // After the input stops, the reverb keeps sounding for a while.
    const auto after = render(*plugin, 0.5, false);
    EXPECT_GT(rms(after.left), 1e-4);
}

// The chord played on MIDI is observable from the host only in the sound: with "chords" on it sets the key the
// grains and resonators follow, with "chords" off it must change nothing.
// Counts what the plug-in reports back to the host. JUCE's LV2 host turns every parameter event on the plug-in's
// output port into a value change of the host-side parameter and a "state changed" event into a change of the
// instance; its VST3 host does the same for output parameter changes and restart requests.
struct ReportedChanges : juce::AudioProcessorParameter::Listener, juce::AudioProcessorListener
{
    explicit ReportedChanges(juce::AudioPluginInstance& p) : plugin(p)
    {
        plugin.addListener(this);
        for (auto* parameter : plugin.getParameters())
            parameter->addListener(this);
    }
    ~ReportedChanges() override
    {
        for (auto* parameter : plugin.getParameters())
            parameter->removeListener(this);
        plugin.removeListener(this);
    }

    void parameterValueChanged(int index, float) override { counts[index] += 1; }
    void parameterGestureChanged(int, bool) override {}
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            ++stateChanges;
    }

    juce::String summary() const
    {
        juce::StringArray lines;
        for (const auto& [index, count] : counts)
            lines.add(plugin.getParameters()[index]->getName(100) + ": " + juce::String(count));
        return lines.joinIntoString(", ");
    }

    juce::AudioPluginInstance& plugin;
    std::map<int, int> counts;
    int stateChanges = 0;
};

TEST_P(PedalInHost, ReportsNoParameterChangeToTheHostWhileNothingIsAutomated)
{
    auto plugin = hosting::loadPedal(format(), rate, 64);
    ASSERT_NE(plugin, nullptr);
    hosting::pumpMessages(50);

    // A second of audio in blocks of 64 with no automation, the messages a host dispatches handled after it.
    ReportedChanges reported(*plugin);
    const int channels = std::max(plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer(channels, 64);
    juce::MidiBuffer midi;
    for (int64_t start = 0; start < static_cast<int64_t>(rate); start += 64)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 64; ++i)
                buffer.setSample(c, i, testSignal(start + i, c));
        midi.clear();
        plugin->processBlock(buffer, midi);
    }
    hosting::pumpMessages(100);

    EXPECT_TRUE(reported.counts.empty()) << reported.summary();
    EXPECT_EQ(reported.stateChanges, 0);
}

TEST_P(PedalInHost, AMidiChordTunesTheSoundOnlyWhileChordsIsOn)
{
    const auto playChord = [](std::initializer_list<int> keys) {
        return [keys](int64_t blockStart, juce::MidiBuffer& midi) {
            if (blockStart == 0)
                for (int key : keys)
                    midi.addEvent(juce::MidiMessage::noteOn(1, key, 0.8f), 0);
        };
    };

    const auto renderWith = [&](bool chords, std::initializer_list<int> keys) {
        auto plugin = load();
        if (plugin == nullptr)
            return Rendered {};
        hosting::setParameter(*plugin, format(), "chords", chords ? 1.0f : 0.0f);
        render(*plugin, 0.02, false);   // the parameter reaches the plug-in with the first block
        return render(*plugin, 4.0, true, playChord(keys));
    };

    const auto cMajorOn = renderWith(true, { 60, 64, 67 });
    const auto fSharpOn = renderWith(true, { 66, 70, 73 });
    const auto cMajorOff = renderWith(false, { 60, 64, 67 });
    const auto fSharpOff = renderWith(false, { 66, 70, 73 });
    ASSERT_FALSE(cMajorOn.left.empty());
    ASSERT_FALSE(cMajorOff.left.empty());

    const size_t settled = static_cast<size_t>(rate);   // leave the first second out
    const double level = rms(cMajorOff.left, settled);
    ASSERT_GT(level, 0.0);
    EXPECT_GT(rmsDifference(cMajorOn.left, fSharpOn.left, settled), 0.01 * level)
        << "with Chords on, the chord played changes the sound";
    EXPECT_LT(rmsDifference(cMajorOff.left, fSharpOff.left, settled), 1e-6 * level)
        << "with Chords off, the chord played changes nothing";
}

TEST_P(PedalInHost, StateWithAFrozenSoundAndAUserSampleRestoresIntoAnotherInstance)
{
    auto first = load();
    ASSERT_NE(first, nullptr);

    // Freeze what is playing, with Play on, so the frozen sound belongs to the saved state.
    hosting::setParameter(*first, format(), "play", 1.0f);
    render(*first, 1.5);
    hosting::setParameter(*first, format(), "freeze", 1.0f);
    render(*first, 1.0);

    juce::MemoryBlock saved;
    first->getStateInformation(saved);
    const auto blob = hosting::processorBlobOf(format(), saved);
    auto parsed = hosting::parseStateBlob(blob.getData(), blob.getSize());
    ASSERT_TRUE(parsed.valid) << "the host's state carries the processor's blob";
    const auto switchesInTree = [&parsed] {
        juce::String text;
        if (auto xml = juce::parseXML(parsed.tree))
            for (auto* p : xml->getChildIterator())
                if (p->getStringAttribute("id") == "play" || p->getStringAttribute("id") == "freeze")
                    text << p->getStringAttribute("id") << "=" << p->getStringAttribute("value") << " ";
        return text;
    };
    ASSERT_TRUE(parsed.frozen.has_value()) << "Play and Freeze on: the frozen sound is saved; saved switches: "
                                           << switchesInTree();
    ASSERT_FALSE(parsed.frozen->samples.empty());
    EXPECT_FALSE(parsed.sample.has_value()) << "no user sample was loaded";

    // A host has no way of its own to load a user sample: one is given through a saved state, as a session
    // reopened by the host would.
    hosting::SoundSection userSample;
    userSample.name = juce::CharPointer_UTF8("Host Sine \xe2\x99\xaf");
    userSample.rate = 44100.0f;
    userSample.root = 69.0f;
    userSample.peak = 0.5f;
    for (int i = 0; i < 22050; ++i)
        userSample.samples.push_back(static_cast<int16_t>(
            std::lrint(32767.0 * std::sin(2.0 * juce::MathConstants<double>::pi * 440.0 * i / 44100.0))));
    parsed.sample = userSample;
    const auto withSample = hosting::withProcessorBlob(format(), saved, hosting::writeStateBlob(parsed));
    ASSERT_GT(withSample.getSize(), 0u);

    // Restore into a second instance, save it, and restore that into a third: both sounds travel along.
    juce::MemoryBlock state = withSample;
    for (const char* instance : { "second", "third" })
    {
        SCOPED_TRACE(instance);
        auto next = load();
        ASSERT_NE(next, nullptr);
        next->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        hosting::pumpMessages(50);
        render(*next, 0.1);

        next->getStateInformation(state);
        const auto restoredBlob = hosting::processorBlobOf(format(), state);
        const auto restored = hosting::parseStateBlob(restoredBlob.getData(), restoredBlob.getSize());
        ASSERT_TRUE(restored.valid);

        ASSERT_TRUE(restored.frozen.has_value()) << "the frozen sound survives";
        EXPECT_EQ(restored.frozen->rate, parsed.frozen->rate);
        EXPECT_EQ(restored.frozen->root, parsed.frozen->root);
        ASSERT_EQ(restored.frozen->samples.size(), parsed.frozen->samples.size());
        EXPECT_NEAR(restored.frozen->peak, parsed.frozen->peak, 1e-6f * parsed.frozen->peak);
        for (size_t i = 0; i < parsed.frozen->samples.size(); ++i)
            ASSERT_NEAR(restored.frozen->samples[i], parsed.frozen->samples[i], 1) << "frozen sample " << i;

        ASSERT_TRUE(restored.sample.has_value()) << "the user sample survives";
        EXPECT_EQ(restored.sample->name, userSample.name);
        EXPECT_EQ(restored.sample->rate, userSample.rate);
        EXPECT_EQ(restored.sample->root, userSample.root);
        ASSERT_EQ(restored.sample->samples.size(), userSample.samples.size());
        EXPECT_NEAR(restored.sample->peak, userSample.peak, 1e-6f);
        for (size_t i = 0; i < userSample.samples.size(); ++i)
            ASSERT_NEAR(restored.sample->samples[i], userSample.samples[i], 1) << "user sample " << i;

        // The parameters came along too: Play and Freeze are still on.
        EXPECT_GT(hosting::findParameter(*next, format(), "play")->getValue(), 0.5f);
        EXPECT_GT(hosting::findParameter(*next, format(), "freeze")->getValue(), 0.5f);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, PedalInHost, ::testing::Values(Format::lv2, Format::vst3),
                         [](const ::testing::TestParamInfo<Format>& info) {
                             return std::string(hosting::formatName(info.param));
                         });
