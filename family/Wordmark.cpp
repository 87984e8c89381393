// The maker's block wordmark, drawn in one colour at a given height.
#include "Wordmark.h"

#include "TuloBrand.h"

namespace tulo::family
{
namespace
{
// The lettering of the block artwork lies this far below where it lies in the plain artwork.
constexpr float letteringDrop = 18.72f;
// The lettering's share of the area's height.
constexpr float letteringShare = 0.8343589f;

std::unique_ptr<juce::Drawable> parse(const char* svg, int size)
{
    auto xml = juce::parseXML(juce::String::fromUTF8(svg, size));
    return xml != nullptr ? juce::Drawable::createFromSVG(*xml) : nullptr;
}

juce::Rectangle<float> boundsOf(const juce::Drawable& drawable)
{
    return drawable.getDrawableBounds().transformedBy(drawable.getTransform());
}
} // namespace

void drawWordmark(juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    static const std::unique_ptr<juce::Drawable> plain = parse(TuloBrand::veltmarkwordmark_svg, TuloBrand::veltmarkwordmark_svgSize);
    static const std::unique_ptr<juce::Drawable> block = parse(TuloBrand::veltmarkblockwordmark_svg, TuloBrand::veltmarkblockwordmark_svgSize);
    if (plain == nullptr || block == nullptr)
        return;

    const auto pb = boundsOf(*plain);
    const auto bb = boundsOf(*block);

    auto copy = block->createCopy();
    copy->replaceColour(juce::Colours::black, colour);
    const auto cb = boundsOf(*copy);

    if (cb.getWidth() <= 0.0f || cb.getHeight() <= 0.0f || pb.getHeight() <= 0.0f)
    {
        copy->draw(g, 1.0f, {});
        return;
    }

    const float s = area.getHeight() / pb.getHeight() * letteringShare;
    const float sx = s * bb.getWidth() / cb.getWidth();
    const float sy = s * bb.getHeight() / cb.getHeight();
    const float y0 = area.getY() + area.getHeight() / 2.0f - pb.getHeight() * s / 2.0f
                   - (pb.getY() + letteringDrop - bb.getY()) * s;

    copy->draw(g, 1.0f,
               juce::AffineTransform::translation(-cb.getX(), -cb.getY()).scaled(sx, sy).translated(area.getX(), y0));
}
} // namespace tulo::family
