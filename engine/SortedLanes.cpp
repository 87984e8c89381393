// The processor check behind the eight-lane sorted lists.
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
} // namespace

bool sortedLanesHaveAvx()
{
    return processorHasAvx;
}
#endif
} // namespace Nimbet
