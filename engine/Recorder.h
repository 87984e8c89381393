// Recording of the raw input for a user sample, with the state protocol shared with the message thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

namespace Nimbet
{
// recState: 0 idle, 1 recording (set by the message thread), 2 finished (buffer full, set here).
// The audio thread works on local copies for the block and publishes them after the last sample.
class Recorder
{
public:
    // 10 s of the rate plus 16 samples, zeroed; any recording in progress ends without a result.
    void prepare(float sampleRate);

    void beginBlock();
    void record(float v)
    {
        if (blockState == 1 && blockCount < (int) recBuffer.size())
            recBuffer[(std::size_t) blockCount++] = v;
    }
    // record(0.5 (left[j] + right[j])) for j < n.
    void recordMid(const float* left, const float* right, int n)
    {
        if (blockState != 1)
            return;
        for (int j = 0; j < n; ++j)
            record(0.5f * (left[j] + right[j]));
    }
    // record(+0) n times, in one run.
    void recordSilence(int n)
    {
        if (blockState != 1 || n <= 0)
            return;
        const int room = std::max(0, (int) recBuffer.size() - blockCount);
        const int count = std::min(n, room);
        std::fill(recBuffer.begin() + blockCount, recBuffer.begin() + blockCount + count, 0.0f);
        blockCount += count;
    }
    void endBlock();

    std::atomic<int> recState { 0 };
    std::atomic<int> recCount { 0 };
    std::vector<float> recBuffer;

private:
    int blockState = 0;
    int blockCount = 0;
};
} // namespace Nimbet
