// The stages inside the whole engine: idle moons, the ghost delay, a long heavy run, determinism,
// massive at 0, keys playing the frozen sound and the note-off bookkeeping.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>

using Nimbet::Engine;
namespace t = Nimbet::test;

namespace
{
// Compares bit patterns rather than values: 0.0f and -0.0f count as different, and two NaNs with
// the same bits count as equal. The sizes are compared first, so memcmp does not read past the
// shorter vector.
bool bitIdentical(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Turns on echo, shimmer, deep, ghost and massive together, partly wet, and leaves the other
// settings at their defaults. A test that needs one stage off changes it in the returned copy.
Engine::Settings allMoons()
{
    Engine::Settings s;
    s.echo = 0.8f;
    s.echoTime = 2;
    s.shimmer = 0.7f;
    s.shimmerHeight = 1;
    s.deep = 0.6f;
    s.deepTail = 3;
    s.ghost = 0.9f;
    s.ghostOn = true;
    s.massive = 0.8f;
    s.mix = 0.6f;
    return s;
}

// A frozen engine on a sung A3, with Play on so that keys play the frozen sound.
std::unique_ptr<Engine> frozenAndPlaying(Engine::Settings& s)
{
    // The tone runs for one second before freeze goes on, so the engine has something to hold;
    // then half a second of silence is rendered in the frozen state. The changes are made in the
    // caller's settings, which must be used for later renders too, or freeze and play would drop
    // out again.
    auto engine = t::preparedEngine(48000.0);
    s.keyScale = 1;
    t::Stereo tone = t::sine(48000, 220.0f, 0.5f, 48000.0);
    t::render(*engine, tone, s);
    s.freeze = true;
    s.play = true;
    t::Stereo held(24000);
    t::render(*engine, held, s);
    return engine;
}
} // namespace

// Choices belonging to the moons, set to various values while the test leaves the moons' amounts
// at their defaults. A choice on its own must not make a moon audible.
struct IdleMoonCase
{
    const char* name;
    int echoTime, shimmerHeight, deepTail, ghostSwell, hoverMoon;
};

// GoogleTest prints a case through this operator. It has to be in the same namespace as the type
// to be found by argument-dependent lookup; without it a failure would show the raw bytes of the
// struct.
std::ostream& operator<<(std::ostream& os, const IdleMoonCase& c) { return os << c.name; }

class EngineIdleMoons : public ::testing::TestWithParam<IdleMoonCase>
{
};

// The moons join after the mix, so at mix 0 anything an idle moon added would reach the output.
TEST_P(EngineIdleMoons, LeaveTheOutputExactlyAsWithoutThem)
{
    const auto c = GetParam();
    auto engine = t::preparedEngine(48000.0);
    Engine::Settings s;
    s.mix = 0.0f;
    s.massive = 0.0f;
    s.echoTime = c.echoTime;
    s.shimmerHeight = c.shimmerHeight;
    s.deepTail = c.deepTail;
    s.ghostSwell = c.ghostSwell;
    s.hoverMoon = c.hoverMoon;
    // Both are at full while the mix is 0, so whatever they add to the wet sound would show as a
    // changed bit if it got past the mix.
    s.bloom = s.glitter = 1.0f;

    // Two seconds in 375 whole blocks of 256. Rendering is in place, so the untouched input is
    // kept for the comparison.
    const t::Stereo input = t::noise(96000, 0.6f, 77);
    t::Stereo output = input;
    t::render(*engine, output, s, 256);
    EXPECT_TRUE(bitIdentical(output.left, input.left));
    EXPECT_TRUE(bitIdentical(output.right, input.right));
}

INSTANTIATE_TEST_SUITE_P(Choices, EngineIdleMoons,
                         ::testing::Values(IdleMoonCase { "defaults", 3, 0, 0, 1, -1 },
                                           IdleMoonCase { "unwind_climb_two_octaves", 7, 2, 4, 2, 1 },
                                           IdleMoonCase { "short_rumble_hovered_ghost", 0, 1, 3, 0, 3 }));

// The parameter is the sample rate, which is also the expected delay in samples, since the ghost
// delays by one second.
class EngineGhostDelay : public ::testing::TestWithParam<double>
{
};

TEST_P(EngineGhostDelay, AnImpulseComesOutExactlyOneRateLater)
{
    const double rate = GetParam();
    const int delay = (int) rate;
    auto engine = t::preparedEngine(rate);
    Engine::Settings s;
    s.mix = 0.0f;
    s.ghostOn = true;

    // At 48000 the impulse goes in at sample 9600, well past the 384 samples of the fade, and is
    // due at 57600. The signal runs on for 4800 samples, so a repeat or a smear just after it
    // would be caught.
    const int at = (int) (0.2 * rate); // after the 8 ms switch fade has settled
    t::Stereo signal((size_t) (at + delay + 4800));
    // The channels get different values of opposite sign, so swapped or mixed channels fail. Both
    // values are exact in binary, which allows the comparison by equality.
    signal.left[(size_t) at] = 0.5f;
    signal.right[(size_t) at] = -0.25f;
    t::render(*engine, signal, s, 480);

    // The check covers the sample where the impulse went in as well: it must be 0, so the
    // undelayed impulse may not pass beside the delayed one.
    for (size_t i = 0; i < signal.size(); ++i)
    {
        const bool impulse = (int) i == at + delay;
        ASSERT_EQ(signal.left[i], impulse ? 0.5f : 0.0f) << i;
        ASSERT_EQ(signal.right[i], impulse ? -0.25f : 0.0f) << i;
    }
}

// Bypassed with the ghost on, the block still passes through the same delay; a mono output hands
// the same buffer twice and must come out delayed once, not twice.
TEST_P(EngineGhostDelay, BypassedBlocksKeepTheDelayInStereoAndMono)
{
    const double rate = GetParam();
    const int delay = (int) rate;
    for (const bool mono : { false, true })
    {
        SCOPED_TRACE(mono ? "mono" : "stereo");
        // The engine has rendered nothing before, so the delay has to work from bypassed blocks
        // alone.
        auto engine = t::preparedEngine(rate);
        const int at = 1000;
        t::Stereo signal((size_t) (at + delay + 2000));
        signal.left[(size_t) at] = 0.5f;
        signal.right[(size_t) at] = mono ? 0.5f : -0.25f;

        const int total = (int) signal.size();
        for (int start = 0; start < total; start += 512)
        {
            const int n = std::min(512, total - start);
            float* left = signal.left.data() + start;
            // In mono both pointers are the left buffer. Delayed twice at 48000, the impulse from
            // sample 1000 would be due at 97000, past the 51000 samples of the signal, and the
            // check at 49000 would find 0.
            engine->passBypassed(left, mono ? left : signal.right.data() + start, n, true);
        }
        for (size_t i = 0; i < signal.size(); ++i)
        {
            const bool impulse = (int) i == at + delay;
            ASSERT_EQ(signal.left[i], impulse ? 0.5f : 0.0f) << i;
            if (! mono)
                ASSERT_EQ(signal.right[i], impulse ? -0.25f : 0.0f) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, EngineGhostDelay, ::testing::Values(44100.0, 48000.0));

TEST(EngineStages, ALongFrozenEndlessClimbStaysFiniteAndBounded)
{
    const double rate = 48000.0;
    auto engine = t::preparedEngine(rate);
    Engine::Settings s;
    s.shimmer = 1.0f;
    s.shimmerHeight = 2;
    s.glitter = 1.0f;
    s.bloom = 1.0f;
    s.tail = 2;
    s.mix = 1.0f;

    float peak = 0.0f;
    const int seconds = 60;
    for (int second = 0; second < seconds; ++second)
    {
        // Three seconds of live noise fill the loop, then it is held for the other 57 while fresh
        // noise with a new seed keeps arriving at the input.
        s.freeze = second >= 3;
        t::Stereo block = t::noise((size_t) rate, 0.5f, 1000u + (std::uint32_t) second);
        t::render(*engine, block, s);
        for (size_t i = 0; i < block.size(); ++i)
        {
            // The finite check must come before the peak: a NaN compares false in std::max and
            // would leave the peak unchanged, hiding it from the limit below.
            ASSERT_TRUE(std::isfinite(block.left[i]) && std::isfinite(block.right[i])) << second << " s, " << i;
            peak = std::max({ peak, std::abs(block.left[i]), std::abs(block.right[i]) });
        }
    }
    EXPECT_TRUE(engine->isFrozen());
    EXPECT_LT(peak, 4.0f);
    // The lower limit keeps a silent engine from passing as a bounded one.
    EXPECT_GT(peak, 0.01f);
}

TEST(EngineStages, SameInputSettingsAndBlocksGiveBitIdenticalOutputWithAllMoons)
{
    // Blocks of 333 do not divide 144000, so the last block has only 144 samples. The level check
    // over the third second rules out two engines that agree because both are silent.
    const auto s = allMoons();
    const t::Stereo input = t::noise(144000, 0.4f, 31);
    t::Stereo first = input, second = input;
    auto a = t::preparedEngine(48000.0);
    auto b = t::preparedEngine(48000.0);
    t::render(*a, first, s, 333);
    t::render(*b, second, s, 333);
    EXPECT_TRUE(bitIdentical(first.left, second.left));
    EXPECT_TRUE(bitIdentical(first.right, second.right));
    EXPECT_GT(t::rms(first.left, 96000, 144000), 0.01);
}

// At massive 0 the stage never touches the wet pair: an engine whose stage was left in a busy state
// renders exactly what a fresh one does.
TEST(EngineStages, MassiveZeroLeavesTheWetPairAsWithoutTheStage)
{
    Engine::Settings s = allMoons();
    s.massive = 0.0f;
    const t::Stereo input = t::noise(96000, 0.4f, 8);

    auto fresh = t::preparedEngine(48000.0);
    auto stirred = t::preparedEngine(48000.0);
    // Only this stage is driven, directly and at full amount, with the channels in opposition. The
    // rest of the engine stays as prepared, so a difference in the output can only come from what
    // the stage kept.
    for (int i = 0; i < 4800; ++i)
    {
        float l = 0.8f * std::sin(0.05f * (float) i), r = -l;
        stirred->massiveStage.process(l, r, 1.0f);
    }

    t::Stereo a = input, b = input;
    t::render(*fresh, a, s);
    t::render(*stirred, b, s);
    EXPECT_TRUE(bitIdentical(a.left, b.left));
    EXPECT_TRUE(bitIdentical(a.right, b.right));
}

TEST(EngineStages, AKeyOnAFrozenEngineSounds)
{
    Engine::Settings s;
    auto playing = frozenAndPlaying(s);
    Engine::Settings quietSettings;
    auto quiet = frozenAndPlaying(quietSettings);
    ASSERT_TRUE(playing->freezeVoicesOn());

    // The voice is started directly, so the key's velocity and count are entered by hand. The
    // later note-off counts down from this 1 and releases the voice on reaching 0.
    playing->heldVelocity[64] = 0.9f;
    playing->noteCount[64] = 1;
    playing->startVoice(64, 0.9f);

    t::Stereo withKey(48000), without(48000);
    t::render(*playing, withKey, s);
    t::render(*quiet, without, quietSettings);
    EXPECT_EQ(playing->grains.activeMidiVoices(), 1);

    // Both engines hold the same frozen sound, so subtracting leaves what the key added. The first
    // half second is left out of the measure.
    std::vector<float> difference(withKey.size());
    for (size_t i = 0; i < difference.size(); ++i)
        difference[i] = withKey.left[i] - without.left[i];
    EXPECT_GT(t::rms(difference, 24000, 48000), 0.003);

    // The note-off releases the voice, which then fades away (τ 0.5 s down to 1e-4).
    playing->noteOff(64);
    // Falling to 1e-4 takes ln(10000), about 9.2 time constants, or 4.6 s at 0.5 s each; six
    // seconds leave room for that.
    t::Stereo tail((size_t) (6 * 48000));
    t::render(*playing, tail, s);
    EXPECT_EQ(playing->grains.activeMidiVoices(), 0);
}

// The pedal is set before the note-off, and pedalUp lifts it afterwards. The last three fields are
// what the voice and the key's count must show at the end.
struct NoteOffCase
{
    const char* name;
    int noteOns;
    bool pedal;
    bool pedalUp;
    bool released, sustained;
    int countAfter;
};

std::ostream& operator<<(std::ostream& os, const NoteOffCase& c) { return os << c.name; }

class EngineNoteOff : public ::testing::TestWithParam<NoteOffCase>
{
};

TEST_P(EngineNoteOff, ReleasesHoldsOrOnlyCounts)
{
    const auto c = GetParam();
    Engine::Settings s;
    auto engine = frozenAndPlaying(s);
    const int key = 67;
    engine->heldVelocity[key] = 0.8f;
    engine->noteCount[key] = (std::uint8_t) c.noteOns;
    engine->startVoice(key, 0.8f);
    // Voices take the slots in the order they start: the tested key is in slot 0 and this one in
    // slot 1, where it shows whether a note-off reaches beyond its own key.
    engine->startVoice(60, 0.8f); // another key, never touched
    engine->sustainPedal = c.pedal;

    engine->noteOff(key);
    if (c.pedalUp)
    {
        engine->sustainPedal = false;
        engine->releaseSustainedVoices();
    }

    const auto& voices = engine->grains.freezeVoices.voices;
    const auto& voice = voices[0];
    // Checked with an assertion because the expectations below mean nothing if slot 0 holds
    // another note.
    ASSERT_EQ(voice.note, key);
    EXPECT_EQ(voice.released, c.released);
    EXPECT_EQ(voice.sustained, c.sustained);
    EXPECT_EQ(engine->noteCount[key], c.countAfter);
    EXPECT_FALSE(voices[1].released || voices[1].sustained);
}

// Three note-ons and one note-off leave a count of 2 and the voice untouched. The last two cases
// both reach 0 with the pedal down; lifting it then turns the sustained voice into a released one.
INSTANTIATE_TEST_SUITE_P(Cases, EngineNoteOff,
                         ::testing::Values(NoteOffCase { "last_note_off_releases", 1, false, false, true, false, 0 },
                                           NoteOffCase { "earlier_note_off_only_counts", 3, false, false, false, false, 2 },
                                           NoteOffCase { "pedal_holds", 1, true, false, false, true, 0 },
                                           NoteOffCase { "pedal_up_releases", 1, true, true, true, false, 0 }));

TEST(EngineStages, AllNotesOffForgetsKeysAndReleasesEveryVoice)
{
    Engine::Settings s;
    auto engine = frozenAndPlaying(s);
    engine->heldVelocity[62] = 1.0f;
    engine->noteCount[62] = 2;
    engine->sustainPedal = true;
    engine->startVoice(62, 1.0f);
    engine->noteOff(62);
    // The first note-off took the count from 2 to 1; this one reaches 0 with the pedal down, so
    // the voice is held by the pedal when all notes are let go.
    engine->noteOff(62); // sustained now

    engine->releaseAllNotes();
    EXPECT_FALSE(engine->sustainPedal);
    EXPECT_EQ(engine->heldVelocity[62], 0.0f);
    EXPECT_EQ(engine->noteCount[62], 0);
    const auto& voice = engine->grains.freezeVoices.voices[0];
    EXPECT_TRUE(voice.released);
    EXPECT_FALSE(voice.sustained);
}
