// The pan oscillators of idle moons and the other phases that only move with time while the engine rests, turned
// side by side so that their step-by-step chains overlap.
#pragma once

#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Nimbet
{
// One oscillator as its idle moon turns it each sample: phase -= step, then + 2π below 0 (downward); or
// phase += step, then - 2π above 2π (upward).
struct ClockTurn
{
    double* phase = nullptr;
    double step = 0.0;
    bool upward = false;
};

// One sweep as an octave shifter turns it each sample, its step below one in size: phase += step, then - 1 at or
// above 1, or + 1 below 0.
struct SweepTurn
{
    float* phase = nullptr;
    float step = 0.0f;
};

// The clocks (at most 4) and sweeps (at most 4) a resting engine moves on, and with them, when a caller has
// such, four values that each add their own step every sample (a ramp). Every lane is independent of the
// others, so they all run in one loop and their chains overlap. Each lane ends exactly where its own
// step-by-step turning would leave it.
//
// Where a stretch holds no wrap, a lane is a bare run of additions: adding a fixed step again and again moves
// a value one way only (rounding keeps order), so when the first and the last sums of the stretch both lie
// where no wrap happens, so does every sum between, and the bare run is the turning. A stretch with a wrap in
// it is turned again sample by sample from where it began.
class RestClocks
{
public:
    RestClocks()
    {
        // Set with vector stores where there are such: cleared as whole arrays, the lanes may become slow string
        // stores, on a path that builds one of these every sub-block.
#if defined(__SSE2__)
        const __m128d zero = _mm_setzero_pd();
        const __m128d below = _mm_set1_pd(-std::numeric_limits<double>::infinity());
        const __m128d above = _mm_set1_pd(std::numeric_limits<double>::infinity());
        for (int c = 0; c < 4; c += 2)
        {
            _mm_storeu_pd(p + c, zero);
            _mm_storeu_pd(d + c, zero);
            _mm_storeu_pd(lo + c, below);
            _mm_storeu_pd(hi + c, above);
        }
        _mm_storeu_ps(s, _mm_setzero_ps());
        _mm_storeu_ps(e, _mm_setzero_ps());
#else
        for (int c = 0; c < 4; ++c)
        {
            p[c] = d[c] = 0.0;
            lo[c] = -std::numeric_limits<double>::infinity();
            hi[c] = std::numeric_limits<double>::infinity();
            s[c] = e[c] = 0.0f;
        }
#endif
    }

    void add(const ClockTurn& clock)
    {
        if (clockCount >= 4)
            return;
        const int c = clockCount++;
        clockAt[c] = clock.phase;
        p[c] = *clock.phase;
        d[c] = clock.upward ? clock.step : -clock.step;
        (clock.upward ? hi[c] : lo[c]) = clock.upward ? twoPi : 0.0;
    }

    void add(const SweepTurn& sweep)
    {
        if (sweepCount >= 4)
            return;
        const int c = sweepCount++;
        sweepAt[c] = sweep.phase;
        s[c] = *sweep.phase;
        e[c] = sweep.step;
    }

    int clocks() const { return clockCount; }
    int sweeps() const { return sweepCount; }

    // n samples of every clock and sweep; with ramp given, n samples of ramp[q] += step[q] beside them.
    void run(int n, float* ramp = nullptr, const float* step = nullptr)
    {
        if (n <= 0)
            return;
        float r[4] = {}, rs[4] = {};
        if (ramp != nullptr)
            for (int q = 0; q < 4; ++q)
                r[q] = ramp[q], rs[q] = step[q];
        if (! bareRun(n, r, rs))
            turnRun(n, r, rs);
        if (ramp != nullptr)
            for (int q = 0; q < 4; ++q)
                ramp[q] = r[q];
    }

    // Writes the clocks and sweeps back to their owners.
    void store() const
    {
        for (int c = 0; c < clockCount; ++c)
            *clockAt[c] = p[c];
        for (int c = 0; c < sweepCount; ++c)
            *sweepAt[c] = s[c];
    }

private:
    static constexpr double twoPi = 6.283185307179586476925286766559;

    static bool clockStill(double q, double low, double high) { return ! (q < low) && ! (q > high); }
    static bool sweepStill(float q) { return ! (q >= 1.0f) && ! (q < 0.0f); }

    // The stretch as bare additions; false (and nothing changed) when a clock or sweep wraps within it.
    bool bareRun(int n, float* r, const float* rs)
    {
        double q[4], first[4];
        float t[4], firstSweep[4], ramp[4];
#if defined(__SSE2__)
        __m128d q01 = _mm_loadu_pd(p), q23 = _mm_loadu_pd(p + 2);
        const __m128d d01 = _mm_loadu_pd(d), d23 = _mm_loadu_pd(d + 2);
        __m128 qs = _mm_loadu_ps(s), qr = _mm_loadu_ps(r);
        const __m128 ds = _mm_loadu_ps(e), dr = _mm_loadu_ps(rs);
        q01 = _mm_add_pd(q01, d01);
        q23 = _mm_add_pd(q23, d23);
        qs = _mm_add_ps(qs, ds);
        qr = _mm_add_ps(qr, dr);
        _mm_storeu_pd(first, q01);
        _mm_storeu_pd(first + 2, q23);
        _mm_storeu_ps(firstSweep, qs);
        for (int j = 1; j < n; ++j)
        {
            q01 = _mm_add_pd(q01, d01);
            q23 = _mm_add_pd(q23, d23);
            qs = _mm_add_ps(qs, ds);
            qr = _mm_add_ps(qr, dr);
        }
        _mm_storeu_pd(q, q01);
        _mm_storeu_pd(q + 2, q23);
        _mm_storeu_ps(t, qs);
        _mm_storeu_ps(ramp, qr);
#else
        for (int c = 0; c < 4; ++c)
        {
            q[c] = p[c] + d[c];
            t[c] = s[c] + e[c];
            ramp[c] = r[c] + rs[c];
            first[c] = q[c];
            firstSweep[c] = t[c];
        }
        for (int j = 1; j < n; ++j)
            for (int c = 0; c < 4; ++c)
            {
                q[c] += d[c];
                t[c] += e[c];
                ramp[c] += rs[c];
            }
#endif
        for (int c = 0; c < 4; ++c)
            if (! clockStill(first[c], lo[c], hi[c]) || ! clockStill(q[c], lo[c], hi[c]) || ! sweepStill(firstSweep[c])
                || ! sweepStill(t[c]))
                return false;
        for (int c = 0; c < 4; ++c)
        {
            p[c] = q[c];
            s[c] = t[c];
            r[c] = ramp[c];
        }
        return true;
    }

    // The stretch sample by sample, each lane turned as its owner turns it.
    void turnRun(int n, float* r, const float* rs)
    {
        for (int j = 0; j < n; ++j)
            for (int c = 0; c < 4; ++c)
            {
                const double q = p[c] + d[c];
                p[c] = q < lo[c] ? q + twoPi : (q > hi[c] ? q - twoPi : q);
                float t = s[c] + e[c];
                if (t >= 1.0f)
                    t -= 1.0f;
                else if (t < 0.0f)
                    t -= -1.0f;
                s[c] = t;
                r[c] += rs[c];
            }
    }

    // Only the first clockCount and sweepCount owners are set and read.
    double* clockAt[4];
    float* sweepAt[4];
    int clockCount = 0, sweepCount = 0;
    // Unused lanes stand still at 0, where nothing wraps.
    double p[4], d[4], lo[4], hi[4];
    float s[4], e[4];
};

// n samples of each of the first count (at most 4) clocks, each exactly as its moon turns it alone.
inline void turnClocks(const ClockTurn* clocks, int count, int n)
{
    RestClocks turning;
    for (int c = 0; c < count && c < 4; ++c)
        turning.add(clocks[c]);
    turning.run(n);
    turning.store();
}
} // namespace Nimbet
