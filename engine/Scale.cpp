// The scale table by kind and the pitch-class mask of a scale on a root.
#include "Scale.h"

namespace Nimbet
{
namespace
{
struct ScaleEntry
{
    int count;
    int notes[12];
};

constexpr ScaleEntry scaleTable[9] = {
    { 12, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
    { 7, { 0, 2, 4, 5, 7, 9, 11 } },
    { 7, { 0, 2, 3, 5, 7, 8, 10 } },
    { 7, { 0, 2, 3, 5, 7, 9, 10 } },
    { 7, { 0, 2, 4, 5, 7, 9, 10 } },
    { 7, { 0, 2, 3, 5, 7, 8, 11 } },
    { 5, { 0, 2, 4, 7, 9 } },
    { 5, { 0, 3, 5, 7, 10 } },
    { 6, { 0, 3, 5, 6, 7, 10 } },
};
} // namespace

Scale Scale::ofKind(int kind)
{
    // The index is checked before the lookup; any unknown kind falls back to the twelve-note
    // entry.
    const ScaleEntry& entry = scaleTable[(kind >= 0 && kind <= 8) ? kind : 0];
    Scale s;
    s.count = entry.count;
    // Copies the unused zero entries too, replacing the default notes, so operator== can compare
    // all twelve.
    for (int i = 0; i < 12; ++i)
        s.notes[i] = entry.notes[i];
    return s;
}

int Scale::pitchClassMask(int root) const
{
    int m = 0;
    // The second modulo keeps negative roots in range: root -1 with note 0 gives -1, then 11,
    // setting bit 11.
    for (int i = 0; i < count && i < 12; ++i)
        m |= 1 << (((root + notes[i]) % 12 + 12) % 12);
    return m;
}

bool Scale::operator==(const Scale& other) const
{
    if (count != other.count)
        return false;
    for (int i = 0; i < 12; ++i)
        if (notes[i] != other.notes[i])
            return false;
    return true;
}
} // namespace Nimbet
