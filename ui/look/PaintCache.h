// A drawing kept as an image of the device pixels it covers, drawn again from there while its inputs stay.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace NimbetUI::look
{
// Everything a kept drawing depends on (its size, state, value, texts, colours), in order: two keys are
// equal only when every value in them is. Texts enter as their length and a 64-bit hash.
class PaintKey
{
public:
    PaintKey& operator<<(float value);
    PaintKey& operator<<(int value);
    PaintKey& operator<<(bool value);
    PaintKey& operator<<(const juce::String& text);
    PaintKey& operator<<(juce::Colour colour);
    PaintKey& operator<<(juce::Rectangle<int> area);
    PaintKey& operator<<(juce::Rectangle<float> area);
    PaintKey& operator<<(const juce::Path& path); // every element's kind and points, and the winding rule
    PaintKey& operator<<(const juce::Image& image); // which pixels: the image's identity, not its content

    bool operator==(const PaintKey& other) const { return words == other.words; }
    bool operator!=(const PaintKey& other) const { return words != other.words; }

private:
    std::vector<std::uint64_t> words;
};

// Most of the editor outside the scene looks the same from one paint to the next: panels with gradients and
// edges, glowing titles, knob faces at a value. A PaintCache keeps one such drawing as an ARGB image of
// exactly the device pixels its area covers, made through the context's own transform (the pixel scale and
// the fraction of a device pixel the area starts at), so the kept pixels are the ones drawing it directly
// would blend, and drawing them again is a plain copy. The drawing is made anew when the key, the transform
// or the area changes. One image per cache; `clear` lets it go.
class PaintCache
{
public:
    // Draws what `paint(g)` would draw inside `area` (the painting component's own coordinates, which
    // should hold all of it), from the kept image when `key`, the area and the context's transform are the
    // ones it was made for. Where the context cannot be read (another renderer, a rotation or a skew) or
    // caching is off, it paints directly.
    template <typename Paint>
    void draw(juce::Graphics& g, juce::Rectangle<int> area, const PaintKey& key, Paint&& paint)
    {
        if (area.isEmpty() || ! g.clipRegionIntersects(area))
            return;
        const auto transform = enabled() ? deviceTransformOf(g) : std::nullopt;
        const auto target = transform.has_value() ? deviceAreaOf(*transform, area) : juce::Rectangle<int>();
        if (target.isEmpty())
        {
            paint(g);
            return;
        }
        if (! matches(*transform, area, target, key))
        {
            juce::Graphics kept(remake(*transform, area, target, key));
            kept.addTransform(transform->translated((float) -target.getX(), (float) -target.getY()));
            paint(kept);
        }
        blit(g, *transform, target);
    }

    void clear();
    bool isKept() const { return image.isValid(); }
    // How many times the drawing was made (tests check that an unchanged input does not make it again).
    int builds() const { return buildCount; }

    // The transform from the context's user space to its device pixels, when the context is the software
    // renderer; otherwise nothing.
    static std::optional<juce::AffineTransform> deviceTransformOf(juce::Graphics& g);

    // Every PaintCache draws directly while this is off (tests compare both pictures; the bench times both).
    static bool& enabled();

private:
    // The whole device pixels `area` touches under `transform`; empty where the transform rotates, skews or
    // mirrors, or the image would be unreasonably large.
    static juce::Rectangle<int> deviceAreaOf(const juce::AffineTransform& transform, juce::Rectangle<int> area);
    bool matches(const juce::AffineTransform& transform, juce::Rectangle<int> area, juce::Rectangle<int> target,
                 const PaintKey& key) const;
    juce::Image& remake(const juce::AffineTransform& transform, juce::Rectangle<int> area,
                        juce::Rectangle<int> target, const PaintKey& key);
    void blit(juce::Graphics& g, const juce::AffineTransform& transform, juce::Rectangle<int> target) const;

    juce::Image image;
    PaintKey keptKey;
    juce::AffineTransform keptTransform;
    juce::Rectangle<int> keptArea;
    juce::Point<float> keptFraction; // where in its first device pixel the area starts
    int buildCount = 0;
};
} // namespace NimbetUI::look
