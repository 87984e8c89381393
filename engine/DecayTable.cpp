// The octave grains' decay table.
#include "DecayTable.h"

#include <cmath>

namespace Nimbet
{
float decayEntry(int i)
{
    return (float) std::exp(-4.0 * (double) i / (double) UnitTable::size);
}
} // namespace Nimbet
