// Counts heap allocations made by the calling thread, so audio-thread code can be shown allocation-free.
#pragma once

namespace Nimbet::test
{
// Number of global operator new calls made by this thread since the program started.
long allocationsOnThisThread();
} // namespace Nimbet::test
