// The scene view's painting: the cached background, shade and rim, the glow layers, the moons, the floor
// glow, the moon tag and the freeze overlay, in the frame's fixed order.
#include "Hero.h"

#include "HeroAlpha.h"
#include "HeroGlow.h"
#include "HeroNoteRing.h"
#include "HeroStarField.h"
#include "LocalClip.h"

#include "Deck9.h"
#include "Fonts.h"
#include "NimbetColours.h"
#include "PluginProcessor.h"
#include "RadialFill.h"
#include "ScenePaths.h"
#include "SoftwareBlit.h"

#include <cmath>

namespace NimbetUI
{
namespace deck9 = look::deck9;

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;


// Channels run from 0 to 255 and lose their fraction instead of being rounded: 254.9 gives 254.
juce::Colour sceneColour(const NimbetScene::RGB& rgb)
{
    const auto channel = [](float v) { return (juce::uint8) juce::jlimit(0, 255, (int) v); };
    return juce::Colour(channel(rgb.red), channel(rgb.green), channel(rgb.blue));
}

bool canDraw(juce::Graphics& g, const juce::Image& image)
{
    return image.isValid() && image.getWidth() > 0 && image.getHeight() > 0 && ! g.getClipBounds().isEmpty();
}

// An image covering the 408 x 408 scene pixels round the nimbet from (430, 58), at scale s.
juce::Image discImage(float s)
{
    // A scale so small that no whole pixel is left gives a null image, which the callers test for
    // before they draw into it.
    const int size = (int) (408.0f * s);
    return size > 0 ? juce::Image(juce::Image::ARGB, size, size, true) : juce::Image();
}

// A still image over `area`: where its pixels already are the device's, blended straight into them (as the
// context would draw it, several pixels at a time); otherwise through its copy at the device's density.
void drawStill(juce::Graphics& g, DeviceImage& onDevice, const juce::Image& image, juce::Rectangle<float> area)
{
    if (! canDraw(g, image))
        return;
    const float density = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Compares the image with the area in device pixels. At density 2 the nimbet's 408 px make
    // 816, the size of an image made at scale 2, so it can be blended directly. At 1.5 they make
    // 612, and the copy is used instead.
    if (juce::roundToInt(area.getWidth() * density) == image.getWidth()
        && juce::roundToInt(area.getHeight() * density) == image.getHeight())
    {
        const juce::Graphics::ScopedSaveState state(g);
        g.setImageResamplingQuality(juce::Graphics::mediumResamplingQuality);
        // The blit may decline, in which case control falls through to the copy below; the saved
        // state undoes the change of quality either way.
        if (softwareBlit::draw(g, image, juce::AffineTransform::scale(area.getWidth() / (float) image.getWidth(),
                                                                      area.getHeight() / (float) image.getHeight())
                                             .translated(area.getPosition())))
            return;
    }
    onDevice.draw(g, image, area, juce::Graphics::mediumResamplingQuality);
}

void drawDiscImage(juce::Graphics& g, DeviceImage& onDevice, const juce::Image& image)
{
    drawStill(g, onDevice, image, { 430.0f, 58.0f, 408.0f, 408.0f });
}


// A white elliptical glow of half axes rx and ry, turned by `angle` about its centre.
void drawGlow(juce::Graphics& g, juce::Point<float> centre, float rx, float ry, float angle, float alpha)
{
    const juce::Graphics::ScopedSaveState state(g);
    // The order matters: the circle is flattened first, then turned, then moved to its place.
    // Gradient and circle are both given in the flat space with radius rx, so the fade becomes
    // elliptical together with the shape.
    g.addTransform(juce::AffineTransform::scale(1.0f, ry / rx).rotated(angle).translated(centre));
    juce::ColourGradient gradient(withSceneAlpha(juce::Colours::white, alpha), 0.0f, 0.0f,
                                  withSceneAlpha(juce::Colours::white, 0.0f), rx, 0.0f, true);
    gradient.addColour(0.35, withSceneAlpha(juce::Colours::white, 0.55f * alpha));
    gradient.addColour(0.7, withSceneAlpha(juce::Colours::white, 0.15f * alpha));
    g.setGradientFill(gradient);
    g.fillEllipse(-rx, -rx, 2.0f * rx, 2.0f * rx);
}

// The rim's glows: fifteen along the upper left of the nimbet's edge and one small gleam.
template <typename Glow>
void forEachRimGlow(Glow&& glow)
{
    for (int i = 0; i <= 14; ++i)
    {
        const float u = (float) i / 14.0f;
        // The angle runs from -2.75 to -1.7 radians, which is the upper left since y grows
        // downwards.
        const float phi = 1.05f * u - 2.75f;
        const juce::Point<float> point { 634.0f + 164.64f * std::cos(phi), 262.0f + 164.64f * std::sin(phi) };
        // A quarter turn more than the position's angle lays each glow along the edge. The sine
        // makes the row fade in and out: 0 at both ends and the full 0.011 at i = 7.
        glow(point, 29.4f, 16.66f, phi + pi / 2.0f, 0.011f * std::sin(pi * u));
    }
    glow(juce::Point<float> { 536.0f, 148.32f }, 8.0f, 6.5f, -0.7f, 0.16f);
}

// The whole view pixels the rim's glows can touch (each lies within its long half axis of its centre),
// with a clear band of two pixels round them, inside the nimbet's square.
juce::Rectangle<float> rimGlowArea()
{
    juce::Rectangle<float> area;
    forEachRimGlow([&area](juce::Point<float> centre, float rx, float, float, float) {
        // A square on the long half axis holds the ellipse at any angle, so the turn need not be
        // worked out. This relies on rx being the larger of the two, as it is in both calls.
        const auto box = juce::Rectangle<float>(2.0f * rx, 2.0f * rx).withCentre(centre);
        area = area.isEmpty() ? box : area.getUnion(box);
    });
    // Rounding out to whole view pixels keeps the cropped picture on the same pixel grid as the
    // full square at scales 1 and 2.
    return area.expanded(2.0f).getSmallestIntegerContainer().toFloat().getIntersection({ 430.0f, 58.0f, 408.0f, 408.0f });
}
} // namespace

// Caches are made at one of two scales only: a density of 1.25 uses 1 and one of 1.5 uses 2. The
// step to the real density is left to the drawing.
float Hero::displayScale(juce::Graphics& g) const
{
    return g.getInternalContext().getPhysicalPixelScaleFactor() > 1.4f ? 2.0f : 1.0f;
}

// Paints from back to front in an order that carries the depth: background, stars, halo and rear
// moons, shade, body, front layers and moons, then the ring, texts and veil.
void Hero::paint(juce::Graphics& g)
{
    const juce::ScopedNoDenormals noDenormals;
    const float s = displayScale(g);
    const float w = (float) getWidth(), h = (float) getHeight();
    const float w2 = std::max(0.0f, w - 20.0f);
    const float h2 = std::max(0.0f, std::max(0.0f, h - 38.0f) - 10.0f);
    const auto centre = heroGeometry::centre();
    if (onPaintStart)
        onPaintStart();

    // Painting the same frame again, as after part of the window was uncovered, finds the count
    // unchanged and reuses the layers. The count must be stored after this comparison, or no frame
    // would ever seem new.
    freshFrame = frameCount != paintedFrame;
    paintedFrame = frameCount;
    // The frame step already filled the layers and turned the stars of this frame for this scale.
    const bool prepared = preparedFrame == frameCount && preparedScale == s;
    paintScale = s;
    paintDensity = g.getInternalContext().getPhysicalPixelScaleFactor();
    paintBounds = getLocalBounds();

    drawBackground(g, s);
    drawWithin(g, keyHeaderArea(), [&] {
        headerCache.draw(g, keyHeaderArea(), keyHeaderKey(), [this](juce::Graphics& k) { drawKeyHeader(k); });
    });

    // Paired with the restoreState at the end, so no return may be added between the two. The
    // background and the header come before it because they reach outside the clipped scene.
    g.saveState();
    const juce::Rectangle<int> sceneArea(12, 40, juce::roundToInt(std::max(0.0f, w2 - 4.0f)),
                                         juce::roundToInt(std::max(0.0f, h2 - 4.0f)));
    g.reduceClipRegion(sceneArea);

    // Sets the layers up for this scale before anything fills or draws them, also when the frame
    // was prepared ahead.
    setUpLayers(s);
    if (freshFrame && ! prepared)
    {
        fillLayers();
        convertLayers();
    }

    // The stars are told of a new frame under the same condition as the layers, so that a frame
    // prepared in advance does not move them on twice.
    drawStars(g, sceneArea, s, freshFrame && ! prepared);
    glowComposite.draw(g, { &scene.haloLayer, &scene.moonBackLayer });
    // The shade comes after these moons and the halo and so darkens them, while the body and the
    // front moons are drawn over it.
    drawMoons(g, centre, false);
    drawShade(g, s);
    glowComposite.draw(g, { &scene.bodyLayer, &scene.trailLayer, &scene.sparkLayer });
    drawFloorGlow(g);
    drawRim(g, s);
    glowComposite.draw(g, { &scene.frontLayer, &scene.moonFrontLayer });
    drawMoons(g, centre, true);

    // The nimbet's outline, a ring one pixel wide (as drawEllipse makes it), filled once at the device's
    // pixels and copied from there: filled straight through a clip of many rectangles, its whole edge table
    // would be cut by each of them.
    g.setColour(juce::Colour(0x12ffffff));
    static const juce::Path outline = [] {
        const juce::Rectangle<float> ring { 433.0f, 61.0f, 402.0f, 402.0f };
        juce::Path p;
        p.addEllipse(ring.expanded(0.5f));
        p.addEllipse(ring.reduced(0.5f));
        p.setUsingNonZeroWinding(false);
        return p;
    }();
    // Where the kept outline cannot be drawn, the fallback relies on the colour set above.
    if (! outlineOnDevice.draw(g, outline, juce::Colour(0x12ffffff)))
        g.fillPath(outline);

    drawNoteRing(g);
    drawMoonTag(g);
    if (freezeOn)
        drawFreeze(g);

    // The texts change far less often than the scene: the info panel is kept as the pixels it drew. The
    // meters move with every frame of sound, where a kept picture would be made anew each time.
    raiseHolds();
    drawWithin(g, infoArea(), [&] { infoCache.draw(g, infoArea(), infoPanelKey(), [this](juce::Graphics& k) { drawInfo(k); }); });
    drawWithin(g, meterArea(), [&] { drawMeters(g); });
    drawWithin(g, rowArea(), [&] { drawBottomRow(g); });
    drawVeil(g);

    g.restoreState();
}

void Hero::drawBackground(juce::Graphics& g, float s)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float w2 = std::max(0.0f, w - 20.0f);
    const float h2 = std::max(0.0f, std::max(0.0f, h - 38.0f) - 10.0f);
    const int width = juce::roundToInt(w * s), height = juce::roundToInt(h * s);

    // The background is remade when the scale, the width or the opacity changes, and otherwise
    // copied.
    if (! backgroundCache.isValid() || backgroundScale != s || backgroundCache.getWidth() != width
        || backgroundOpaque != isOpaque())
    {
        // An opaque view stands in for the window behind it: its rounded corners show the window's colour.
        backgroundScale = s;
        backgroundOpaque = isOpaque();
        // With no width or height the cache stays null. The building is then skipped, and canDraw
        // below refuses it.
        backgroundCache = width > 0 && height > 0 ? juce::Image(juce::Image::ARGB, width, height, true) : juce::Image();
        if (backgroundCache.isValid())
        {
            juce::Graphics bg(backgroundCache);
            if (backgroundOpaque)
                bg.fillAll(colours::window);
            // From here on the drawing is in view pixels; fillAll above did not need that, as it
            // covers the whole image anyway.
            bg.addTransform(juce::AffineTransform::scale(s));
            bg.setGradientFill(juce::ColourGradient(deck9::panelTop, 0.0f, 0.0f, deck9::panelBottom, 0.0f, h, false));
            bg.fillRoundedRectangle(0.0f, 0.0f, w, h, 6.0f);
            bg.setColour(deck9::edge);
            bg.drawRoundedRectangle(0.5f, 0.5f, std::max(0.0f, w - 1.0f), std::max(0.0f, h - 1.0f), 6.0f, 1.0f);
            deck9::drawSectionName(bg, "NIMBET", { 14.0f, 9.0f, 200.0f, 20.0f }, juce::Justification::centredLeft);
            bg.setGradientFill(juce::ColourGradient(juce::Colour(0xff0d1012), 634.0f, 232.0f, juce::Colour(0xff07080a),
                                                    634.0f + w2 / 2.0f, 262.0f, true));
            bg.fillRoundedRectangle(10.0f, 38.0f, w2, h2, 5.0f);
            bg.setColour(juce::Colour(0xff1a1d23));
            bg.drawRoundedRectangle(10.5f, 38.5f, std::max(0.0f, w2 - 1.0f), std::max(0.0f, h2 - 1.0f), 5.0f, 1.0f);
        }
    }

    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    if (canDraw(g, backgroundCache))
        backgroundOnDevice.draw(g, backgroundCache, { 0.0f, 0.0f, w, h });
    // The quality is not restored but set to medium on purpose for everything paint draws
    // afterwards.
    g.setImageResamplingQuality(juce::Graphics::mediumResamplingQuality);
}

void Hero::setUpLayers(float s)
{
    heroGlow::setUpLayers(scene, s);
}

void Hero::fillLayers()
{
    heroGlow::fillLayers(scene);
}

// Must run after fillLayers, and it covers the same seven layers the three glow composites in
// paint draw. A layer added to a composite has to be added here as well.
void Hero::convertLayers()
{
    for (auto* layer : { &scene.haloLayer, &scene.bodyLayer, &scene.trailLayer, &scene.sparkLayer, &scene.frontLayer,
                         &scene.moonFrontLayer, &scene.moonBackLayer })
        layer->toImage();
}

starField::Canvas Hero::starCanvas()
{
    // The fields are given by position, so this list must follow the order of Canvas's members.
    return { starCache, starsStale, starsValid, litStarPixels, litStarArea, &starsOnDevice };
}

starField::Light Hero::starLight() const
{
    return { massiveAmount, scopeLevel, meterGlow, detailGlow, scene.time, scene.colour };
}

void Hero::drawStars(juce::Graphics& g, juce::Rectangle<int> area, float s, bool newFrame)
{
    starField::draw(g, starCanvas(), stars, starLight(), getWidth(), getHeight(), s, area, newFrame);
}

void Hero::drawNoteRing(juce::Graphics& g)
{
    // Fills noteRing::State by position. The ring indexes the kept shapes up to 47 and the kept
    // names up to 11, so the two arrays must be at least that long.
    noteRing::draw(g, { picture, shownRoot, shownScale, pickMask, chordsOn, ringGlow, noteGlow, noteFlash, ringShapes.data(), ringNames.data() });
}

// Called twice in a paint, once for the moons behind the body and once for those before it. The
// same depth test decides both times, so a moon is drawn in one pass and skipped in the other.
void Hero::drawMoons(juce::Graphics& g, juce::Point<float>, bool front)
{
    const auto base = sceneColour(scene.colour);
    // Indexed by moon, each tint mixes the scene's colour with the moon's own to a different
    // degree, so the moons follow the scene but can still be told apart.
    const juce::Colour tints[] = { base.interpolatedWith(colours::moon, 0.3f),
                                   base.interpolatedWith(colours::shimmer, 0.55f),
                                   base.interpolatedWith(colours::deep, 0.6f),
                                   base.interpolatedWith(colours::ghost, 0.7f) };
    for (int moon = 0; moon < 4; ++moon)
    {
        const auto m = placement(moon);
        const bool inFront = m.depth >= 0.0f; // a depth that is not a number counts as behind
        if (inFront != front)
            continue;
        // The same radius as the halo's in drawSoftMoon. If that one grows, this must too, or the
        // box would cut the halo off.
        const float r = 2.6f * m.size;
        // Sizes and places that are not finite are dropped here, before they would be turned into
        // whole pixels for the box.
        if (! (r > 0.0f && std::isfinite(r) && m.position.isFinite()))
            continue;
        drawWithin(g, juce::Rectangle<float>(2.0f * r, 2.0f * r).withCentre(m.position).getSmallestIntegerContainer().expanded(2),
                   [&] { drawSoftMoon(g, m.position, m.size, m.alpha, m.depth01, tints[moon]); });
    }
}

// Builds a moon from three gradients: a halo that is brightest near the moon's edge, a soft body,
// and a small highlight at the upper left.
void Hero::drawSoftMoon(juce::Graphics& g, juce::Point<float> c, float size, float alpha, float depth,
                        juce::Colour colour)
{
    // The negated test also rejects an alpha that is not a number.
    if (! (alpha >= 0.005f))
        return;

    // Depth scales the light from 0.55 at the back to 1 at the front, and the massive setting
    // raises it up to 1.8 times. A front moon with alpha 1 and no massive comes to 1.1, which the
    // small factors below bring down again.
    const float a = alpha * 1.1f * (0.45f * depth + 0.55f) * (1.0f + 0.8f * massive * massive);
    const float r = 2.6f * size;
    if (! (r > 0.0f))
        return;
    const auto light = colour.interpolatedWith(juce::Colours::white, 0.18f);

    juce::ColourGradient halo(withSceneAlpha(colour, a * 0.1f), c, withSceneAlpha(colour, 0.0f), { c.x + r, c.y }, true);
    // Stops are fractions of the halo's radius, here written as multiples of the moon's size. With
    // r = 2.6 * size, 0.5 becomes about 0.19 and 2.0 about 0.77, so they rise in order and stay
    // below 1 for any size.
    halo.addColour(0.5f * size / r, withSceneAlpha(colour, a * 0.12f));
    halo.addColour(0.78f * size / r, withSceneAlpha(light, a * 0.2f));
    halo.addColour(0.95f * size / r, withSceneAlpha(light, a * 0.24f));
    halo.addColour(1.15f * size / r, withSceneAlpha(colour, a * 0.12f));
    halo.addColour(1.5f * size / r, withSceneAlpha(colour, a * 0.05f));
    halo.addColour(2.0f * size / r, withSceneAlpha(colour, a * 0.015f));
    g.setGradientFill(halo);
    radialFill::fillEllipse(g, { c.x - r, c.y - r, 2.0f * r, 2.0f * r });

    const auto body = colour.interpolatedWith(juce::Colours::white, 0.3f);
    g.setGradientFill(juce::ColourGradient(withSceneAlpha(body, a * 0.18f), c, withSceneAlpha(colour, 0.0f),
                                           { c.x + 0.6f * size, c.y }, true));
    radialFill::fillEllipse(g, { c.x - 0.6f * size, c.y - 0.6f * size, 1.2f * size, 1.2f * size });

    const juce::Point<float> hl { c.x - 0.4f * size, c.y - 0.45f * size };
    g.setGradientFill(juce::ColourGradient(withSceneAlpha(juce::Colours::white, a * 0.09f), hl,
                                           withSceneAlpha(juce::Colours::white, 0.0f), { hl.x + 0.26f * size, hl.y }, true));
    radialFill::fillEllipse(g, { hl.x - 0.26f * size, hl.y - 0.26f * size, 0.52f * size, 0.52f * size });
}

void Hero::drawShade(juce::Graphics& g, float s)
{
    // The shade depends on the scale alone, so it is painted once and copied after that.
    if (! shadeCache.isValid() || shadeScale != s)
    {
        shadeScale = s;
        shadeCache = discImage(s);
        if (shadeCache.isValid())
        {
            juce::Graphics sg(shadeCache);
            // Moving first and scaling afterwards puts the scene's point (430, 58) at the image's
            // corner, so the drawing below can use scene coordinates.
            sg.addTransform(juce::AffineTransform::translation(-430.0f, -58.0f).scaled(s));
            // The gradient's radius is 203.84, exactly half the width of the ellipse filled with
            // it. The shade is darkest at 0.6 of the way out and clear at the edge.
            juce::ColourGradient gradient(juce::Colour(0x3d070a14), 634.0f, 262.0f, juce::Colour(0x00070a14), 837.84f,
                                          262.0f, true);
            gradient.addColour(0.6, juce::Colour(0x4c070a14));
            gradient.addColour(0.85, juce::Colour(0x33070a14));
            sg.setGradientFill(gradient);
            sg.fillEllipse(430.16f, 58.16f, 407.68f, 407.68f);
        }
    }
    drawDiscImage(g, shadeOnDevice, shadeCache);
}

void Hero::drawFloorGlow(juce::Graphics& g)
{
    drawWithin(g, heroGeometry::floorGlowArea(), [&] { drawFloorGlowHere(g); });
}

// The alpha rises from 0.06 to 0.22 as the scene's glow goes from 0 to 1, so the floor is never
// quite dark.
juce::Colour Hero::floorGlowColour() const { return withSceneAlpha(sceneColour(scene.colour), 0.16f * scene.glow + 0.06f); }

void Hero::drawFloorGlowHere(juce::Graphics& g)
{
    const auto f = floorGlowColour();
    const juce::Graphics::ScopedSaveState state(g);
    // Flattens y to 0.42 about the line y = 407.04, which stays put: 0.42 * 407.04 + 236.08 =
    // 407.04. The circle of 196 px below thus becomes an ellipse about 82 px high, with its
    // gradient flattened alike.
    g.addTransform(juce::AffineTransform(1.0f, 0.0f, 0.0f, 0.0f, 0.42f, 236.08f));
    g.setGradientFill(juce::ColourGradient(f, 634.0f, 407.04f, f.withAlpha((juce::uint8) 0), 732.0f, 407.04f, true));
    radialFill::fillEllipse(g, { 536.0f, 309.04f, 196.0f, 196.0f }, &floorGlowTable);
}

void Hero::drawRim(juce::Graphics& g, float s)
{
    // Outside the glows the rim's picture is clear, so by default only the part round them is kept and drawn:
    // its pixels sit on the same grid as in the whole square, so it lands where the square would put them.
    const juce::Rectangle<float> area = scenePaths::cropStills() ? rimGlowArea() : juce::Rectangle<float>(430.0f, 58.0f, 408.0f, 408.0f);
    const int width = (int) (area.getWidth() * s), height = (int) (area.getHeight() * s);
    // The size is tested besides the scale because the area changes when the cropping is switched
    // on or off.
    if (! rimCache.isValid() || rimScale != s || rimCache.getWidth() != width || rimCache.getHeight() != height)
    {
        rimScale = s;
        rimCache = width > 0 && height > 0 ? juce::Image(juce::Image::ARGB, width, height, true) : juce::Image();
        if (rimCache.isValid())
        {
            juce::Graphics rg(rimCache);
            rg.addTransform(juce::AffineTransform::translation(-area.getX(), -area.getY()).scaled(s));
            forEachRimGlow([&rg](juce::Point<float> centre, float rx, float ry, float angle, float alpha) {
                drawGlow(rg, centre, rx, ry, angle, alpha);
            });
        }
    }
    drawStill(g, rimOnDevice, rimCache, area);
}

void Hero::drawMoonTag(juce::Graphics& g)
{
    // A pressed moon wins over a hovered one, so the tag stays with the moon being dragged even
    // when the pointer crosses another.
    const int moon = pressedMoon >= 0 ? pressedMoon : hoverMoon;
    if (moon < 0 || moon > 3)
        return;
    const auto m = placement(moon);
    if (m.hidden())
        return;

    const auto deepLight = [](juce::Colour c) {
        // Brings each channel closer to 255 by dividing its distance by 1.4: 115 is 140 away and
        // becomes 155, and 255 stays as it is.
        const auto lift = [](juce::uint8 v) { return (juce::uint8) (255.0f - (255.0f - (float) v) / 1.4f); };
        return juce::Colour(lift(c.getRed()), lift(c.getGreen()), lift(c.getBlue()), c.getAlpha());
    };
    const juce::Colour tagColours[] = { colours::moon, colours::shimmer, deepLight(colours::deep), colours::ghost };
    const auto colour = tagColours[moon];
    const auto p = m.position;

    const float r = 1.25f * m.size + 3.0f;
    juce::ColourGradient ring(withSceneAlpha(colour, 0.0f), p, withSceneAlpha(colour, 0.0f), { p.x + r + 10.0f, p.y }, true);
    // The ring is clear up to r - 6, strongest at r and clear again at r + 10. A moon of size 20
    // has r = 28, with stops at 22/38 and 28/38. For a very small moon r - 6 is negative, and the
    // limit holds that stop at 0.
    ring.addColour(juce::jlimit(0.0, 1.0, (double) ((r - 6.0f) / (r + 10.0f))), withSceneAlpha(colour, 0.0f));
    ring.addColour(juce::jlimit(0.0, 1.0, (double) (r / (r + 10.0f))), colour.withAlpha((juce::uint8) 0x21));
    g.setGradientFill(ring);
    radialFill::fillEllipse(g, { p.x - (r + 10.0f), p.y - (r + 10.0f), 2.0f * (r + 10.0f), 2.0f * (r + 10.0f) });

    const juce::String name = moonNames[moon];
    const auto* amount = processor.parameters.getParameter(moonParameter(moon));
    // Without the parameter the value is empty and the tag shows the name alone.
    const juce::String value = amount != nullptr ? amount->getCurrentValueAsText() : juce::String();
    const auto nameFont = tulo::fonts::sans(9.5f, tulo::fonts::semiBold).withExtraKerningFactor(0.18f);
    const auto valueFont = tulo::fonts::mono(10.0f, false);
    // The 30 px are 11 of padding at each end and 8 between name and value, which share one text
    // area and are set to its opposite sides.
    const float width = nameFont.getStringWidthFloat(name) + valueFont.getStringWidthFloat(value) + 30.0f;

    const float w = (float) getWidth();
    // The tag stands to the right of the moon if it ends well short of the view's edge, otherwise
    // mirrored on the left. With a view of 1000 px, r = 28 and a tag of 100 px, it changes sides
    // at p.x = 790.
    const float centreX = w - 70.0f > p.x + r + 12.0f + width ? p.x + r + 10.0f + width / 2.0f
                                                              : p.x - r - 10.0f - width / 2.0f;
    const juce::Rectangle<float> tag { centreX - width / 2.0f, p.y - 11.0f, width, 22.0f };

    g.setColour(juce::Colour(0xc707090e));
    g.fillRoundedRectangle(tag, 11.0f);
    g.setColour(colour.withAlpha((juce::uint8) 0x59));
    g.drawRoundedRectangle(tag.getX() + 0.5f, tag.getY() + 0.5f, std::max(0.0f, width - 1.0f), 21.0f, 11.0f, 1.0f);

    const juce::Rectangle<float> textArea { tag.getX() + 11.0f, p.y - 11.0f, std::max(0.0f, width - 22.0f), 22.0f };
    g.setColour(colour);
    g.setFont(nameFont);
    g.drawText(name, textArea, juce::Justification::centredLeft, false);
    g.setColour(colours::text);
    g.setFont(valueFont);
    g.drawText(value, textArea, juce::Justification::centredRight, false);
}

// Draws a wave spreading from the point where the freeze began, an icy rim that fades in, and
// sparks that light up as the wave passes them.
void Hero::drawFreeze(juce::Graphics& g)
{
    const float p = juce::jlimit(0.0f, 1.0f, freezeAge / 1.1f);
    // The wave starts fast and slows down: at p = 0.5 the remainder is about 0.22, so it has
    // already gone some 322 of its 412 px. That full reach exceeds the disc's width of 392, so it
    // covers the disc from any origin inside it.
    const float e = std::pow(1.0f - p, 2.2f);
    const float wave = (1.0f - e) * 412.0f;

    const juce::Graphics::ScopedSaveState state(g);
    juce::Path disc;
    disc.addEllipse(438.0f, 66.0f, 392.0f, 392.0f);
    // Keeps the wave inside the nimbet, as its circle soon grows past the edge.
    g.reduceClipRegion(disc);

    if (p < 1.0f)
    {
        // At the very start the wave is 0, and a gradient needs two different points, so its
        // radius is kept at 1 or more.
        const float radius = std::max(wave, 1.0f);
        juce::ColourGradient front(juce::Colour(0x00b4dcff), freezeOrigin, juce::Colour(0x00b4dcff),
                                   { freezeOrigin.x + radius, freezeOrigin.y }, true);
        front.addColour(0.45, juce::Colour(0x0db4dcff));
        front.addColour(0.78, withSceneAlpha(juce::Colour(0xffcdeaff), 0.18f * (1.0f - p)));
        g.setGradientFill(front);
        radialFill::fillEllipse(g, { freezeOrigin.x - wave, freezeOrigin.y - wave, 2.0f * wave, 2.0f * wave });
    }

    // Eases the rim in without a jerk at either end: a p of 0.25 gives about 0.16, and 0.5 gives
    // 0.5.
    const float opacity = p * p * (3.0f - 2.0f * p);
    juce::ColourGradient rim(juce::Colour(0x00a0d2ff), 634.0f, 262.0f, juce::Colour(0x00a0d2ff), 830.0f, 262.0f, true);
    rim.addColour(0.75, juce::Colour(0x00a0d2ff));
    rim.addColour(0.96, juce::Colour(0x26b4dcff));
    g.setGradientFill(rim);
    // Has to follow setGradientFill, as setting a fill replaces the opacity with it.
    g.setOpacity(opacity);
    // The gradient is clear inside three quarters of the radius, so only the ring outside it is filled.
    juce::Path ring;
    ring.addEllipse(438.0f, 66.0f, 392.0f, 392.0f);
    // The hole's radius of 147 is 0.75 of 196, the gradient's first stop. If one changes, the
    // other must follow, or part of the rim would be lost.
    ring.addEllipse(634.0f - 147.0f, 262.0f - 147.0f, 294.0f, 294.0f);
    ring.setUsingNonZeroWinding(false);
    g.fillPath(ring);

    // Setting a colour drops the opacity, so the sparks carry it in their own alpha.
    for (int i = 0; i < 46; ++i)
    {
        // Depends on the index alone, so a spark keeps its place from frame to frame. It spreads
        // them between 0.88 and 0.98 of the radius, just inside the rim.
        const float a = std::sin(7.1f * (float) i);
        // The sparks have five speeds from 1 to 2.2 and start at different phases, so they do not
        // twinkle in step. The negative half of the sine is cut off below, which leaves each one
        // dark half the time.
        const float b = std::sin((float) i + (1.0f + 0.3f * (float) (i % 5)) * scene.time);
        const float rho = (0.05f * a + 0.93f) * 196.0f;
        const float angle = 2.39996f * (float) i;
        const juce::Point<float> spark { 634.0f + rho * std::cos(angle), 262.0f + rho * std::sin(angle) };
        const float twinkle = std::max(b, 0.0f);
        // A spark stays dark until the wave reaches it and comes up over the next 40 px: with the
        // wave 20 px past it, it is at half strength.
        const float reveal = juce::jlimit(0.0f, 1.0f, (wave - spark.getDistanceFrom(freezeOrigin)) / 40.0f);
        g.setColour(withSceneAlpha(juce::Colour(0xffdcf0ff), 0.6f * twinkle * twinkle * reveal * opacity));
        g.fillEllipse(spark.x - 1.1f, spark.y - 1.1f, 2.2f, 2.2f);
    }
}
} // namespace NimbetUI
