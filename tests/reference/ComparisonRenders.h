// Renders for comparing the tree's engine with the reference engine: cases of signal and settings, each rendered by
// ComparisonRenders.cpp, which is built once per engine.
#pragma once

#include <vector>

namespace comparison
{
struct Render
{
    std::vector<float> left, right;
};

struct Renders
{
    int caseCount;
    const char* (*caseName)(int index);
    // The case's signal through a fresh engine.
    Render (*render)(int index);
};
} // namespace comparison
