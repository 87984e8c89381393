// The display record built from a running engine: pitch and loudest degree, scope, sample voices,
// recording and the keys playing the frozen sound.
#include "EnginePictureBuilder.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

using Nimbet::Engine;
using Nimbet::EnginePicture;
namespace t = Nimbet::test;

namespace
{
EnginePicture pictureOf(const Engine& engine)
{
    EnginePicture picture;
    Nimbet::fillPicture(engine, picture);
    return picture;
}

Engine::Settings cMajor()
{
    Engine::Settings s;
    s.keyScale = 1;
    s.keyRoot = 0;
    return s;
}
} // namespace

TEST(EnginePicture, SilenceNamesNoPitchAndNoDegreeWhileASineNamesItsDegree)
{
    auto engine = t::preparedEngine(48000.0);
    const auto s = cMajor();

    t::Stereo silence(9600);
    t::render(*engine, silence, s);
    const auto quiet = pictureOf(*engine);
    EXPECT_EQ(quiet.pitch, -1.0f);
    EXPECT_EQ(quiet.loudestDegree, -1);
    for (int p = 0; p < 8; ++p)
        EXPECT_EQ(quiet.playheads[p], -1.0f);
    EXPECT_FALSE(quiet.hasSample);

    // A4 is the sixth note (degree 5) of C major.
    t::Stereo tone = t::sine(48000, 440.0f, 0.5f, 48000.0);
    t::render(*engine, tone, s);
    const auto playing = pictureOf(*engine);
    EXPECT_EQ(playing.loudestDegree, 5);
    EXPECT_NEAR(playing.pitch, 69.0f, 0.3f);
    EXPECT_GT(playing.levels[5], 0.05f);

    // Input gone: the resonators may still ring, but nothing is named any more.
    t::Stereo after(96000);
    t::render(*engine, after, s);
    ASSERT_LE(engine->inputLevel, 0.002f);
    const auto fading = pictureOf(*engine);
    EXPECT_EQ(fading.pitch, -1.0f);
    EXPECT_EQ(fading.loudestDegree, -1);
}

struct ScopeCase
{
    double rate;
    int perPoint;
    int search;
};

std::ostream& operator<<(std::ostream& os, const ScopeCase& c) { return os << c.rate << " Hz"; }

class EnginePictureScope : public ::testing::TestWithParam<ScopeCase>
{
};

TEST_P(EnginePictureScope, ShowsTheLastFortyMillisecondsEndingAtTheWriteIndex)
{
    const auto c = GetParam();
    auto engine = t::preparedEngine(c.rate);
    // A positive ramp: no rising crossing, so the trace ends just before the write index.
    const int w = 300; // the trace wraps around the start of the ring
    engine->scopeWriteIndex = w;
    for (int i = 0; i < Engine::scopeLength; ++i)
        engine->scope[(size_t) i] = 1.0f + (float) ((i - w + Engine::scopeLength) % Engine::scopeLength);

    const auto picture = pictureOf(*engine);
    const int total = 192 * c.perPoint;
    const float oldest = 1.0f + (float) (Engine::scopeLength - total);
    for (int p : { 0, 1, 100, 191 })
        EXPECT_FLOAT_EQ(picture.scope[p], oldest + (float) (p * c.perPoint) + 0.5f * (float) (c.perPoint - 1)) << p;
}

// The crossing search needs a range long enough for the 150 Hz smoothing to swing through zero.
class EnginePictureScopeAlignment : public EnginePictureScope
{
};

TEST_P(EnginePictureScopeAlignment, AlignsToTheLastRisingCrossingInTheSearchRange)
{
    const auto c = GetParam();
    auto engine = t::preparedEngine(c.rate);
    const int length = Engine::scopeLength;
    const int w = 5000;
    const int total = 192 * c.perPoint;
    engine->scopeWriteIndex = w;

    // Negative, then positive from the middle of the search range, and a marker on the newest samples.
    const int searchStart = w - total - c.search;
    const int rise = searchStart + c.search / 2;
    for (int i = 0; i < length; ++i)
        engine->scope[(size_t) i] = i < rise ? -1.0f : 1.0f;
    for (int i = w - c.perPoint; i < w; ++i)
        engine->scope[(size_t) i] = 5.0f;

    const auto moved = pictureOf(*engine);
    // The trace starts on the crossing (all ones), so it no longer reaches the marker.
    EXPECT_EQ(moved.scope[0], 1.0f);
    EXPECT_EQ(moved.scope[191], 1.0f);

    // With the rise before the search range there is no crossing and the marker ends the trace.
    for (int i = 0; i < w - c.perPoint; ++i)
        engine->scope[(size_t) i] = 1.0f;
    const auto unmoved = pictureOf(*engine);
    EXPECT_EQ(unmoved.scope[191], 5.0f);
}

// At 384 kHz forty milliseconds would not fit the ring: the trace shrinks to stay inside it.
INSTANTIATE_TEST_SUITE_P(Rates, EnginePictureScope,
                         ::testing::Values(ScopeCase { 48000.0, 10, 1200 }, ScopeCase { 44100.0, 9, 1102 },
                                           ScopeCase { 384000.0, 42, 127 }));
INSTANTIATE_TEST_SUITE_P(Rates, EnginePictureScopeAlignment,
                         ::testing::Values(ScopeCase { 48000.0, 10, 1200 }, ScopeCase { 44100.0, 9, 1102 }));

TEST(EnginePicture, RecordingShowsSecondsAtTheRate)
{
    auto engine = t::preparedEngine(48000.0);
    engine->recState = 1;
    engine->recCount = 24000;
    const auto picture = pictureOf(*engine);
    EXPECT_TRUE(picture.recording);
    EXPECT_FLOAT_EQ(picture.recordedSeconds, 0.5f);
}

TEST(EnginePicture, SampleVoicesShowPlayheadsOnlyWhileActive)
{
    auto engine = t::preparedEngine(48000.0);
    const auto sound = t::sine(48000, 220.0f, 0.5f, 48000.0);
    engine->sampleStore.loadSample(sound.left.data(), (int) sound.size(), 48000.0f, 57.0f);
    Engine::Settings s;
    s.play = true; // keys play the sample only while Play is on
    t::Stereo block(512);
    t::render(*engine, block, s); // takes the sample over
    ASSERT_TRUE(engine->sampleVoicesByPlay());

    const auto loaded = pictureOf(*engine);
    EXPECT_TRUE(loaded.hasSample);
    for (int p = 0; p < 8; ++p)
    {
        EXPECT_EQ(loaded.playheads[p], -1.0f);
        EXPECT_EQ(loaded.voiceLevel[p], 0.0f);
    }

    engine->startSampleVoice(57, 1.0f);
    t::Stereo playing(4800);
    t::render(*engine, playing, s);
    const auto sounding = pictureOf(*engine);
    EXPECT_GE(sounding.playheads[0], 0.0f);
    EXPECT_LT(sounding.playheads[0], 1.0f);
    EXPECT_GT(sounding.voiceLevel[0], 0.0f);
    EXPECT_EQ(sounding.playheads[1], -1.0f);
    EXPECT_GT(t::rms(playing.left, 2400, 4800), 0.01);
}

TEST(EnginePicture, KeysPlayingTheFrozenSoundReplaceTheResonatorLevels)
{
    auto engine = t::preparedEngine(48000.0);
    auto s = cMajor();
    t::Stereo tone = t::sine(48000, 440.0f, 0.5f, 48000.0);
    t::render(*engine, tone, s);
    s.freeze = true;
    t::render(*engine, tone, s);

    // E is degree 2 of C major.
    engine->heldVelocity[64] = 1.0f;
    engine->noteCount[64] = 1;
    s.play = true;
    t::Stereo more = t::sine(12000, 440.0f, 0.5f, 48000.0);
    t::render(*engine, more, s);

    const auto picture = pictureOf(*engine);
    EXPECT_TRUE(picture.freezeVoicesOn);
    EXPECT_EQ(picture.baseNote, engine->baseNote());
    EXPECT_EQ(picture.loudestDegree, -1);
    for (int d = 0; d < 12; ++d)
    {
        if (d == 2)
            EXPECT_GT(picture.levels[d], 0.1f);
        else
            EXPECT_EQ(picture.levels[d], 0.0f) << d;
    }
}
