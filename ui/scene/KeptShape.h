// A path filled again and again in the same place, its edge table kept between paints.
#pragma once

#include "KeptFill.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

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
    // image of its own origin) moves the kept one, when it is next filled.
    void fill(juce::Graphics& g, const juce::Path& path);

    // The numbers a made path depends on, beyond the context's transform.
    using Key = std::array<float, 6>;
    // Fills the path `make()` gives for `key`, made only when the key differs from the last one filled, so an
    // unchanged shape costs no path of its own per paint.
    template <typename Make>
    void fill(juce::Graphics& g, const Key& key, Make&& make)
    {
        if (! keyed || key != keptKey)
        {
            keptPath = make();
            keptKey = key;
            keyed = true;
            table = nullptr;
        }
        fill(g, keptPath);
    }

    // How many times the table was made (tests check that an unchanged shape does not make it again).
    int builds() const { return buildCount; }

    // Whether kept tables are used: not on the plain paths, which draw every shape through the context's own
    // call, the reference the kept ones must match.
    static bool used();

private:
    juce::Path keptPath;
    Key keptKey {};
    bool keyed = false;
    juce::AffineTransform keptTransform;
    juce::Rectangle<int> keptBounds;
    juce::ReferenceCountedObjectPtr<KeptRegion> table;
    juce::Point<int> owed; // the move the table owes to lie at keptTransform
    int buildCount = 0;
};

// The key of a shape made from `area` and up to two more numbers.
inline KeptShape::Key shapeKey(juce::Rectangle<float> area, float a = 0.0f, float b = 0.0f)
{
    return { area.getX(), area.getY(), area.getWidth(), area.getHeight(), a, b };
}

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

// As above, the path made only when `key`, what it depends on, changed.
template <typename Make, typename Direct>
void fillKept(juce::Graphics& g, KeptShape* kept, const KeptShape::Key& key, Make&& make, Direct&& direct)
{
    if (kept != nullptr && KeptShape::used())
        kept->fill(g, key, make);
    else
        direct();
}
} // namespace NimbetUI
