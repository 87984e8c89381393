// Packing kept edge tables and giving their copies room.
#include "TableRoom.h"

namespace NimbetUI::tableRoom
{
namespace
{
// The table keeps its row capacity and the call that changes it to itself; an explicit instantiation may name
// private members, so these reach them.
template <typename Tag, typename Tag::Type Member>
struct Reach
{
    friend typename Tag::Type member(Tag) { return Member; }
};
struct RowCapacity
{
    using Type = int juce::EdgeTable::*;
    friend Type member(RowCapacity);
};
struct Remap
{
    using Type = void (juce::EdgeTable::*)(int);
    friend Type member(Remap);
};
template struct Reach<RowCapacity, &juce::EdgeTable::maxEdgesPerLine>;
template struct Reach<Remap, &juce::EdgeTable::remapTableForNumEdges>;
} // namespace

void pack(juce::EdgeTable& table)
{
    // A table of no rows has nothing to pack (and the renderer's remap asks for some).
    if (table.getMaximumBounds().getHeight() > 0)
        table.optimiseTable();
}

void makeRoom(juce::EdgeTable& table)
{
    constexpr int rendererRoom = 32; // the renderer's default edges a row
    if (table.getMaximumBounds().getHeight() > 0 && table.*member(RowCapacity()) < rendererRoom)
        (table.*member(Remap()))(rendererRoom);
}
} // namespace NimbetUI::tableRoom
