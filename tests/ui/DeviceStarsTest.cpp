// The star image resampled once to the device's pixels: the renderer's own whole drawing, through any clip.
#include "DeviceStars.h"
#include "HeroStarField.h"
#include "ScenePaths.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
namespace scenePaths = NimbetUI::scenePaths;
namespace starField = NimbetUI::starField;

constexpr int viewWidth = 1268, viewHeight = 540;
// The clip the scene view draws its stars within.
const juce::Rectangle<int> sceneArea { 12, 40, viewWidth - 24, viewHeight - 62 };
const juce::Colour backdrop { 0xff101418 };

struct PathsReset
{
    ~PathsReset()
    {
        scenePaths::setVector(scenePaths::Vector::avx2);
        scenePaths::setClipStars(true);
    }
};

// The whole star field lit as the loudest sound lights it, at display scale s.
struct Field
{
    juce::Image image;
    bool stale = true, valid = false;
    std::vector<int> lit;
    juce::RectangleList<int> boxes;

    // Quiet, the stars sit still and fewer of them shine.
    explicit Field(float s, bool loud = true)
    {
        starField::Light light;
        light.massiveAmount = loud ? 1.0f : 0.0f;
        light.detailGlow = loud ? 1.0f : 0.0f;
        light.meterGlow = loud ? 1.0f : 0.0f;
        starField::update({ image, stale, valid, lit, boxes }, NimbetUI::makeStarField(), light, viewWidth, viewHeight,
                          s, false);
    }

    juce::AffineTransform toView() const
    {
        return juce::AffineTransform::scale((float) viewWidth / (float) image.getWidth(),
                                            (float) viewHeight / (float) image.getHeight());
    }
};

// A target of `size` device pixels filled with the backdrop, painted through a software context whose device
// origin is `origin` (as a window paints a repaint into an image of its own), clipped to `clip` in device pixels
// (the whole target where empty), with the view placed by `view`.
template <typename Paint>
juce::Image paintTarget(juce::Point<int> size, juce::Point<int> origin, const juce::RectangleList<int>& clip,
                        const juce::AffineTransform& view, Paint&& paint)
{
    juce::Image target(juce::Image::ARGB, size.x, size.y, true, juce::SoftwareImageType());
    target.clear(target.getBounds(), backdrop);
    juce::RectangleList<int> region(target.getBounds());
    if (! clip.isEmpty())
    {
        region = clip;
        region.offsetAll(origin);
        region.clipTo(target.getBounds());
    }
    juce::LowLevelGraphicsSoftwareRenderer context(target, origin, region);
    juce::Graphics g(context);
    g.addTransform(view);
    g.reduceClipRegion(sceneArea);
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    paint(g);
    return target;
}

// Pixels that differ between the two images over `area` of the first (`offset` further into the second).
int differences(const juce::Image& a, juce::Rectangle<int> area, const juce::Image& b, juce::Point<int> offset)
{
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly), db(b, juce::Image::BitmapData::readOnly);
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += *reinterpret_cast<const juce::uint32*>(da.getPixelPointer(x, y))
                     != *reinterpret_cast<const juce::uint32*>(db.getPixelPointer(x + offset.x, y + offset.y));
    return count;
}

// The placements the view takes: zoom on a display scale, off the device grid by a fraction of a pixel.
struct Placement
{
    float density;
    juce::Point<float> offset;
};
const Placement placements[] = { { 0.9f, { 7.0f, 5.0f } },
                                 { 0.9f, { 0.35f, 0.7f } },
                                 { 1.8f, { 7.0f, 5.0f } },
                                 { 1.5f, { 3.3f, 1.1f } },
                                 { 0.75f, { 0.0f, 0.0f } } };

juce::AffineTransform viewOf(const Placement& p)
{
    return juce::AffineTransform::translation(p.offset).scaled(p.density);
}

juce::Point<int> deviceSize(const Placement& p)
{
    return { (int) std::ceil(1290.0f * p.density), (int) std::ceil(560.0f * p.density) };
}
} // namespace

// Painted over the whole area, the resampled image is the very drawing the context makes of the star image,
// for the fast and the plain paths alike: the copy tile by tile from an image made from the lit pixels
// only, and the whole image made pixel by pixel and drawn through the context.
TEST(DeviceStars, WholeAreaIsTheContextsOwnDrawing)
{
    const PathsReset reset;
    for (const auto& placement : placements)
    {
        const Field field(placement.density > 1.4f ? 2.0f : 1.0f);
        const auto size = deviceSize(placement);
        const auto context = paintTarget(size, {}, {}, viewOf(placement), [&](juce::Graphics& g) {
            g.drawImageTransformed(field.image, field.toView());
        });
        for (const bool fast : { true, false })
        {
            scenePaths::setVector(fast ? scenePaths::Vector::avx2 : scenePaths::Vector::plain);
            scenePaths::setClipStars(fast);
            NimbetUI::DeviceStars stars;
            const auto drawn = paintTarget(size, {}, {}, viewOf(placement), [&](juce::Graphics& g) {
                EXPECT_TRUE(stars.draw(g, field.image, field.lit, field.toView(), sceneArea));
            });
            EXPECT_EQ(differences(drawn, drawn.getBounds(), context, {}), 0)
                << "density " << placement.density << (fast ? " fast" : " plain");
        }
        EXPECT_GT(differences(context, context.getBounds(), paintTarget(size, {}, {}, {}, [](juce::Graphics&) {}), {}),
                  500);
    }
}

// Painted through a clip of scattered small rectangles and slivers, also into a window image whose device
// origin moved by whole pixels since the resampled image was made, the stars are the whole drawing's pixels
// inside the clip and the backdrop outside it.
TEST(DeviceStars, AnyClipShowsTheWholeDrawing)
{
    const PathsReset reset;
    juce::RectangleList<int> scattered;
    for (int y = 3; y < 1000; y += 23)
        for (int x = (y / 23) % 5; x < 1200; x += 29)
            scattered.add({ x, y, 7 + x % 11, 5 + y % 9 });
    for (int x = 101; x < 1200; x += 97)
        scattered.add({ x, 0, 1, 1000 });

    for (const auto& placement : placements)
    {
        const Field field(placement.density > 1.4f ? 2.0f : 1.0f);
        const auto size = deviceSize(placement);
        NimbetUI::DeviceStars stars;
        const auto whole = paintTarget(size, {}, {}, viewOf(placement), [&](juce::Graphics& g) {
            stars.draw(g, field.image, field.lit, field.toView(), sceneArea);
        });
        for (const juce::Point<int> origin : { juce::Point<int>(), juce::Point<int>(-40, -30) })
        {
            const auto clipped = paintTarget(size, origin, scattered, viewOf(placement), [&](juce::Graphics& g) {
                stars.draw(g, field.image, field.lit, field.toView(), sceneArea);
            });
            juce::Image inside(juce::Image::ARGB, size.x, size.y, true, juce::SoftwareImageType());
            for (const auto& r : scattered)
                inside.clear(r + origin, juce::Colours::white);
            // Each pixel is the whole drawing's where the clip lets paint through, else the backdrop.
            const juce::Image::BitmapData c(clipped, juce::Image::BitmapData::readOnly),
                w(whole, juce::Image::BitmapData::readOnly), in(inside, juce::Image::BitmapData::readOnly);
            int wrong = 0, shown = 0;
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x)
                {
                    const auto here = c.getPixelColour(x, y).getARGB();
                    const bool open = in.getPixelColour(x, y) == juce::Colours::white;
                    const int wx = x - origin.x, wy = y - origin.y;
                    const auto expected = open && wx >= 0 && wy >= 0 && wx < w.width && wy < w.height
                                              ? w.getPixelColour(wx, wy).getARGB()
                                              : backdrop.getARGB();
                    wrong += here != expected;
                    shown += open && here != backdrop.getARGB();
                }
            EXPECT_EQ(wrong, 0) << "density " << placement.density << " origin " << origin.toString();
            EXPECT_GT(shown, 20) << "density " << placement.density;
        }
    }
}

// Stars drawn anew after a draw that copied the resampled image whole or by tiles (a clip that is not made of
// rectangles): the old stars leave no pixel behind, and the new ones show as a fresh resampling shows them.
TEST(DeviceStars, StarsDrawnAnewLeaveNothingOfTheOldOnes)
{
    const PathsReset reset;
    juce::Path disc;
    disc.addEllipse(60.0f, 50.0f, 1150.0f, 470.0f);
    for (const auto& placement : { placements[0], placements[3] })
    {
        const float s = placement.density > 1.4f ? 2.0f : 1.0f;
        const Field loud(s), quiet(s, false);
        const auto size = deviceSize(placement);
        for (const bool fast : { true, false })
        {
            scenePaths::setVector(fast ? scenePaths::Vector::avx2 : scenePaths::Vector::plain);
            scenePaths::setClipStars(fast);
            const auto draw = [&](NimbetUI::DeviceStars& stars, const Field& field, bool throughDisc) {
                return paintTarget(size, {}, {}, viewOf(placement), [&](juce::Graphics& g) {
                    if (throughDisc)
                        g.reduceClipRegion(disc);
                    EXPECT_TRUE(stars.draw(g, field.image, field.lit, field.toView(), sceneArea));
                });
            };
            NimbetUI::DeviceStars stars;
            const auto first = draw(stars, loud, true);
            stars.forget();
            draw(stars, quiet, false);
            stars.forget();
            const auto again = draw(stars, quiet, true);
            NimbetUI::DeviceStars fresh;
            const auto expected = draw(fresh, quiet, true);
            EXPECT_EQ(differences(again, again.getBounds(), expected, {}), 0)
                << "density " << placement.density << (fast ? " fast" : " plain");
            EXPECT_GT(differences(first, first.getBounds(), expected, {}), 100) << "density " << placement.density;
        }
    }
}
