// An ellipse filled again and again, its edge tables kept for the few device places it is painted at.
#pragma once

#include "KeptFill.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace NimbetUI
{
// The renderer turns an ellipse into an edge table anew on every fill, made within the clip's bounds. An ellipse
// that stays where it is keeps its tables here, made within its own bounds, one for each of the last few
// transforms it was filled through: a window paints each repaint into an image at the repaint's origin, and
// from frame to frame that origin takes turns among a few places. Each table is made from the transform itself,
// not moved from another, so it is the renderer's own wherever the clip's bounds hold the ellipse's columns
// (tableFits).
class KeptEllipse
{
public:
    // The table of `area` filled through `transform` (the context's, as the renderer's path fill takes it), with
    // the ellipse's bounds on the device; made when neither is among the kept ones, in place of the oldest.
    struct Placed
    {
        const KeptRegion* table = nullptr;
        juce::Rectangle<float> device;
    };
    Placed tableFor(juce::Rectangle<float> area, const juce::AffineTransform& transform);

    // How many tables were made (tests check that a kept place is not made again).
    int builds() const { return buildCount; }

private:
    struct Placement
    {
        juce::Rectangle<float> area;
        juce::AffineTransform transform;
        juce::Rectangle<float> device;
        juce::ReferenceCountedObjectPtr<KeptRegion> table;
    };
    std::array<Placement, 6> placements;
    size_t next = 0;
    int buildCount = 0;
};
} // namespace NimbetUI
