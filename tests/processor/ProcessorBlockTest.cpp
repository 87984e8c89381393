// What one block does around the engine: bypass pass-through, the Ghost delay and latency, pictures, tail, layouts.

#include "ProcessorTestRig.h"

#include <thread>
#include <tuple>
#include <utility>

namespace
{
using Set = juce::AudioChannelSet;

struct BypassCase
{
    const char* name;
    Set in, out;
    bool ghost;
};

// Renders `seconds` of noise with bypass on; returns the input and output of every channel.
struct Rendered
{
    std::vector<std::vector<float>> in, out;
    std::vector<float> inputPeaks, outputPeaks;
};

Rendered renderBypassed(NimbetProcessor& p, int inChannels, int outChannels, double seconds, int block)
{
    Rendered r;
    const auto total = (std::int64_t) (seconds * p.getSampleRate());
    r.in.assign((size_t) inChannels, {});
    r.out.assign((size_t) outChannels, {});
    juce::AudioBuffer<float> buffer(std::max(inChannels, outChannels), block);
    juce::MidiBuffer midi;
    for (std::int64_t start = 0; start < total; start += block)
    {
        buffer.clear();
        for (int ch = 0; ch < inChannels; ++ch)
            for (int i = 0; i < block; ++i)
            {
                const float x = rig::noise(start + i, ch);
                buffer.setSample(ch, i, x);
                r.in[(size_t) ch].push_back(x);
            }
        p.processBlock(buffer, midi);
        for (int ch = 0; ch < outChannels; ++ch)
            for (int i = 0; i < block; ++i)
                r.out[(size_t) ch].push_back(buffer.getSample(ch, i));
        r.inputPeaks.push_back(p.inputPeak.load());
        r.outputPeaks.push_back(p.outputPeak.load());
    }
    return r;
}
} // namespace

TEST(ProcessorBlock, BypassPassesTheInputExactlyAndWithGhostDelaysItByTheLatency)
{
    const BypassCase cases[] = {
        { "stereo", Set::stereo(), Set::stereo(), false },
        { "stereo with ghost", Set::stereo(), Set::stereo(), true },
        { "mono to stereo", Set::mono(), Set::stereo(), false },
        { "mono to stereo with ghost", Set::mono(), Set::stereo(), true },
        { "mono", Set::mono(), Set::mono(), false },
        { "mono with ghost", Set::mono(), Set::mono(), true },
    };
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    constexpr std::int64_t settled = 4 * block; // well past the 20 ms fade

    for (const auto& c : cases)
    {
        NimbetProcessor p;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.in);
        layout.outputBuses.add(c.out);
        ASSERT_TRUE(p.setBusesLayout(layout)) << c.name;
        rig::prepare(p, rate, block);
        rig::setPlain(p, "bypass", 1.0f);
        rig::setPlain(p, "ghostOn", c.ghost ? 1.0f : 0.0f);
        EXPECT_EQ(p.getLatencySamples(), c.ghost ? 48000 : 0) << c.name;

        const int ins = c.in.size(), outs = c.out.size();
        const auto r = renderBypassed(p, ins, outs, 1.5, block);
        const std::int64_t delay = c.ghost ? 48000 : 0;

        int mismatches = 0;
        for (int ch = 0; ch < outs; ++ch)
        {
            const auto& input = r.in[(size_t) std::min(ch, ins - 1)];
            const auto& output = r.out[(size_t) ch];
            for (std::int64_t n = settled + delay; n < (std::int64_t) output.size(); ++n)
                if (output[(size_t) n] != input[(size_t) (n - delay)] && ++mismatches < 4)
                    ADD_FAILURE() << c.name << ": channel " << ch << " sample " << n << " is "
                                  << output[(size_t) n] << ", the input " << delay << " samples earlier was "
                                  << input[(size_t) (n - delay)];
        }
        EXPECT_EQ(mismatches, 0) << c.name;

        for (std::size_t b = (size_t) (settled / block); b < r.outputPeaks.size(); ++b)
            EXPECT_EQ(r.outputPeaks[b], r.inputPeaks[b]) << c.name << " block " << b;
    }
}

TEST(ProcessorBlock, MonoBlocksLongerThanPreparedAndEmptyBlocksPassUntouched)
{
    NimbetProcessor p;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(Set::mono());
    layout.outputBuses.add(Set::mono());
    ASSERT_TRUE(p.setBusesLayout(layout));
    rig::prepare(p, 48000.0, 256);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> empty(1, 0);
    p.processBlock(empty, midi);

    juce::AudioBuffer<float> buffer(1, 512);
    for (int i = 0; i < 512; ++i)
        buffer.setSample(0, i, rig::noise(i, 0));
    p.processBlock(buffer, midi);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(buffer.getSample(0, i), rig::noise(i, 0)) << i;
}

TEST(ProcessorBlock, PicturesFollowTheRateWhileAnEditorIsOpen)
{
    struct Cadence
    {
        double rate;
        int block;
        int every;
    };
    const Cadence cases[] = { { 48000.0, 512, 1 }, { 48000.0, 64, 7 }, { 44100.0, 64, 6 }, { 96000.0, 256, 4 } };

    for (const auto& c : cases)
    {
        auto p = rig::makeProcessor(c.rate, c.block);
        p->editorOpen = true;
        juce::AudioBuffer<float> buffer(2, c.block);
        juce::MidiBuffer midi;
        std::vector<int> published;
        for (int b = 0; b < 50; ++b)
        {
            p->picture.inputLevel = -7.0f; // no published picture carries this
            buffer.clear();
            p->processBlock(buffer, midi);
            if (p->picture.inputLevel != -7.0f)
                published.push_back(b);
        }
        std::vector<int> expected;
        for (int b = 0; b < 50; b += c.every)
            expected.push_back(b);
        EXPECT_EQ(published, expected) << c.rate << " Hz, blocks of " << c.block;
    }
}

TEST(ProcessorBlock, NoPictureWithoutAnEditorOrWhileBypassedAndOneAtOnceWhenAnEditorOpens)
{
    constexpr int block = 64;
    auto p = rig::makeProcessor(48000.0, block);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    auto blockPublishes = [&] {
        p->picture.inputLevel = -7.0f;
        buffer.clear();
        p->processBlock(buffer, midi);
        return p->picture.inputLevel != -7.0f;
    };

    for (int b = 0; b < 30; ++b)
        EXPECT_FALSE(blockPublishes()) << "closed editor, block " << b;

    p->editorOpen = true;
    EXPECT_TRUE(blockPublishes()) << "the first block with an open editor";

    rig::setPlain(*p, "bypass", 1.0f);
    for (int b = 0; b < 20; ++b)
        blockPublishes(); // the fade
    for (int b = 0; b < 30; ++b)
        EXPECT_FALSE(blockPublishes()) << "bypassed, block " << b;
}

TEST(ProcessorBlock, GhostLatencyIsOneSecondOfTheRateOnceSwitchedOnTheMessageThread)
{
    struct Case
    {
        double preparedRate; // 0: not prepared
        int latency;
    };
    for (const auto& c : { Case { 0.0, 48000 }, Case { 44100.0, 44100 }, Case { 96000.0, 96000 } })
    {
        auto p = rig::makeProcessor(c.preparedRate, 512);
        EXPECT_EQ(p->getLatencySamples(), 0);
        rig::setPlain(*p, "ghostOn", 1.0f);
        EXPECT_EQ(p->getLatencySamples(), c.latency) << c.preparedRate;
        rig::setPlain(*p, "ghostOn", 0.0f);
        EXPECT_EQ(p->getLatencySamples(), 0) << c.preparedRate;
    }

    // Preparing with Ghost already on reports the new rate at once.
    auto p = rig::makeProcessor(48000.0, 512);
    rig::setPlain(*p, "ghostOn", 1.0f);
    rig::prepare(*p, 88200.0, 512);
    EXPECT_EQ(p->getLatencySamples(), 88200);
}

TEST(ProcessorBlock, GhostSwitchedOffTheMessageThreadChangesLatencyOnlyInTheFollowUp)
{
    auto p = rig::makeProcessor(48000.0, 512);
    rig::pumpMessages();

    std::thread automation([&] { rig::param(*p, "ghostOn").setValueNotifyingHost(1.0f); });
    automation.join();
    EXPECT_EQ(p->getLatencySamples(), 0);
    rig::pumpMessages();
    EXPECT_EQ(p->getLatencySamples(), 48000);

    // On and off again before the follow-up runs: the latency stays.
    std::thread flick([&] {
        rig::param(*p, "ghostOn").setValueNotifyingHost(0.0f);
        rig::param(*p, "ghostOn").setValueNotifyingHost(1.0f);
    });
    flick.join();
    rig::pumpMessages();
    EXPECT_EQ(p->getLatencySamples(), 48000);
}

TEST(ProcessorBlock, TailIsFortySecondsOnlyWhenEndless)
{
    auto p = rig::makeProcessor(0.0);
    const std::pair<float, double> cases[] = { { 0.0f, 28.0 }, { 1.0f, 28.0 }, { 2.0f, 40.0 } };
    for (const auto& [choice, seconds] : cases)
    {
        rig::setPlain(*p, "tail", choice);
        EXPECT_EQ(p->getTailLengthSeconds(), seconds) << "tail choice " << choice;
    }
}

TEST(ProcessorBlock, AcceptsExactlyTheThreeLayouts)
{
    NimbetProcessor p;
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), true },  { Set::mono(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },      { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false }, { Set::stereo(), Set::disabled(), false },
        { Set::create5point1(), Set::stereo(), false }, { Set::stereo(), Set::quadraphonic(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.in);
        layout.outputBuses.add(c.out);
        EXPECT_EQ(p.checkBusesLayoutSupported(layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

// A host's play head that answers with a fixed tempo and signature.
struct FixedPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    juce::Optional<PositionInfo> info;
};

TEST(ProcessorBlock, PlayHeadsWithOddPositionsAreHarmless)
{
    // The tempo and bar length reach only the engine; what is observable is that odd answers are harmless.
    auto p = rig::makeProcessor(48000.0, 256);
    rig::setPlain(*p, "mix", 1.0f);
    rig::setPlain(*p, "echo", 1.0f);
    rig::setPlain(*p, "echoOn", 1.0f);
    rig::setPlain(*p, "echoTime", 6.0f); // a bar

    FixedPlayHead head;
    p->setPlayHead(&head);

    std::vector<juce::Optional<juce::AudioPlayHead::PositionInfo>> answers;
    answers.emplace_back(); // no position
    const std::tuple<double, int, int> positions[] = { { 90.0, 6, 8 },   { 0.0, 0, 0 },          { -20.0, 7, 4 },
                                                       { 1.0e9, 1, 64 }, { std::nan(""), 3, 0 }, { 300.0, 64, 1 } };
    for (const auto& [bpm, num, den] : positions)
    {
        juce::AudioPlayHead::PositionInfo info;
        info.setBpm(bpm);
        info.setTimeSignature(juce::AudioPlayHead::TimeSignature { num, den });
        answers.emplace_back(info);
    }

    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    for (const auto& answer : answers)
    {
        head.info = answer;
        for (int b = 0; b < 40; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample(ch, i, rig::noise(b * 256 + i, ch));
            p->processBlock(buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_TRUE(std::isfinite(buffer.getMagnitude(ch, 0, 256)));
        }
    }
    p->setPlayHead(nullptr);
}
