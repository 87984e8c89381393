// Eight-at-a-time steps of capture-grain rendering where the processor has AVX2 gathers.
#pragma once

namespace Nimbet
{
namespace GrainSteps
{
// Whether the wide steps may run (the processor has AVX2, asked once when the library loads, and they are
// allowed). Both ways give identical samples; turning them off is for checking exactly that.
bool wide();
void allowWide(bool allowed);

// The wide steps do the first multiple of eight of m samples and return how many they did; the caller
// finishes the rest with its own steps. Each computes the same operations in the same order as the caller's
// four-wide steps, so the samples are the same bits.

// source[t] = b[k] + (b[k + 1] - b[k])·(float) (at - k), at = start + t·step, k = (int) at.
int readSource(const float* b, double start, double step, int m, float* source);

// window[t] = sin²(π·x) from the shared table, x = (phase0 + t) / length.
int plainWindows(float phase0, float length, int m, float* window);
} // namespace GrainSteps
} // namespace Nimbet
