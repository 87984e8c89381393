// A stereo one-pole low pass stepped over a block, each channel's state carried from block to block.
#pragma once

namespace Nimbet
{
// out[c][j] follows in[c][j] by coef per sample from state[c], which is left at the block's last output.
template <int capacity>
inline void onePolePair(const float (&in)[2][capacity], float (&state)[2], float coef, float (&out)[2][capacity],
                        int length)
{
    float left = state[0], right = state[1];
    for (int j = 0; j < length; ++j)
    {
        left += (in[0][j] - left) * coef;
        right += (in[1][j] - right) * coef;
        out[0][j] = left;
        out[1][j] = right;
    }
    state[0] = left, state[1] = right;
}
} // namespace Nimbet
