// A function of 0..1 sampled at 4097 points in single precision and read back with linear interpolation.
#pragma once

namespace Nimbet
{
struct UnitTable
{
    static constexpr int size = 4096;
    float values[size + 1];

    // valueAt(i) gives the entry for i = 0..size, that is for x = i / size.
    template <typename ValueAt>
    explicit UnitTable(ValueAt valueAt)
    {
        for (int i = 0; i <= size; ++i)
            values[i] = valueAt(i);
    }

    // The interpolated value at x; x outside 0..1 reads the first or last stretch. Inline: callers read
    // one per sample.
    float read(float x) const
    {
        const float position = x * (float) size;
        int i = (int) position;
        if (i < 0)
            i = 0;
        if (i > size - 1)
            i = size - 1;
        const float a = values[i];
        const float b = values[i + 1];
        return a + (b - a) * (position - (float) i);
    }
};
} // namespace Nimbet
