// A path filled again and again in the same place, its edge table kept between paints.
#pragma once

#include "KeptFill.h"

#include <juce_graphics/juce_graphics.h>

namespace NimbetUI
{
// The renderer turns every filled path into an edge table anew: it flattens the curves and walks every row of
// the clip's bounds. A shape that keeps its path from one paint to the next (a track, a ring, a dot) keeps its
// table here, made within the shape's own bounds, so a paint only meets it with the clip and fills it.
class KeptShape
{
public:
    // Fills `path` as g.fillPath(path) does, with the context's fill. The table is made again when the path
    // or the context's scale changes; a move by whole device pixels (a window paints each repaint into an
    // image of its own origin) moves the kept one.
    void fill(juce::Graphics& g, const juce::Path& path);

    // How many times the table was made (tests check that an unchanged shape does not make it again).
    int builds() const { return buildCount; }

    // Whether kept tables are used: not on the plain paths, which draw every shape through the context's own
    // call, the reference the kept ones must match.
    static bool used();

private:
    juce::Path keptPath;
    juce::AffineTransform keptTransform;
    juce::Rectangle<int> keptBounds;
    juce::ReferenceCountedObjectPtr<KeptRegion> table;
    int buildCount = 0;
};

// The path fillEllipse fills for `area`, as the context makes it.
juce::Path discPath(juce::Rectangle<float> area);

// Fills the path `make()` gives through `kept`; where there is none, or kept tables are not used, draws
// `direct()` instead: the context's own drawing call whose path `make` repeats.
template <typename Make, typename Direct>
void fillKept(juce::Graphics& g, KeptShape* kept, Make&& make, Direct&& direct)
{
    if (kept != nullptr && KeptShape::used())
        kept->fill(g, make());
    else
        direct();
}
} // namespace NimbetUI
