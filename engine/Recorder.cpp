// Recording bookkeeping per block.
#include "Recorder.h"

#include <algorithm>

namespace Nimbet
{
void Recorder::prepare(float sampleRate)
{
    recBuffer.assign((size_t) (10.0f * sampleRate) + 16, 0.0f);
    recState.store(0);
    recCount.store(0);
    blockState = 0;
    blockCount = 0;
}

void Recorder::beginBlock()
{
    blockState = recState.load();
    blockCount = std::clamp(recCount.load(), 0, (int) recBuffer.size());
}

void Recorder::endBlock()
{
    if (blockState != 1)
        return;

    if (recState.load() == 1)
        recCount.store(blockCount);

    // Only a recording still running is marked finished: a stop the user made during this block
    // must not be overwritten.
    if (blockCount >= (int) recBuffer.size())
    {
        int expected = 1;
        recState.compare_exchange_strong(expected, 2);
    }
    blockState = 0;
}
} // namespace Nimbet
