// The octave grains' decay table.
#include "DecayTable.h"

#include <cmath>

namespace Nimbet
{
DecayTable::DecayTable()
{
    for (int i = 0; i <= size; ++i)
        values[i] = (float) std::exp(-4.0 * (double) i / (double) size);
}
} // namespace Nimbet
