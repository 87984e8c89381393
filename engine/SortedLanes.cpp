// The processor checks behind the eight- and sixteen-lane sorted lists.
#include "SortedLanes.h"

namespace Nimbet
{
#if NIMBET_SORTED_LANES_AVX
namespace
{
const bool processorHasAvx = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}();
const bool processorHasAvx512 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0;
}();
} // namespace

bool sortedLanesHaveAvx()
{
    return processorHasAvx;
}

bool sortedLanesHaveAvx512()
{
    return processorHasAvx512;
}
#endif
} // namespace Nimbet
