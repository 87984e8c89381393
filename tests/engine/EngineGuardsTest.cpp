// The engine's edges: bad input samples become silence or are limited, and a sound gone non-finite recovers.
#include "EngineTestSupport.h"
#include "InputGuard.h"
#include "PoisonGuard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <string>

using Nimbet::Engine;
namespace t = Nimbet::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
const float notANumber = std::numeric_limits<float>::quiet_NaN();
const float infinity = std::numeric_limits<float>::infinity();

bool sameBytes(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

bool allFinite(const t::Stereo& s, size_t from = 0)
{
    for (size_t i = from; i < s.size(); ++i)
        if (! std::isfinite(s.left[i]) || ! std::isfinite(s.right[i]))
            return false;
    return true;
}

// The settings a case runs with. Freeze engages after 1.25 s, once the capture holds sound: with the ghost on
// (the heaviest setting) the engine hears its input one second late.
struct Setting
{
    const char* name;
    std::function<void(Engine::Settings&)> configure;
    bool freeze;
    bool holdKeys;
};

const Setting settings[] = {
    { "defaults", [](Engine::Settings&) {}, false, false },
    { "heaviest",
      [](Engine::Settings& s) {
          s.bloom = s.glitter = s.swirl = s.mix = 1.0f;
          s.echo = s.shimmer = s.deep = s.ghost = 1.0f;
          s.ghostOn = true;
          s.shimmerHeight = 2;
          s.deepTail = 4;
          s.massive = 1.0f;
          s.keyAuto = true;
          s.play = true;
      },
      true, true },
    { "freeze", [](Engine::Settings&) {}, true, false },
};

// Renders the signal in blocks of 256 as a host would, with the setting's freeze and held keys.
void renderWith(Engine& engine, t::Stereo& signal, const Setting& setting)
{
    Engine::Settings s;
    setting.configure(s);
    for (size_t start = 0; start < signal.size(); start += blockSize)
    {
        s.freeze = setting.freeze && (double) start >= 1.25 * rate;
        if (setting.holdKeys && engine.freezeVoicesOn() && engine.grains.activeMidiVoices() == 0)
            for (int key : { 48, 52, 55, 59, 60, 64, 67, 71 })
            {
                engine.heldVelocity[key] = 0.8f;
                engine.noteCount[key] = 1;
                engine.startVoice(key, 0.8f);
            }
        const int n = (int) std::min((size_t) blockSize, signal.size() - start);
        engine.process(signal.left.data() + start, signal.right.data() + start, n, s);
    }
}

// Plucked-like noise and a tone: something for every stage to work on.
t::Stereo testSignal(double seconds)
{
    auto s = t::noise((size_t) (seconds * rate), 0.15f, 4242);
    const auto tone = t::sine(s.size(), 330.0f, 0.2f, rate);
    for (size_t i = 0; i < s.size(); ++i)
    {
        s.left[i] += tone.left[i];
        s.right[i] += tone.right[i];
    }
    return s;
}

struct Fault
{
    const char* name;
    float value;
    int length; // samples from the fault's position
};

const Fault faults[] = {
    { "one NaN", notANumber, 1 },          { "one plus inf", infinity, 1 },
    { "one minus inf", -infinity, 1 },          { "one 1e30", 1.0e30f, 1 },
    { "a block of 1e30", 1.0e30f, blockSize }, { "a block of NaN", notANumber, blockSize },
};
} // namespace

// FNV-1a over the bytes of both channels.
std::uint64_t outputHash(const t::Stereo& s)
{
    std::uint64_t h = 1469598103934665603ull;
    for (const auto* channel : { &s.left, &s.right })
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(channel->data());
        for (size_t i = 0; i < channel->size() * sizeof(float); ++i)
            h = (h ^ bytes[i]) * 1099511628211ull;
    }
    return h;
}

// The engine's output for a normal signal, hot passages (12 times full scale) and denormals included, is the
// output the engine gave before its edges were guarded, bit for bit. A deliberate change of the sound renews
// these hashes.
TEST(EngineGuards, LeaveTheOutputOfANormalSignalBitIdentical)
{
    const std::pair<const Setting*, std::uint64_t> expected[] = {
        { &settings[0], 0x88a633c008aca4edull },
        { &settings[1], 0x5eba1481555147d5ull },
        { &settings[2], 0x28cd348711fef6fcull },
    };
    for (const auto& [setting, hash] : expected)
    {
        auto signal = testSignal(2.0);
        for (size_t i = (size_t) (0.5 * rate); i < (size_t) (0.7 * rate); ++i)
        {
            signal.left[i] *= 12.0f;
            signal.right[i] *= 12.0f;
        }
        for (size_t i = (size_t) (1.5 * rate); i < (size_t) (1.6 * rate); ++i)
        {
            signal.left[i] = 1e-40f;
            signal.right[i] = -1e-40f;
        }
        auto engine = t::preparedEngine(rate, blockSize);
        renderWith(*engine, signal, *setting);
        EXPECT_EQ(outputHash(signal), hash) << setting->name << std::hex << " 0x" << outputHash(signal);
    }
}

TEST(InputGuard, LeavesEveryFiniteSampleWithinTheLimitAsItIs)
{
    const float blocks[][13] = {
        { 0.1f, -0.2f, 0.99f, -1.0f, 1.0f, 0.0f, -0.0f, 0.3f, 0.4f, -0.5f, 0.6f, 0.7f, -0.8f },
        { 63.9f, -63.9f, 64.0f, -64.0f, 16.0f, -16.0f, 1e-40f, -1e-40f, 1e-30f, 2.0f, -3.0f, 4.0f, 5.0f },
    };
    for (const auto& block : blocks)
        for (int n : { 0, 1, 4, 7, 8, 13 })
        {
            std::vector<float> x(block, block + n);
            const auto before = x;
            EXPECT_FALSE(Nimbet::InputGuard::process(x.data(), n)) << n;
            EXPECT_TRUE(sameBytes(x, before)) << n;
        }
    // The test signals of the engine's tests pass as they are.
    auto signal = testSignal(0.5);
    const auto before = signal;
    EXPECT_FALSE(Nimbet::InputGuard::process(signal.left.data(), (int) signal.size()));
    EXPECT_TRUE(sameBytes(signal.left, before.left));
}

TEST(InputGuard, TakesNonFiniteSamplesAsSilenceAndLimitsTheRestTo64)
{
    const std::pair<float, float> cases[] = {
        { notANumber, 0.0f }, { -notANumber, 0.0f }, { infinity, 0.0f },  { -infinity, 0.0f },
        { 1.0e30f, 64.0f },   { -1.0e30f, -64.0f },  { 64.0001f, 64.0f }, { -100.0f, -64.0f },
    };
    // Each position of a vector group and the scalar tail.
    for (const auto& [bad, repaired] : cases)
        for (int at : { 0, 3, 4, 7, 8, 11, 12 })
        {
            std::vector<float> x(13, 0.25f);
            x[(size_t) at] = bad;
            EXPECT_TRUE(Nimbet::InputGuard::process(x.data(), 13)) << bad << " at " << at;
            for (int i = 0; i < 13; ++i)
                EXPECT_EQ(x[(size_t) i], i == at ? repaired : 0.25f) << bad << " at " << at << ", " << i;
        }
}

TEST(PoisonGuard, SilencesFromTheFirstNonFiniteSampleAndFadesBackInOver20ms)
{
    Nimbet::PoisonGuard guard;
    guard.prepare((float) rate);

    // A finite block, however loud, passes untouched.
    auto block = t::noise(blockSize, 1000.0f, 7);
    const auto untouched = block;
    EXPECT_FALSE(guard.process(block.left.data(), block.right.data(), blockSize));
    EXPECT_TRUE(sameBytes(block.left, untouched.left) && sameBytes(block.right, untouched.right));

    block = t::noise(blockSize, 0.5f, 8);
    const auto clean = block;
    block.right[100] = notANumber;
    EXPECT_TRUE(guard.process(block.left.data(), block.right.data(), blockSize));
    for (size_t i = 0; i < (size_t) blockSize; ++i)
    {
        ASSERT_EQ(block.left[i], i < 100 ? clean.left[i] : 0.0f) << i;
        ASSERT_EQ(block.right[i], i < 100 ? clean.right[i] : 0.0f) << i;
    }

    // The following blocks rise linearly from silence, reach full level after 20 ms and then pass untouched.
    const int fadeLength = (int) (0.02 * rate);
    auto after = t::Stereo((size_t) (4 * fadeLength));
    std::fill(after.left.begin(), after.left.end(), 1.0f);
    std::fill(after.right.begin(), after.right.end(), -1.0f);
    for (size_t start = 0; start < after.size(); start += blockSize)
        EXPECT_FALSE(guard.process(after.left.data() + start, after.right.data() + start,
                                   (int) std::min((size_t) blockSize, after.size() - start)));
    for (int i = 0; i < (int) after.size(); ++i)
    {
        const float expected = std::min(1.0f, (float) (i + 1) / (float) fadeLength);
        ASSERT_NEAR(after.left[(size_t) i], expected, 1e-4f) << i;
        ASSERT_NEAR(after.right[(size_t) i], -expected, 1e-4f) << i;
    }
    EXPECT_FALSE(guard.isFadingIn());
}

struct FaultCase
{
    const Fault* fault;
    const Setting* setting;
};

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.fault->name << ", " << c.setting->name;
}

class EngineInputFault : public ::testing::TestWithParam<FaultCase>
{
};

// The output never holds a value that is not finite, is exactly what the engine makes of the repaired input,
// and sounds again within 50 ms.
TEST_P(EngineInputFault, IsRepairedAtTheInputAndTheSoundGoesOn)
{
    const auto& fault = *GetParam().fault;
    const auto& setting = *GetParam().setting;

    // Late enough for the frozen sound, and followed by the second the ghost delays the input by.
    const size_t at = (size_t) (1.8 * rate) / blockSize * blockSize + (fault.length == 1 ? 100 : 0);
    const auto clean = testSignal(3.2);
    auto faulty = clean;
    auto repaired = clean;
    const float repairedValue = std::isfinite(fault.value) ? std::clamp(fault.value, -64.0f, 64.0f) : 0.0f;
    for (size_t i = at; i < at + (size_t) fault.length; ++i)
    {
        faulty.left[i] = faulty.right[i] = fault.value;
        repaired.left[i] = repaired.right[i] = repairedValue;
    }

    auto engine = t::preparedEngine(rate, blockSize);
    renderWith(*engine, faulty, setting);
    auto reference = t::preparedEngine(rate, blockSize);
    renderWith(*reference, repaired, setting);

    EXPECT_TRUE(allFinite(faulty));
    EXPECT_TRUE(sameBytes(faulty.left, repaired.left) && sameBytes(faulty.right, repaired.right));
    const size_t soundsAgain = at + (size_t) fault.length + (size_t) (0.05 * rate);
    EXPECT_GT(t::rms(faulty.left, soundsAgain, soundsAgain + (size_t) (0.2 * rate)), 1e-3);
}

std::vector<FaultCase> faultCases()
{
    std::vector<FaultCase> cases;
    for (const auto& setting : settings)
        for (const auto& fault : faults)
            cases.push_back({ &fault, &setting });
    return cases;
}

INSTANTIATE_TEST_SUITE_P(FaultsAndSettings, EngineInputFault, ::testing::ValuesIn(faultCases()),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             std::string name = std::string(info.param.setting->name) + "_" + info.param.fault->name;
                             for (auto& c : name)
                                 if (! std::isalnum((unsigned char) c))
                                     c = '_';
                             return name;
                         });

// A value that is not finite planted inside the sound itself (a reverb line, or the frozen capture) is caught at
// the output: never played, the sound cleared, and the output back within 50 ms of the block that showed it.
TEST(EnginePoison, ANonFiniteLineIsClearedAndTheOutputFadesBackIn)
{
    enum class Where { reverbLine, capture };
    for (const auto& setting : settings)
        for (const Where where : { Where::reverbLine, Where::capture })
        {
            SCOPED_TRACE(std::string(setting.name) + (where == Where::reverbLine ? ", reverb line" : ", capture"));
            auto engine = t::preparedEngine(rate, blockSize);
            auto warm = testSignal(1.5);
            renderWith(*engine, warm, setting);

            if (where == Where::reverbLine)
            {
                auto& line = const_cast<Nimbet::DelayLine&>(engine->mainReverb.line(3));
                std::fill(line.buffer.begin(), line.buffer.end(), notANumber);
            }
            else
            {
                for (auto& buffer : engine->capture.buffers)
                    std::fill(buffer.begin(), buffer.end(), notANumber);
            }

            auto after = testSignal(1.0);
            Engine::Settings s;
            setting.configure(s);
            s.freeze = setting.freeze;
            size_t caught = after.size();
            for (size_t start = 0; start < after.size(); start += blockSize)
            {
                const int n = (int) std::min((size_t) blockSize, after.size() - start);
                engine->process(after.left.data() + start, after.right.data() + start, n, s);
                if (caught == after.size() && engine->poisonGuard.isFadingIn())
                    caught = start;
            }

            EXPECT_TRUE(allFinite(after));
            if (where == Where::capture && ! setting.freeze && ! setting.holdKeys)
                continue; // the grains may not read the planted stretch before the capture overwrites it
            ASSERT_LT(caught, after.size()) << "the planted value reached the output";
            const size_t soundsAgain = caught + blockSize + (size_t) (0.05 * rate);
            EXPECT_GT(t::rms(after.left, soundsAgain, soundsAgain + (size_t) (0.2 * rate)), 1e-3);
            for (const auto& buffer : engine->capture.buffers)
                for (float x : buffer)
                    ASSERT_TRUE(std::isfinite(x));
        }
}
