// Grain and voice records shared by the free grains, the freeze voices and the sample voices, and voice choice.
#pragma once

#include <array>
#include <cstdint>

namespace Nimbet
{
// One grain slot.
struct Grain
{
    bool active = false;
    bool octave = false;   // short bright grain with the percussive window
    int version = 0;       // source copy: 0 plain, 1 low-passed at 9 kHz, 2 low-passed at 4.2 kHz
    double position = 0.0; // read position in source samples
    float step = 1.0f;     // source samples per output sample; negative plays backwards
    float gain = 0.0f;
    float panStartL = 0.7f, panStartR = 0.7f;
    float panEndL = 0.7f, panEndR = 0.7f;
    float phase = 0.0f;  // output samples elapsed
    float length = 1.0f; // output samples
    float colourCoef = 1.0f; // one-pole low-pass of sample-voice grains; 1 = unfiltered
    float colourState = 0.0f;
    std::int64_t wrapBase = 0; // a multiple of the ring length near position: the ring index wraps by compare
};

constexpr int grainsPerVoice = 40;
static_assert(grainsPerVoice <= 64, "a voice keeps its active grains as the bits of one word");
constexpr int voicesPerArray = 8;

// One voice playing the frozen sound or the user sample.
struct Voice
{
    bool active = false;
    bool released = false;
    bool sustained = false;
    bool killed = false;
    int note = -1;
    float ratio = 1.0f;
    float gain = 0.0f;
    float envelope = 0.0f;
    float grainCountdown = 0.0f;
    float octaveCountdown = 0.0f;
    float driftValue = 0.0f, driftTarget = 0.0f, driftCountdown = 0.0f;
    std::int64_t order = 0;
    double playhead = 0.0;
    std::array<Grain, grainsPerVoice> grains {};
    std::uint64_t activeGrains = 0; // bit k set while grains[k] is active, so rendering skips idle slots

    void clearGrains()
    {
        grains.fill(Grain {});
        activeGrains = 0;
    }

    // One sample of the envelope: toward 1 while held, toward 0 once released (fast when killed).
    // Returns the voice's level for this sample.
    float advanceEnvelope(float attackCoef, float releaseCoef, float killCoef)
    {
        if (! released)
            envelope += (1.0f - envelope) * attackCoef;
        else
            envelope += (0.0f - envelope) * (killed ? killCoef : releaseCoef);
        return envelope * gain;
    }

    // Whether a released voice has died away and must end now.
    bool hasFaded() const { return released && envelope < 0.0001f; }

    void end()
    {
        active = false;
        clearGrains();
    }
};

// Picks the voice for a note-on: the lowest active voice already on the note is retriggered, else the
// lowest inactive voice is taken, else the oldest start is stolen (lower index on a tie). A voice that was
// inactive starts with fresh grains and a zero envelope; a retriggered or stolen one keeps both.
template <std::size_t N>
Voice& chooseVoice(std::array<Voice, N>& voices, int note, int& activeCount, std::int64_t& voiceOrder)
{
    int chosen = -1;
    for (std::size_t i = 0; i < N && chosen < 0; ++i)
        if (voices[i].active && voices[i].note == note)
            chosen = (int) i;
    for (std::size_t i = 0; i < N && chosen < 0; ++i)
        if (! voices[i].active)
            chosen = (int) i;
    if (chosen < 0)
    {
        chosen = 0;
        for (std::size_t i = 1; i < N; ++i)
            if (voices[i].order < voices[(std::size_t) chosen].order)
                chosen = (int) i;
    }

    Voice& v = voices[(std::size_t) chosen];
    if (! v.active)
    {
        v.clearGrains();
        v.envelope = 0.0f;
        ++activeCount;
    }
    v.note = note;
    v.active = true;
    v.released = false;
    v.sustained = false;
    v.killed = false;
    v.order = ++voiceOrder;
    return v;
}

// Velocity curve of both voice kinds: 0.3 + 0.7·min(velocity, 1), 0.3 for a negative velocity.
inline float velocityCurve(float velocity)
{
    if (! (velocity >= 0.0f))
        return 0.3f;
    return 0.3f + 0.7f * (velocity < 1.0f ? velocity : 1.0f);
}

// Source copy chosen from the pitch step: brighter copies alias when read fast.
inline int versionForRatio(float ratio)
{
    if (ratio > 2.2f)
        return 2;
    if (ratio > 1.15f)
        return 1;
    return 0;
}
} // namespace Nimbet
