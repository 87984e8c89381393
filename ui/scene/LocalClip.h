// Drawing a local piece of a picture with the clip cut down to the piece's box first.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace NimbetUI
{
// A repaint of scattered changes clips to many rectangles, and the software renderer meets each fill with
// all of them; cut down to a box round the piece, each fill meets only the few near it. `draw` must draw
// nothing outside `box`, so the pixels are the ones the whole clip gives. Nothing is drawn when the clip
// misses the box.
template <typename Draw>
void drawWithin(juce::Graphics& g, juce::Rectangle<int> box, Draw&& draw)
{
    if (! g.clipRegionIntersects(box))
        return;
    const juce::Graphics::ScopedSaveState state(g);
    g.reduceClipRegion(box);
    draw();
}
} // namespace NimbetUI
