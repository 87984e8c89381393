// The engine's 32-bit xorshift random generator: fixed seeds, so the same input gives the same output.
#pragma once

#include <cstdint>

namespace Nimbet
{
struct XorShift32
{
    // Seed of the generator that every grain and voice draws from.
    static constexpr std::uint32_t grainSeed = 795580957u;

    std::uint32_t state = grainSeed;

    XorShift32() = default;
    explicit XorShift32(std::uint32_t seed) : state(seed) {}

    std::uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

    // Uniform draw in [0, 1): the top 24 bits of one step.
    float uniform() { return (float) (next() >> 8) * (1.0f / 16777216.0f); }
};
} // namespace Nimbet
