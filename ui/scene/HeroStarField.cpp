// The star field's drawing: the push of the sound, the fades near the panels, each star's colour, disc, halo and spikes.
#include "HeroStarField.h"

#include "ScenePaths.h"
#include "SoftwareBlit.h"
#include "TileCover.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace NimbetUI::starField
{
namespace
{
constexpr float centreX = 634.0f, centreY = 262.0f;
constexpr float nimbetRadius = 196.0f;
// Stars closer than this to the view's edge are not drawn.
constexpr float edgeMargin = 4.0f;

float smoothStep(float s) { return s * s * (3.0f - 2.0f * s); }



// A star's colour as the share of each channel its light adds, worked out once per star rather than per pixel.
struct Ink
{
    float red, green, blue;
#if defined(__SSE2__)
    __m128 lanes; // the shares in the pixel's byte order, alpha's (1) last
#endif
    explicit Ink(juce::Colour c) : red(c.getRed() / 255.0f), green(c.getGreen() / 255.0f), blue(c.getBlue() / 255.0f)
    {
#if defined(__SSE2__)
        lanes = _mm_setr_ps(blue, green, red, 1.0f);
#endif
    }
};

// plotStar's work, inlined into the star loops.
inline void plotInk(juce::Image::BitmapData& pixels, std::vector<int>& lit, int x, int y, const Ink& ink, float alpha)
{
    if (x < 0 || y < 0 || x >= pixels.width || y >= pixels.height || ! (alpha >= 0.004f))
        return;
    auto* pixel = reinterpret_cast<juce::PixelARGB*>(pixels.getPixelPointer(x, y));
    if (pixel->getAlpha() == 0)
        lit.push_back(y * pixels.width + x);
    const auto add = [alpha](juce::uint8 byte, float share)
    { return (juce::uint8) std::min(255, (int) byte + (int) (share * alpha * 255.0f + 0.5f)); };
    pixel->setARGB(add(pixel->getAlpha(), 1.0f), add(pixel->getRed(), ink.red), add(pixel->getGreen(), ink.green),
                   add(pixel->getBlue(), ink.blue));
}

#if defined(__SSE2__)
// plotInk with the four channels side by side, in the pixel's byte order (blue, green, red, alpha): each lane
// takes the same products, rounding and truncation as the plain channel. Every addition is from 0 to 255 (the
// alpha of a star pixel is below 1), so holding the sum to 255 is a saturating byte addition.
inline void plotInkLanes(juce::Image::BitmapData& pixels, std::vector<int>& lit, int x, int y, __m128 shares, float alpha)
{
    if (x < 0 || y < 0 || x >= pixels.width || y >= pixels.height || ! (alpha >= 0.004f))
        return;
    auto* const pixel = reinterpret_cast<juce::uint32*>(pixels.getPixelPointer(x, y));
    const juce::uint32 old = *pixel;
    if ((old >> 24) == 0)
        lit.push_back(y * pixels.width + x);
    const __m128 scaled = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(shares, _mm_set1_ps(alpha)), _mm_set1_ps(255.0f)),
                                     _mm_set1_ps(0.5f));
    const __m128i whole = _mm_cvttps_epi32(scaled);
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(whole, whole), _mm_setzero_si128());
    *pixel = (juce::uint32) _mm_cvtsi128_si32(_mm_adds_epu8(_mm_cvtsi32_si128((int) old), bytes));
}
#endif

// Colour::interpolatedWith written out, so the star loop has it inlined: the two colours premultiplied, tweened
// and unpremultiplied, step for step.
inline juce::Colour mixed(juce::Colour from, juce::Colour to, float proportionOfOther)
{
    if (proportionOfOther <= 0)
        return from;
    if (proportionOfOther >= 1.0f)
        return to;
    juce::PixelARGB c1(from.getAlpha(), from.getRed(), from.getGreen(), from.getBlue()),
        c2(to.getAlpha(), to.getRed(), to.getGreen(), to.getBlue());
    c1.premultiply();
    c2.premultiply();
    c1.tween(c2, (juce::uint32) juce::roundToInt(proportionOfOther * 255.0f));
    c1.unpremultiply();
    return juce::Colour(c1.getInARGBMaskOrder());
}

// The panels that lie over the scene; stars fade out within 40 px of them.
struct Panels
{
    juce::Rectangle<float> boxes[4];
    Panels(float w2, float h2)
        : boxes { { 84.0f, 140.0f, 342.0f - 84.0f, 360.0f - 140.0f },
                  { 88.0f, 342.0f, 398.0f - 88.0f, 462.0f - 342.0f },
                  { w2 - 248.0f, 130.0f, 170.0f, 270.0f },
                  { 336.0f, h2 - 10.0f, 932.0f - 336.0f, 48.0f } }
    {
    }

    // `plain`: every panel's distance worked out; otherwise a panel 40 px or more away along either axis is
    // passed over, as its factor is exactly 1.
    float fade(juce::Point<float> p, bool plain) const
    {
        float f = 1.0f;
        for (const auto& box : boxes)
        {
            const float dx = std::max({ box.getX() - p.x, 0.0f, p.x - box.getRight() });
            const float dy = std::max({ box.getY() - p.y, 0.0f, p.y - box.getBottom() });
            if (! plain && (dx >= 40.0f || dy >= 40.0f))
                continue;
            f *= smoothStep(std::clamp(distance(dx, dy) / 40.0f, 0.0f, 1.0f));
        }
        return f;
    }
};

// The scene colour lifted towards white, as the stars near the nimbet take it.
juce::Colour nimbetTint(SceneRGB c)
{
    const auto lifted = [](float channel)
    { return (juce::uint8) std::clamp(255.0f - (255.0f - (float) (int) channel) / 1.3f, 0.0f, 255.0f); };
    return juce::Colour(lifted(c.red), lifted(c.green), lifted(c.blue));
}

struct StarPass
{
    juce::Image::BitmapData& pixels;
    std::vector<int>& lit;
    std::vector<juce::Rectangle<int>>& boxes;
    const Light& light;
    float w, h, s;
    Panels panels;
    juce::Colour tint;

    // `plain`: every pixel of each star's boxes visited, a channel at a time: the reference for the fast paths.
    // A template argument, so no pixel loop asks which.
    template <bool plain>
    void plot(int x, int y, const Ink& c, float alpha) const
    {
#if defined(__SSE2__)
        if constexpr (! plain)
            return plotInkLanes(pixels, lit, x, y, c.lanes, alpha);
#endif
        plotInk(pixels, lit, x, y, c, alpha);
    }

    template <bool plain>
    void draw(const HeroStar& star) const
    {
        const float t = light.time;
        const juce::Point<float> out { std::cos(star.angle), std::sin(star.angle) };
        auto p = juce::Point<float>(centreX, centreY) + out * star.radius;

        const float g = (0.6f * light.scopeLevel + 0.7f) * light.massiveAmount;
        if (g > 0.001f && star.radius < 372.4f)
        {
            const float f = 1.0f - (star.radius - nimbetRadius) / 176.4f;
            const float amp = g * f * f;
            const float w1 = std::sin(0.1f * star.phase + 0.9f * t + 5.0f * star.angle) + 1.2f;
            const float w2 = std::sin(1.3f * t + 9.0f * star.angle);
            const float w3 = std::cos(1.1f * t + 7.0f * star.angle);
            p += out * (amp * w1) + juce::Point<float>(w2, w3) * (0.6f * g * f);
        }

        if (! (p.x <= w - edgeMargin && p.y <= h - edgeMargin && p.x >= edgeMargin && p.y >= edgeMargin))
            return;
        const float fade = panels.fade(p, plain);
        if (! (fade > 0.0f))
            return;

        const float sa = std::sin(star.phase), sb = std::sin(0.37f * star.phase + 1.3f);
        const float contrast = star.tier < 2 ? 0.2f : 0.35f * light.detailGlow + 0.55f;
        const float vd = 0.5f * sa * sb + 0.5f;
        const float b = (0.7f * light.meterGlow + 0.7f) * star.light * (2.0f * contrast * vd * vd + 1.0f - contrast);
        const float v = fade * std::clamp(b, 0.0f, 0.9f);
        if (! (v >= 0.01f))
            return;

        const float e = std::exp(-std::max(0.0f, star.radius - nimbetRadius) / 107.8f);
        const auto mix = [](juce::Colour from, juce::Colour to, float proportion)
        { return plain ? from.interpolatedWith(to, proportion) : mixed(from, to, proportion); };
        auto c = mix(juce::Colour(0xffcfdcff), juce::Colour(0xfffff1e0), 0.6f * star.seed);
        c = mix(c, tint, 0.75f * e);
        if (star.tier == 3)
            c = mix(c, juce::Colour(star.seed > 0.5f ? 0xffb8d0ffu : 0xffffe2c4u), 0.5f * (1.0f - vd));

        const Ink ink(c);
        const float px = p.x * s, py = p.y * s;
        const float rr = 0.5f * star.size * s;
        const float cov = std::min(1.0f, 4.0f * rr * rr) * v;
        const float m = std::max(rr, 0.5f);

        // Every pixel this star can light lies within `reach` image pixels of it (disc, halo and spikes). The
        // box in view pixels holds them with a view pixel to spare on each side, so the whole device pixels
        // round it hold every device pixel that reads one of them, at any density.
        const float reach = std::max({ m + 2.0f, star.tier >= 2 ? (star.tier == 2 ? 3.0f : 7.0f) * s + 1.0f : 0.0f,
                                       star.tier == 3 ? 10.0f * s + 1.0f : 0.0f });
        boxes.push_back(juce::Rectangle<int>::leftTopRightBottom(
            (int) std::floor((px - reach - 1.0f) / s) - 1, (int) std::floor((py - reach - 1.0f) / s) - 1,
            (int) std::ceil((px + reach + 1.0f) / s) + 1, (int) std::ceil((py + reach + 1.0f) / s) + 1));
        const int firstRow = (int) std::floor(py - m - 1.0f), lastRow = (int) std::ceil(py + m + 1.0f);
        const int firstCol = (int) std::floor(px - m - 1.0f), lastCol = (int) std::ceil(px + m + 1.0f);
        if constexpr (plain)
        {
            for (int row = firstRow; row <= lastRow; ++row)
                for (int col = firstCol; col <= lastCol; ++col)
                {
                    const float d = distance((float) col + 0.5f - px, (float) row + 0.5f - py);
                    plot<plain>(col, row, ink, std::clamp(m + 0.5f - d, 0.0f, 1.0f) * cov);
                }
        }
        else
        {
            // The disc's box reaches a pixel beyond its edge all round; a pixel centre at least m + 0.5 away
            // gets nothing. Its squared distance, summed in double as distance() sums it, tells so without the
            // root: the root of a square of a float is that float, and rounding keeps the order.
            const float edge = m + 0.5f;
            const double edgeSquared = (double) edge * (double) edge;
            for (int row = firstRow; row <= lastRow; ++row)
            {
                const float dy = (float) row + 0.5f - py;
                const double dySquared = (double) dy * (double) dy;
                if (dySquared >= edgeSquared)
                    continue;
                for (int col = firstCol; col <= lastCol; ++col)
                {
                    const float dx = (float) col + 0.5f - px;
                    const double squared = (double) dx * (double) dx + dySquared;
                    if (squared >= edgeSquared)
                        continue;
                    const float d = (float) std::sqrt(squared);
                    plot<plain>(col, row, ink, std::clamp(edge - d, 0.0f, 1.0f) * cov);
                }
            }
        }

        if (star.tier >= 2)
        {
            const float hr = (star.tier == 2 ? 3.0f : 7.0f) * s;
            const float peak = (star.tier == 2 ? 0.14f : 0.3f) * v;
            for (int row = (int) (py - hr); row <= (int) (py + hr); ++row)
                for (int col = (int) (px - hr); col <= (int) (px + hr); ++col)
                {
                    const float dx = (float) col + 0.5f - px, dy = (float) row + 0.5f - py;
                    const float q = (dx * dx + dy * dy) / (hr * hr);
                    if (q < 1.0f)
                        plot<plain>(col, row, ink, peak * (1.0f - q) * (1.0f - q) * (1.0f - q));
                }
        }

        if (star.tier == 3)
        {
            const float length = (5.0f * vd + 5.0f) * s;
            const float a0 = 0.4f * v;
            for (int n = 1; (float) n <= length; ++n)
            {
                const float fall = 1.0f - (float) n / length;
                const float a = a0 * fall * fall;
                plot<plain>((int) (px + (float) n), (int) py, ink, a);
                plot<plain>((int) (px - (float) n), (int) py, ink, a);
                plot<plain>((int) px, (int) (py + (float) n), ink, a);
                plot<plain>((int) px, (int) (py - (float) n), ink, a);
            }
        }
    }
};
} // namespace

float distance(float dx, float dy)
{
    return (float) std::sqrt((double) dx * (double) dx + (double) dy * (double) dy);
}

void plotStar(juce::Image::BitmapData& pixels, std::vector<int>& lit, int x, int y, juce::Colour colour,
                          float alpha)
{
    plotInk(pixels, lit, x, y, Ink(colour), alpha);
}

namespace
{
void redraw(Canvas canvas, const std::vector<HeroStar>& stars, const Light& light, int w, int h, float s,
            bool oneToOne)
{
    juce::Image::BitmapData pixels(canvas.starCache, juce::Image::BitmapData::readWrite);
    const int size = pixels.width * pixels.height;
    const bool plain = scenePaths::vector() == scenePaths::Vector::plain;
    if (! plain && pixels.pixelStride == 4 && pixels.lineStride == 4 * pixels.width)
    {
        // Rows follow each other without a gap: a pixel's index is its place in the image, no division needed.
        auto* const all = reinterpret_cast<juce::uint32*>(pixels.data);
        for (const int index : canvas.litStarPixels)
            if (index >= 0 && index < size)
                all[index] = 0;
    }
    else
        for (const int index : canvas.litStarPixels)
            if (index >= 0 && index < size)
                *reinterpret_cast<juce::uint32*>(pixels.getPixelPointer(index % pixels.width, index / pixels.width)) = 0;
    canvas.litStarPixels.clear();
    canvas.litArea.clear();
    if (canvas.onDevice != nullptr)
        canvas.onDevice->forget();
    // Redrawn on the message thread every other frame: the list keeps its storage.
    thread_local std::vector<juce::Rectangle<int>> boxes;
    boxes.clear();

    const float w2 = std::max(0.0f, (float) w - 20.0f);
    const float h2 = std::max(0.0f, std::max(0.0f, (float) h - 38.0f) - 10.0f);
    const StarPass pass { pixels, canvas.litStarPixels, boxes, light, (float) w, (float) h, s, Panels(w2, h2),
                          nimbetTint(light.colour) };
    for (const auto& star : stars)
        plain ? pass.draw<true>(star) : pass.draw<false>(star);
    // Copied piece by piece, few and larger pieces cost less, and a repaint of few rectangles costs the
    // renderer less per fill than one of many. The plain path keeps the boxes themselves.
    if (oneToOne || scenePaths::vector() != scenePaths::Vector::plain)
        tileCover::cover(boxes, w, h, 16, canvas.litArea);
    else
        for (const auto& box : boxes)
            canvas.litArea.add(box);
}
} // namespace

bool update(Canvas canvas, const std::vector<HeroStar>& stars, const Light& light, int w, int h, float s,
            bool oneToOne, bool newFrame)
{
    const int imageWidth = juce::roundToInt((float) w * s), imageHeight = juce::roundToInt((float) h * s);
    if (imageWidth < 1 || imageHeight < 1)
        return false;

    auto& image = canvas.starCache;
    if (! image.isValid() || image.getWidth() != imageWidth || image.getHeight() != imageHeight)
    {
        image = juce::Image(juce::Image::ARGB, imageWidth, imageHeight, true, juce::SoftwareImageType());
        canvas.starsValid = false;
        // The list indexes the old image; a smaller new one must never be cleared through it.
        canvas.litStarPixels.clear();
    }

    if (! canvas.starsValid || (newFrame && canvas.starsStale))
    {
        redraw(canvas, stars, light, w, h, s, oneToOne);
        canvas.starsStale = false;
        canvas.starsValid = true;
        return true;
    }
    if (newFrame)
        canvas.starsStale = true;
    return false;
}

void draw(juce::Graphics& g, Canvas canvas, const std::vector<HeroStar>& stars, const Light& light, int w, int h,
          float s, juce::Rectangle<int> area, bool newFrame)
{
    if (juce::roundToInt((float) w * s) < 1 || juce::roundToInt((float) h * s) < 1)
        return;
    update(canvas, stars, light, w, h, s, std::abs(g.getInternalContext().getPhysicalPixelScaleFactor() - s) < 1.0e-4f,
           newFrame);
    const auto& image = canvas.starCache;
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    if (! g.getClipBounds().isEmpty())
    {
        // Outside the stars' boxes the image is clear, so only the boxes are drawn.
        const auto toView = juce::AffineTransform::scale((float) w / (float) image.getWidth(),
                                                         (float) h / (float) image.getHeight());
        const float density = g.getInternalContext().getPhysicalPixelScaleFactor();
        if (scenePaths::clipStars() && std::abs(density - s) < 1.0e-4f)
        {
            // Image pixels are device pixels: each box is copied on its own, as a piece of the image. The
            // boxes do not overlap, so every pixel is drawn once, as through their union; a clip made of
            // hundreds of boxes would instead cost the renderer a cut of the whole image per box.
            const int scale = juce::roundToInt(s);
            for (const auto& box : canvas.litArea)
            {
                const auto piece = (box * scale).getIntersection(image.getBounds());
                if (piece.isEmpty())
                    continue;
                const auto pieceImage = image.getClippedImage(piece);
                const auto placed
                    = juce::AffineTransform::translation((float) piece.getX(), (float) piece.getY()).followedBy(toView);
                if (! softwareBlit::draw(g, pieceImage, placed))
                    g.drawImageTransformed(pieceImage, placed);
            }
        }
        // Resampled, the image goes to the device's pixels once and is copied from there, so a frame that
        // repaints only round the stars shows what a whole repaint shows. Another kind of context resamples
        // the whole image itself.
        else if (canvas.onDevice == nullptr || ! canvas.onDevice->draw(g, image, canvas.litStarPixels, toView, area))
            g.drawImageTransformed(image, toView);
    }
    g.setImageResamplingQuality(juce::Graphics::mediumResamplingQuality);
}

void draw(juce::Graphics& g, Canvas canvas, const std::vector<HeroStar>& stars, const Light& light, int w, int h,
          float s, bool newFrame)
{
    draw(g, canvas, stars, light, w, h, s, { 0, 0, w, h }, newFrame);
}
} // namespace NimbetUI::starField
