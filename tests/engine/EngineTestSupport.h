// Signals, block rendering and measures shared by the engine's tests.
#pragma once

#include "Engine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace Nimbet::test
{
struct Stereo
{
    std::vector<float> left, right;

    explicit Stereo(size_t n = 0) : left(n, 0.0f), right(n, 0.0f) {}
    size_t size() const { return left.size(); }
};

inline std::unique_ptr<Engine> preparedEngine(double rate, int blockSize = 512)
{
    auto engine = std::make_unique<Engine>();
    engine->prepare(rate, blockSize);
    return engine;
}

// Renders the signal in place in blocks of the given size with the same settings throughout.
inline void render(Engine& engine, Stereo& signal, const Engine::Settings& settings, int blockSize = 512)
{
    const int total = (int) signal.size();
    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min(blockSize, total - start);
        engine.process(signal.left.data() + start, signal.right.data() + start, n, settings);
    }
}

// Repeatable white noise in -amplitude..amplitude (its own generator, independent of the engine's).
inline Stereo noise(size_t n, float amplitude, std::uint32_t seed = 12345)
{
    Stereo s(n);
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (float) (seed >> 8) / 8388608.0f - 1.0f;
    };
    for (size_t i = 0; i < n; ++i)
    {
        s.left[i] = amplitude * next();
        s.right[i] = amplitude * next();
    }
    return s;
}

inline Stereo sine(size_t n, float frequency, float amplitude, double rate)
{
    Stereo s(n);
    for (size_t i = 0; i < n; ++i)
        s.left[i] = s.right[i] = amplitude * (float) std::sin(2.0 * 3.14159265358979323846 * frequency * (double) i / rate);
    return s;
}

inline double rms(const std::vector<float>& v, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) v[i] * v[i];
    return to > from ? std::sqrt(sum / (double) (to - from)) : 0.0;
}

inline double decibels(double ratio)
{
    return 20.0 * std::log10(std::max(ratio, 1e-12));
}
} // namespace Nimbet::test
