// Kept drawings at the display's pixel density, and the keys that say when one must be made again.
#include "PaintCache.h"

#include "SoftwareBlit.h"
#include "SoftwareRendererState.h"

#include <cmath>
#include <cstring>

namespace NimbetUI::look
{
namespace
{
// Each kind of value enters with its own tag above its 32 bits, so an int and a float of the same bits differ.
constexpr std::uint64_t tagged(std::uint64_t kind, std::uint32_t bits)
{
    return kind << 32 | bits;
}

float fractionOf(float v)
{
    return v - std::floor(v);
}

juce::Point<float> startOf(const juce::AffineTransform& transform, juce::Rectangle<int> area)
{
    return area.getPosition().toFloat().transformedBy(transform);
}
} // namespace

PaintKey& PaintKey::operator<<(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    words.push_back(bits);
    return *this;
}

PaintKey& PaintKey::operator<<(int value)
{
    words.push_back(tagged(1, (std::uint32_t) value));
    return *this;
}

PaintKey& PaintKey::operator<<(bool value)
{
    words.push_back(tagged(2, value ? 1u : 0u));
    return *this;
}

PaintKey& PaintKey::operator<<(const juce::String& text)
{
    words.push_back(tagged(3, (std::uint32_t) text.length()));
    words.push_back((std::uint64_t) text.hashCode64());
    return *this;
}

PaintKey& PaintKey::operator<<(juce::Colour colour)
{
    words.push_back(tagged(4, colour.getARGB()));
    return *this;
}

PaintKey& PaintKey::operator<<(juce::Rectangle<int> area)
{
    return *this << area.getX() << area.getY() << area.getWidth() << area.getHeight();
}

PaintKey& PaintKey::operator<<(juce::Rectangle<float> area)
{
    return *this << area.getX() << area.getY() << area.getWidth() << area.getHeight();
}

PaintKey& PaintKey::operator<<(const juce::Path& path)
{
    *this << path.isUsingNonZeroWinding();
    for (juce::Path::Iterator it(path); it.next();)
    {
        *this << (int) it.elementType;
        for (float v : { it.x1, it.y1, it.x2, it.y2, it.x3, it.y3 })
            *this << v;
    }
    return *this;
}

PaintKey& PaintKey::operator<<(const juce::Image& image)
{
    words.push_back((std::uint64_t) reinterpret_cast<std::uintptr_t>(image.getPixelData()));
    return *this;
}

bool& PaintCache::enabled()
{
    static bool on = true;
    return on;
}

std::optional<juce::AffineTransform> PaintCache::deviceTransformOf(juce::Graphics& g)
{
    if (const auto* state = softwareRendererState(g))
        return state->transform.getTransform();
    return std::nullopt;
}

juce::Rectangle<int> PaintCache::deviceAreaOf(const juce::AffineTransform& t, juce::Rectangle<int> area)
{
    if (t.mat01 != 0.0f || t.mat10 != 0.0f || ! (t.mat00 > 0.0f) || ! (t.mat11 > 0.0f))
        return {};
    const auto device = area.toFloat().transformedBy(t).getSmallestIntegerContainer();
    if ((juce::int64) device.getWidth() * device.getHeight() > 4096 * 4096)
        return {};
    return device;
}

bool PaintCache::matches(const juce::AffineTransform& t, juce::Rectangle<int> area, juce::Rectangle<int> target,
                         const PaintKey& key) const
{
    // A move by whole device pixels keeps the picture; a new scale or a new fraction of a pixel does not.
    const auto start = startOf(t, area);
    return image.isValid() && image.getWidth() == target.getWidth() && image.getHeight() == target.getHeight()
           && t.mat00 == keptTransform.mat00 && t.mat11 == keptTransform.mat11 && area.getWidth() == keptArea.getWidth()
           && area.getHeight() == keptArea.getHeight()
           && std::abs(fractionOf(start.x) - keptFraction.x) < 1.0f / 1024.0f
           && std::abs(fractionOf(start.y) - keptFraction.y) < 1.0f / 1024.0f && key == keptKey;
}

juce::Image& PaintCache::remake(const juce::AffineTransform& t, juce::Rectangle<int> area,
                                juce::Rectangle<int> target, const PaintKey& key)
{
    if (image.isValid() && image.getWidth() == target.getWidth() && image.getHeight() == target.getHeight())
        image.clear(image.getBounds());
    else
        image = juce::Image(juce::Image::ARGB, target.getWidth(), target.getHeight(), true, juce::SoftwareImageType());
    const auto start = startOf(t, area);
    keptKey = key;
    keptTransform = t;
    keptArea = area;
    keptFraction = { fractionOf(start.x), fractionOf(start.y) };
    ++buildCount;
    return image;
}

void PaintCache::blit(juce::Graphics& g, const juce::AffineTransform& t, juce::Rectangle<int> target) const
{
    // The image's pixels are the device's: mapped back through the inverse of the context's transform they
    // land on whole pixels, which the renderer copies without resampling.
    const juce::Graphics::ScopedSaveState state(g);
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    g.setOpacity(1.0f);
    const auto placed = juce::AffineTransform::translation((float) target.getX(), (float) target.getY()).followedBy(t.inverted());
    // The same copy several pixels at a time where the context allows it; the context's own loop otherwise.
    if (! softwareBlit::draw(g, image, placed))
        g.drawImageTransformed(image, placed);
}

void PaintCache::clear()
{
    image = {};
    keptKey = {};
}
} // namespace NimbetUI::look
