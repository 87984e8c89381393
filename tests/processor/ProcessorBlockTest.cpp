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

// Runs whole blocks until total is reached, so 1.5 s at 48 kHz, 72,000 samples, becomes 141 blocks
// of 512, or 72,192 samples. The processor must be prepared before, since its sample rate sets the
// length.
Rendered renderBypassed(NimbetProcessor& p, int inChannels, int outChannels, double seconds, int block)
{
    Rendered r;
    const auto total = (std::int64_t) (seconds * p.getSampleRate());
    r.in.assign((size_t) inChannels, {});
    r.out.assign((size_t) outChannels, {});
    // processBlock works in place, so the buffer needs the larger of the two channel counts.
    juce::AudioBuffer<float> buffer(std::max(inChannels, outChannels), block);
    juce::MidiBuffer midi;
    for (std::int64_t start = 0; start < total; start += block)
    {
        // Clears what the last block left in a channel that has no input, such as the second one
        // of mono to stereo.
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

// Compares sample for sample with no tolerance. After the fade into bypass the output must be the
// input, or with Ghost the input of 48,000 samples earlier, so that a host compensating for the
// reported latency keeps the bypassed sound in line.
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
    // 2,048 samples, against the 960 that 20 ms take at 48 kHz.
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
            // In mono to stereo both outputs are held against the one input channel.
            const auto& input = r.in[(size_t) std::min(ch, ins - 1)];
            const auto& output = r.out[(size_t) ch];
            // With Ghost this starts at sample 50,048: the first second of output has no input
            // behind it, and the fade is skipped on top of that.
            for (std::int64_t n = settled + delay; n < (std::int64_t) output.size(); ++n)
                if (output[(size_t) n] != input[(size_t) (n - delay)] && ++mismatches < 4)
                    ADD_FAILURE() << c.name << ": channel " << ch << " sample " << n << " is "
                                  << output[(size_t) n] << ", the input " << delay << " samples earlier was "
                                  << input[(size_t) (n - delay)];
        }
        EXPECT_EQ(mismatches, 0) << c.name;

        // Starts at block 4, when the fade is over. The two meters must agree even with Ghost,
        // where the sound going out is a second older than the sound coming in, so both have to
        // describe the same audio.
        for (std::size_t b = (size_t) (settled / block); b < r.outputPeaks.size(); ++b)
            EXPECT_EQ(r.outputPeaks[b], r.inputPeaks[b]) << c.name << " block " << b;
    }
}

namespace
{
struct Layout
{
    const char* name;
    Set in, out;
};

// Noise through a processor prepared for `prepared` samples, in host blocks cut by `cuts` (repeated until
// `total` samples have passed); every output channel, one after the other.
std::vector<std::vector<float>> renderInBlocks(const Layout& layout, int prepared, const std::vector<int>& cuts,
                                               int total, std::vector<std::vector<float>>* input = nullptr)
{
    NimbetProcessor p;
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add(layout.in);
    buses.outputBuses.add(layout.out);
    // EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns one.
    EXPECT_TRUE(p.setBusesLayout(buses));
    rig::prepare(p, 48000.0, prepared);

    const int ins = layout.in.size(), outs = layout.out.size();
    std::vector<std::vector<float>> out((size_t) outs);
    if (input != nullptr)
        input->assign((size_t) ins, {});
    juce::MidiBuffer midi;
    int done = 0;
    for (size_t k = 0; done < total; ++k)
    {
        // The list of cuts is gone through again and again, and the last block is shortened to end
        // at total: for 6,000 samples, blocks of 1,031 come five times and leave a last one of
        // 845.
        const int n = std::min(cuts[k % cuts.size()], total - done);
        juce::AudioBuffer<float> buffer(std::max(ins, outs), n);
        buffer.clear();
        for (int ch = 0; ch < ins; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample(ch, i, rig::noise(done + i, ch));
        p.processBlock(buffer, midi);
        for (int ch = 0; ch < outs; ++ch)
            for (int i = 0; i < n; ++i)
                out[(size_t) ch].push_back(buffer.getSample(ch, i));
        // Made again from the noise function, because processBlock has written over the buffer.
        if (input != nullptr)
            for (int ch = 0; ch < ins; ++ch)
                for (int i = 0; i < n; ++i)
                    (*input)[(size_t) ch].push_back(rig::noise(done + i, ch));
        done += n;
    }
    return out;
}
} // namespace

// A host may send a block longer than it announced. For each size the same noise is rendered
// twice, in blocks of that size and already cut into pieces of at most 256, and the two must match
// exactly. Further checks rule out that both merely passed the input through, and tie the mono
// output to the stereo one.
TEST(ProcessorBlock, EveryLayoutRendersBlocksOfAnySizeInPiecesOfThePreparedSize)
{
    const Layout layouts[] = { { "stereo to stereo", Set::stereo(), Set::stereo() },
                               { "mono to stereo", Set::mono(), Set::stereo() },
                               { "mono to mono", Set::mono(), Set::mono() } };
    constexpr int prepared = 256;
    constexpr int total = 6000;
    // Below, equal to, just above, twice, several times and odd multiples of the prepared size.
    const int sizes[] = { 1, 100, 255, 256, 257, 512, 1000, 1031, 2048 };

    for (const int size : sizes)
    {
        // The same sound cut where the processor cuts a long block: pieces of the prepared size, the rest last.
        std::vector<int> pieces;
        // 1,000 becomes 256, 256, 256 and 232. A size of 256 or less stays one piece, so there the
        // comparison shows that a render repeats exactly.
        for (int left = size; left > 0; left -= prepared)
            pieces.push_back(std::min(left, prepared));

        // Filled by the mono to stereo layout and used by mono to mono, so their order in the
        // table above must stay.
        std::vector<std::vector<float>> monoToStereo;
        for (const auto& layout : layouts)
        {
            SCOPED_TRACE(std::string(layout.name) + ", blocks of " + std::to_string(size));
            std::vector<std::vector<float>> input;
            const auto out = renderInBlocks(layout, prepared, { size }, total, &input);
            const auto reference = renderInBlocks(layout, prepared, pieces, total);
            EXPECT_EQ(out, reference) << "the same as blocks of at most the prepared size";

            // Processed, not passed through dry: once the wet sound has come up, every host block (every 64
            // samples for shorter blocks) differs from what came in.
            const int stretch = std::max(size, 64);
            // Rounds 2,048 down to a block boundary: blocks of 1,000 start at 2,000, blocks of
            // 1,031 at 1,031.
            for (int start = 2048 / stretch * stretch; start < total; start += stretch)
            {
                bool differs = false;
                for (int i = start; i < std::min(start + stretch, total) && ! differs; ++i)
                    differs = std::abs(out[0][(size_t) i] - input[0][(size_t) i]) > 1e-4f;
                if (! differs)
                {
                    ADD_FAILURE() << "the block at " << start << " came back unprocessed";
                    break;
                }
            }

            if (layout.in == Set::mono() && layout.out == Set::stereo())
                monoToStereo = out;
            if (layout.out == Set::mono())
            {
                // The engine saw the same two channels as mono to stereo; the one output is their mean.
                ASSERT_EQ(monoToStereo.size(), 2u);
                for (size_t i = 0; i < out[0].size(); ++i)
                    ASSERT_EQ(out[0][i], (monoToStereo[0][i] + monoToStereo[1][i]) * 0.5f) << i;
            }
        }
    }

    // An empty block changes nothing in any layout.
    for (const auto& layout : layouts)
    {
        NimbetProcessor p;
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add(layout.in);
        buses.outputBuses.add(layout.out);
        ASSERT_TRUE(p.setBusesLayout(buses));
        rig::prepare(p, 48000.0, prepared);
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> empty(std::max(layout.in.size(), layout.out.size()), 0);
        p.processBlock(empty, midi);
    }
}

TEST(ProcessorBlock, PicturesFollowTheRateWhileAnEditorIsOpen)
{
    // every is the number of blocks from one picture to the next. At 48 kHz, blocks of 64 come 750
    // times a second, so every 7th gives about 107 pictures; at 96 kHz, blocks of 256 come 375
    // times, and every 4th gives about 94.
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

// Follows one processor through three stages. Each call of publishedBlocks carries on from where
// the last one ended, so the order and the lengths of the calls matter.
TEST(ProcessorBlock, AnUnseenEditorGetsTenPicturesASecondAndTheSeenRateBackAtOnce)
{
    constexpr int block = 64; // the seen rate publishes every 7th block at 48 kHz, the unseen every 75th
    auto p = rig::makeProcessor(48000.0, block);
    p->editorOpen = true;
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    const auto publishedBlocks = [&](int blocks) {
        std::vector<int> published;
        for (int b = 0; b < blocks; ++b)
        {
            p->picture.inputLevel = -7.0f; // no published picture carries this
            buffer.clear();
            p->processBlock(buffer, midi);
            if (p->picture.inputLevel != -7.0f)
                published.push_back(b);
        }
        return published;
    };

    EXPECT_EQ(publishedBlocks(8), (std::vector<int> { 0, 7 }));
    p->editorUnseen = true;
    // The last picture was block 7, the final one of the previous call, so the 75th block after it
    // has index 74 here. 75 blocks of 64 are 4,800 samples, a tenth of a second.
    EXPECT_EQ(publishedBlocks(200), (std::vector<int> { 74, 149 }));

    // Seen again between two unseen pictures, the next block publishes, then every 7th again.
    publishedBlocks(19);
    // 69 blocks have passed since the last picture, 50 from the longer call and 19 more: short of
    // 75 but far beyond 7, so the next block is due.
    p->editorUnseen = false;
    EXPECT_EQ(publishedBlocks(15), (std::vector<int> { 0, 7, 14 }));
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
    // 20 blocks of 64 are 1,280 samples, more than the 960 of a 20 ms fade; whether these blocks
    // publish is left open.
    for (int b = 0; b < 20; ++b)
        blockPublishes(); // the fade
    for (int b = 0; b < 30; ++b)
        EXPECT_FALSE(blockPublishes()) << "bypassed, block " << b;
}

// The test pumps no messages itself, so the latency has to be right as soon as the parameter is
// set. An unprepared processor has no rate to go by and reports 48,000 samples.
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

// A host may automate the parameter from another thread. The change of latency is then put off
// until messages are dispatched, so the checks stand before and after pumpMessages.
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
        // What counts is the setting when the follow-up runs, so a short pass through off must
        // leave the latency as it was.
        rig::param(*p, "ghostOn").setValueNotifyingHost(0.0f);
        rig::param(*p, "ghostOn").setValueNotifyingHost(1.0f);
    });
    flick.join();
    rig::pumpMessages();
    EXPECT_EQ(p->getLatencySamples(), 48000);
}

// Read from an unprepared processor, so the length may not depend on a sample rate. Choice 2 is
// the endless one.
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
        // This asks about a layout without applying it, so one processor can answer for each row
        // and no row affects the next.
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

// One processor gets the answers in turn, with the echo on and timed by the bar so that tempo and
// signature matter, and its output must stay finite after each block.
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
    // 90 in 6/8 is the ordinary one, a bar of three quarter notes lasting 2 s. The others bring
    // zero, negative, huge and undefined tempos, denominators of zero, by which a plain bar length
    // would divide, and a bar of 256 quarter notes that lasts 51.2 s.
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
        // 40 blocks of 256 are about 213 ms per answer, and a bad value left in the echo would
        // carry over into the next one.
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
    // head is declared after p and so destroyed before it; the processor must not be left pointing
    // at it.
    p->setPlayHead(nullptr);
}
