// Capture buffers, freeze engage and release, taking and restoring the frozen sound.
#include "Capture.h"

#include <algorithm>
#include <cmath>

namespace Nimbet
{
void Capture::prepare(float sampleRate)
{
    rate = sampleRate;
    captureLength = (int) (4.0f * rate);
    for (auto& b : buffers)
        b.assign((size_t) std::max(captureLength, 1), 0.0f);

    coefs9000 = ButterworthCoefficients::lowPass(9000.0f, rate);
    coefs4200 = ButterworthCoefficients::lowPass(4200.0f, rate);

    {
        std::lock_guard<std::mutex> hold(frozenLock);
        const size_t room = (size_t) (3.0f * rate) + 16;
        if (frozenSound.size() < room)
            frozenSound.resize(room, 0.0f);
    }
}

void Capture::reset()
{
    if (frozen && frozenTaken)
        restorePending.store(true);

    clearSound();
    writeIndex = 0;
    writeCount = 0;
    joinPosition = 0;
    frozen = false;
    freezeNote = -1;
    takeLength = -1;
}

void Capture::clearSound()
{
    for (auto& b : buffers)
        std::fill(b.begin(), b.end(), 0.0f);
    for (auto& s : cascade9000)
        s.reset();
    for (auto& s : cascade4200)
        s.reset();
}

void Capture::writeAt(int index, float v)
{
    buffers[0][(size_t) index] = v;
    buffers[1][(size_t) index] = cascade9000[1].process(cascade9000[0].process(v, coefs9000), coefs9000);
    buffers[2][(size_t) index] = cascade4200[1].process(cascade4200[0].process(v, coefs4200), coefs4200);
}

void Capture::write(float v)
{
    if (captureLength <= 0)
        return;
    writeAt(writeIndex, v);
    writeIndex = (writeIndex + 1) % captureLength;
    ++writeCount;
}

bool Capture::emptyQuietCascades()
{
    BiquadState* sections[] = { &cascade9000[0], &cascade9000[1], &cascade4200[0], &cascade4200[1] };
    for (const BiquadState* section : sections)
        if (! (std::abs(section->s1) <= 1.0e-30f && std::abs(section->s2) <= 1.0e-30f))
            return false;
    for (BiquadState* section : sections)
        section->reset();
    return true;
}

bool Capture::writeSilence(int n, bool buffersHoldZeros)
{
    if (captureLength <= 0 || n <= 0)
        return true;
    if (! cascadesAtRest())
    {
        // Sections may cycle just above the flush-to-zero floor with nothing reaching their outputs: they run,
        // and what they give is stored unless it is the 0 every copy already holds.
        bool allZero = true;
        for (int j = 0; j < n; ++j)
        {
            const float v9000 = cascade9000[1].process(cascade9000[0].process(0.0f, coefs9000), coefs9000);
            const float v4200 = cascade4200[1].process(cascade4200[0].process(0.0f, coefs4200), coefs4200);
            allZero = allZero && v9000 == 0.0f && v4200 == 0.0f;
            if (! buffersHoldZeros || ! allZero)
            {
                buffers[0][(size_t) writeIndex] = 0.0f;
                buffers[1][(size_t) writeIndex] = v9000;
                buffers[2][(size_t) writeIndex] = v4200;
            }
            if (++writeIndex == captureLength)
                writeIndex = 0;
        }
        writeCount += n;
        return allZero;
    }
    if (! buffersHoldZeros)
        for (int j = 0, index = writeIndex; j < n; ++j, index = index + 1 == captureLength ? 0 : index + 1)
            for (auto& buffer : buffers)
                buffer[(size_t) index] = 0.0f;
    writeIndex = (int) ((writeIndex + (std::int64_t) n) % captureLength);
    writeCount += n;
    return true;
}

void Capture::engage(int note)
{
    frozen = true;
    freezePosition = writeCount;
    frozenTaken = false;
    freezeNote = note;
    takeLength = -1;
}

void Capture::release()
{
    frozen = false;
    takeLength = -1;
    joinPosition = writeCount;
}

Capture::Restore Capture::restoreIfPending(bool freezeOn)
{
    if (! restorePending.load())
        return Restore::none;

    if (! freezeOn)
    {
        restorePending.store(false);
        return Restore::none;
    }

    std::unique_lock<std::mutex> hold(frozenLock, std::try_to_lock);
    if (! hold.owns_lock())
        return Restore::waiting;

    // A count beyond the stored samples would read past them: only what is stored is used.
    const int count = std::min(frozenCount, (int) frozenSound.size());
    std::int64_t n = 0;
    if (count > 0 && frozenRate > 0.0f && captureLength > 16)
        n = std::min((std::int64_t) (captureLength - 16), (std::int64_t) ((double) rate * count / frozenRate));

    Restore result = Restore::none;
    if (n > 0)
    {
        clearSound();

        const double step = (double) frozenRate / (double) rate;
        for (int i = 0; i < (int) n; ++i)
        {
            const double t = i * step;
            const int k = (int) t;
            const float a = frozenSound[(size_t) std::min(k, count - 1)];
            const float b = frozenSound[(size_t) std::min(k + 1, count - 1)];
            writeAt(i, a + (b - a) * (float) (t - k));
        }

        writeIndex = (int) (n % captureLength);
        writeCount = freezePosition = n;
        frozen = true;
        freezeNote = frozenNote;
        frozenTaken = true;
        takeLength = -1;
        result = Restore::restored;
    }

    hold.unlock();
    restorePending.store(false);
    return result;
}

void Capture::takeIfDue()
{
    // While a restored sound waits for the lock, taking the (cleared) capture would overwrite it.
    if (! frozen || frozenTaken || captureLength <= 0 || restorePending.load())
        return;

    std::unique_lock<std::mutex> hold(frozenLock, std::try_to_lock);
    if (! hold.owns_lock())
        return;

    if (takeLength >= 0 && frozenCount != 0)
    {
        // The message thread stored a sound of its own between two chunks (a state being restored):
        // that sound wins, and its restore follows.
        takeLength = -1;
        frozenTaken = true;
        return;
    }
    if (takeLength < 0)
    {
        takeLength = std::min({ freezePosition, (std::int64_t) (3.0f * rate), (std::int64_t) frozenSound.size() });
        taken = 0;
        frozenCount = 0;
    }

    // The next chunk of the stretch that ends at the freeze position; it wraps at most once, so it is
    // one or two straight copies with no per-sample index arithmetic.
    const std::int64_t n = takeLength;
    const std::int64_t end = std::min(n, taken + takeChunk);
    const float* plain = buffers[0].data();
    while (taken < end)
    {
        const int from = (int) ((freezePosition - n + taken) % captureLength);
        const int run = (int) std::min(end - taken, (std::int64_t) (captureLength - from));
        std::copy(plain + from, plain + from + run, frozenSound.begin() + taken);
        taken += run;
    }
    if (taken < n)
        return;

    takeLength = -1;
    frozenCount = (int) n;
    frozenRate = rate;
    frozenNote = freezeNote;
    frozenTaken = true;
}
} // namespace Nimbet
