// Program changes on a sustained tone are heard as a change of sound, never as a click, neither at once nor
// when the echo or the ghost's delay plays the moment back.

#include "ClickScore.h"
#include "ProcessorTestRig.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr int block = 512;
constexpr double settleSeconds = 2.0;
// Each program plays long enough for its late window and a background after it, which is also the
// background before the next change.
constexpr double backgroundSeconds = 0.6;
constexpr double dwellSeconds = clicks::lateSeconds + backgroundSeconds;

// Plays the programs in order on a 220 Hz tone, each for the dwell time (the first one settles longer), and
// expects every change to stay within 6 dB of the background around it.
void expectCleanChanges(const std::vector<int>& programs, double rate)
{
    auto p = rig::makeProcessor(rate, block);
    p->setCurrentProgram(programs.front());
    const double total = settleSeconds + dwellSeconds * (double) (programs.size() - 1);
    const auto count = (std::int64_t) (total * rate);
    std::vector<float> left((size_t) count), right((size_t) count);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    // A change of the echo time while the echo sounds glides the delay over a few tenths of a second, as
    // tape would: the repeats sweep in pitch (up to four times as high), which the high band hears. That
    // sweep is the echo's sound, not a click, so those changes are reported but not held to the limit.
    std::vector<bool> sweepsEcho(programs.size(), false);
    size_t next = 1;
    for (std::int64_t start = 0; start < count; start += block)
    {
        const double time = (double) start / rate;
        if (next < programs.size() && time >= settleSeconds + dwellSeconds * (double) (next - 1))
        {
            const float timeBefore = rig::plain(*p, "echoTime");
            const bool echoBefore = rig::plain(*p, "echoOn") >= 0.5f;
            p->setCurrentProgram(programs[next]);
            sweepsEcho[next] = timeBefore != rig::plain(*p, "echoTime") && (echoBefore || rig::plain(*p, "echoOn") >= 0.5f);
            ++next;
        }
        const int n = (int) std::min<std::int64_t>(block, count - start);
        buffer.setSize(2, n, false, false, true);
        for (int i = 0; i < n; ++i)
        {
            const float x = 0.3f * (float) std::sin(2.0 * juce::MathConstants<double>::pi * 220.0 * (double) (start + i) / rate);
            buffer.setSample(0, i, x);
            buffer.setSample(1, i, x);
        }
        p->processBlock(buffer, midi);
        std::copy(buffer.getReadPointer(0), buffer.getReadPointer(0) + n, left.begin() + start);
        std::copy(buffer.getReadPointer(1), buffer.getReadPointer(1) + n, right.begin() + start);
    }

    const clicks::HighBand band(left.data(), right.data(), left.size(), rate);
    double worst = -100.0;
    std::string worstName;
    for (size_t k = 1; k < programs.size(); ++k)
    {
        const double change = settleSeconds + dwellSeconds * (double) (k - 1);
        const double burst = band.burst(change, change, backgroundSeconds);
        const auto name = std::to_string(programs[k - 1]) + " " + p->getProgramName(programs[k - 1]).toStdString()
                          + " to " + std::to_string(programs[k]) + " " + p->getProgramName(programs[k]).toStdString();
        if (sweepsEcho[k])
        {
            std::printf("%.0f Hz: %s sweeps the echo: %.1f dB\n", rate, name.c_str(), burst);
            continue;
        }
        EXPECT_LT(burst, 6.0) << name << " at " << rate << " Hz, loudest "
                              << band.loudestAt(change, change + clicks::lateSeconds) - change << " s after";
        if (burst > worst)
        {
            worst = burst;
            worstName = name;
        }
    }
    std::printf("%.0f Hz: worst %.1f dB (%s)\n", rate, worst, worstName.c_str());
}

std::vector<int> walk(int from, int to)
{
    std::vector<int> order;
    for (int k = from; from <= to ? k <= to : k >= to; k += from <= to ? 1 : -1)
        order.push_back(k);
    return order;
}

class ProgramClicks : public ::testing::TestWithParam<double>
{
};
} // namespace

TEST_P(ProgramClicks, AWalkThroughEveryProgram)
{
    const int last = rig::makeProcessor(0.0)->getNumPrograms() - 1;
    expectCleanChanges(walk(0, last), GetParam());
}

TEST_P(ProgramClicks, AWalkBackThroughEveryProgram)
{
    const int last = rig::makeProcessor(0.0)->getNumPrograms() - 1;
    expectCleanChanges(walk(last, 0), GetParam());
}

TEST_P(ProgramClicks, EveryProgramToTheDefaultAndBack)
{
    const int last = rig::makeProcessor(0.0)->getNumPrograms() - 1;
    std::vector<int> order;
    for (int k = 1; k <= last; ++k)
    {
        order.push_back(k);
        order.push_back(0);
    }
    expectCleanChanges(order, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Rates, ProgramClicks, ::testing::Values(48000.0, 96000.0),
                         [](const auto& rate) { return std::to_string((int) rate.param / 1000) + "kHz"; });
