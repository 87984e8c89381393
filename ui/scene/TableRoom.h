// The memory a kept edge table takes: packed to what its rows hold, and room given back to a copy to be clipped.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace NimbetUI::tableRoom
{
// The renderer makes a path's table with room for many edges in every row (a row of a glyph or a dashed ring
// takes hundreds of bytes, of which a few are used), which a table kept from paint to paint does not need:
// packed, its rows hold just as many edges as its fullest row, so moving and filling it touch far less memory.
// The edges themselves stay as they are.
void pack(juce::EdgeTable& table);

// Gives a copy of a packed table the room in every row that the renderer makes its own tables with (32 edges),
// so that meeting it with a clip, which may add edges to a row, grows it no sooner than the renderer's own table
// would grow (and then to hundreds of edges in every row).
void makeRoom(juce::EdgeTable& table);
} // namespace NimbetUI::tableRoom
