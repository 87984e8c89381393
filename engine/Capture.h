// Capture buffers of the resonator output, freeze, and the frozen sound shared with the message thread.
#pragma once

#include "Filters.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace Nimbet
{
// The last four seconds of the resonator output in three versions (plain, low-passed at 9 kHz and at
// 4.2 kHz) for the grains to replay. Freeze stops the writing; the frozen stretch is copied into the
// frozen sound, which the state blob saves and which a restore spreads back into the buffers.
class Capture
{
public:
    static constexpr int versions = 3;

    // Sizes the buffers (4 s) and the cascades for the rate and grows the frozen sound under its lock.
    void prepare(float sampleRate);

    // Clears the buffers and the write position and ends freeze; a frozen sound that was taken is
    // marked for restoring, so the next block spreads it back.
    void reset();

    // One sample of the resonator mono, while not frozen.
    void write(float v);

    // Writes a run of samples exactly as as many calls of write would, with the cascades' states and the write
    // position held in the writer, so the caller's loop can step other recursions beside them; commit hands
    // them back. Only for a capture with buffers (captureLength > 0), and the capture is not touched otherwise
    // until commit.
    class Writer
    {
    public:
        explicit Writer(Capture& c)
            : plain(c.buffers[0].data()), low9000(c.buffers[1].data()), low4200(c.buffers[2].data()),
              length(c.captureLength), index(c.writeIndex)
        {
#if defined(__SSE2__)
            // Lane 0 is the 9 kHz cascade, lane 1 the 4.2 kHz one: each lane takes the steps of
            // BiquadState::process in its order, so both come out as the scalar sections give them.
            const ButterworthCoefficients &k = c.coefs9000, &q = c.coefs4200;
            b0 = _mm_setr_ps(k.b0, q.b0, 0.0f, 0.0f);
            b1 = _mm_setr_ps(k.b1, q.b1, 0.0f, 0.0f);
            b2 = _mm_setr_ps(k.b2, q.b2, 0.0f, 0.0f);
            a1 = _mm_setr_ps(k.a1, q.a1, 0.0f, 0.0f);
            a2 = _mm_setr_ps(k.a2, q.a2, 0.0f, 0.0f);
            for (int section = 0; section < 2; ++section)
            {
                s1[section] = _mm_setr_ps(c.cascade9000[section].s1, c.cascade4200[section].s1, 0.0f, 0.0f);
                s2[section] = _mm_setr_ps(c.cascade9000[section].s2, c.cascade4200[section].s2, 0.0f, 0.0f);
            }
#else
            k9000 = c.coefs9000, k4200 = c.coefs4200;
            s9000[0] = c.cascade9000[0], s9000[1] = c.cascade9000[1];
            s4200[0] = c.cascade4200[0], s4200[1] = c.cascade4200[1];
#endif
        }

        void write(float v)
        {
            plain[index] = v;
#if defined(__SSE2__)
            __m128 x = _mm_set1_ps(v);
            for (int section = 0; section < 2; ++section)
            {
                const __m128 y = _mm_add_ps(_mm_mul_ps(b0, x), s1[section]);
                s1[section] = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(b1, x), _mm_mul_ps(a1, y)), s2[section]);
                s2[section] = _mm_sub_ps(_mm_mul_ps(b2, x), _mm_mul_ps(a2, y));
                x = y;
            }
            low9000[index] = _mm_cvtss_f32(x);
            low4200[index] = _mm_cvtss_f32(_mm_shuffle_ps(x, x, _MM_SHUFFLE(1, 1, 1, 1)));
#else
            low9000[index] = s9000[1].process(s9000[0].process(v, k9000), k9000);
            low4200[index] = s4200[1].process(s4200[0].process(v, k4200), k4200);
#endif
            if (++index == length)
                index = 0;
            ++written;
        }

        void commit(Capture& c) const
        {
#if defined(__SSE2__)
            for (int section = 0; section < 2; ++section)
            {
                alignas(16) float first[4], second[4];
                _mm_store_ps(first, s1[section]);
                _mm_store_ps(second, s2[section]);
                c.cascade9000[section].s1 = first[0], c.cascade4200[section].s1 = first[1];
                c.cascade9000[section].s2 = second[0], c.cascade4200[section].s2 = second[1];
            }
#else
            c.cascade9000[0] = s9000[0], c.cascade9000[1] = s9000[1];
            c.cascade4200[0] = s4200[0], c.cascade4200[1] = s4200[1];
#endif
            c.writeIndex = index;
            c.writeCount += written;
        }

    private:
        float* plain;
        float* low9000;
        float* low4200;
        int length;
        int index;
        int written = 0;
#if defined(__SSE2__)
        __m128 b0, b1, b2, a1, a2;
        __m128 s1[2], s2[2];
#else
        ButterworthCoefficients k9000, k4200;
        BiquadState s9000[2], s4200[2];
#endif
    };

    // Freeze engages at the present write position with the given note (-1 for none).
    void engage(int note);
    // Freeze ends; a take still in progress is dropped (the capture is written again from now on).
    void release();

    enum class Restore { none, waiting, restored };

    // Takes over a restored frozen sound when one is pending; with freeze off the request is dropped.
    // Returns restored only when the capture buffers now hold it (the caller then restarts its players).
    Restore restoreIfPending(bool freezeOn);

    // Copies the frozen stretch into the frozen sound once per freeze, at most `takeChunk` samples per
    // call so no block carries the whole copy (try-lock; later blocks retry). While the copy runs the
    // frozen sound counts 0 samples, so a reader never sees half of one take and half of another.
    // Waits while a restore is pending, so a restored sound is never overwritten before it is used.
    void takeIfDue();

    static constexpr int takeChunk = 32768;

    // Resting: whether both cascades hold zeros (so silence in gives silence in every copy); emptying them
    // when they hold next to nothing (after sound, flushing to zero can leave a section cycling just above
    // the floor: what that could ever add to a copy lies some 250 dB below anything audible), telling whether
    // they are empty now; and n samples of silence written exactly as write(0) would, the stores of zeros
    // left out while every copy already holds only zeros; returns whether all it wrote was 0.
    bool cascadesAtRest() const
    {
        return cascade9000[0].s1 == 0.0f && cascade9000[0].s2 == 0.0f && cascade9000[1].s1 == 0.0f
               && cascade9000[1].s2 == 0.0f && cascade4200[0].s1 == 0.0f && cascade4200[0].s2 == 0.0f
               && cascade4200[1].s1 == 0.0f && cascade4200[1].s2 == 0.0f;
    }
    bool emptyQuietCascades();
    bool writeSilence(int n, bool buffersHoldZeros);

    float sampleAt(int version, int index) const { return buffers[version][(size_t) index]; }

    // Read by the grains.
    float rate = 48000.0f;
    int captureLength = 0;
    std::vector<float> buffers[versions]; // plain, 9 kHz, 4.2 kHz
    int writeIndex = 0;
    std::int64_t writeCount = 0;
    std::int64_t freezePosition = 0;
    // Where writing resumed after the last freeze: the sound before it and after it do not join up.
    std::int64_t joinPosition = 0;
    bool frozen = false;
    int freezeNote = -1;
    bool frozenTaken = false;

    // Shared with the message thread: the frozen sound under frozenLock, then restorePending raised.
    std::mutex frozenLock;
    std::vector<float> frozenSound;
    int frozenCount = 0;
    int frozenNote = -1;
    float frozenRate = 48000.0f;
    std::atomic<bool> restorePending { false };

    // The 4.2 kHz section coefficients, which the key analysis pre-filter shares.
    const ButterworthCoefficients& lowPass4200() const { return coefs4200; }

private:
    // Empties the three copies and starts both low-pass cascades from rest.
    void clearSound();
    void writeAt(int index, float v);

    // The take in progress: samples to copy and copied so far; -1 while none runs.
    std::int64_t takeLength = -1;
    std::int64_t taken = 0;

    ButterworthCoefficients coefs9000, coefs4200;
    BiquadState cascade9000[2], cascade4200[2];
};
} // namespace Nimbet
