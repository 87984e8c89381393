// Capture buffers of the resonator output, freeze, and the frozen sound shared with the message thread.
#pragma once

#include "Filters.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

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
              length(c.captureLength), index(c.writeIndex), k9000(c.coefs9000), k4200(c.coefs4200)
        {
            s9000[0] = c.cascade9000[0], s9000[1] = c.cascade9000[1];
            s4200[0] = c.cascade4200[0], s4200[1] = c.cascade4200[1];
        }

        void write(float v)
        {
            plain[index] = v;
            low9000[index] = s9000[1].process(s9000[0].process(v, k9000), k9000);
            low4200[index] = s4200[1].process(s4200[0].process(v, k4200), k4200);
            if (++index == length)
                index = 0;
            ++written;
        }

        void commit(Capture& c) const
        {
            c.cascade9000[0] = s9000[0], c.cascade9000[1] = s9000[1];
            c.cascade4200[0] = s4200[0], c.cascade4200[1] = s4200[1];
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
        ButterworthCoefficients k9000, k4200;
        BiquadState s9000[2], s4200[2];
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
