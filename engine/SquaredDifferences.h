// Sum of squared differences of two float runs, the pitch tracker's inner loop, with a wider path where the processor has it.
#pragma once

namespace Nimbet
{
// Σ (a[j] - b[j])² for j < n: each difference in float, squared and summed in double, in eight partial
// sums (j modulo 8) added up in one fixed order, so every path gives the same bits.
double squaredDifferenceSum(const float* a, const float* b, int n);

// The sums for four runs starting one after another: sums[k] = squaredDifferenceSum(a, b + k, n), each with
// the same bits, the four taken together so their additions overlap.
void squaredDifferenceSumsOfFour(const float* a, const float* b, int n, double* sums);

// Whether squaredDifferenceSum may take eight samples per step with AVX where the processor has it (asked
// once when the library loads). Both ways give identical results; turning it off is for checking exactly
// that on a processor that has it.
void allowWideSquaredDifferences(bool allowed);
// Whether the wide path may take its eight samples in one AVX-512 register where the processor has it; off,
// it keeps to AVX. The same bits either way.
void allowWidestSquaredDifferences(bool allowed);
} // namespace Nimbet
