// The scene view's frame repaints only what changed: a window painted only where each frame asks shows
// what a whole repaint shows, and a glow layer reports the cells its drawn pixels changed.
#include "Hero.h"
#include "HeroNoteRing.h"
#include "LayerChange.h"
#include "PluginProcessor.h"
#include "SceneTestSupport.h"
#include "ScenePaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <random>
#include <tuple>

namespace
{
// How many pixels differ by more than `tolerance` in some channel, the largest difference, and where they lie.
std::tuple<int, int, juce::Rectangle<int>> difference(const juce::Image& a, const juce::Image& b, int tolerance)
{
    juce::Rectangle<int> where;
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly), db(b, juce::Image::BitmapData::readOnly);
    int count = 0, largest = 0;
    for (int y = 0; y < da.height; ++y)
    {
        const auto* pa = reinterpret_cast<const juce::uint32*>(da.getLinePointer(y));
        const auto* pb = reinterpret_cast<const juce::uint32*>(db.getLinePointer(y));
        for (int x = 0; x < da.width; ++x)
        {
            int worst = 0;
            for (int shift = 0; shift < 32; shift += 8)
                worst = std::max(worst, std::abs((int) ((pa[x] >> shift) & 0xffu) - (int) ((pb[x] >> shift) & 0xffu)));
            largest = std::max(largest, worst);
            if (worst > tolerance)
            {
                ++count;
                where = where.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : where.getUnion({ x, y, 1, 1 });
            }
        }
    }
    return { count, largest, where };
}

void setParameter(NimbetProcessor& processor, const char* id, float plain)
{
    if (auto* p = processor.parameters.getParameter(id))
        p->setValueNotifyingHost(p->convertTo0to1(plain));
}
// A model of what the view shows of a glow layer: after each frame every view pixel a repaint reaches (a
// reported box or an area repainted anyway) takes what the composite draws there, the layer's image inside
// the last conversion's box and two pixels round it; `wrong` counts the layer pixels it shows wrong.
struct LayerViewModel
{
    static constexpr int viewWidth = 1268, viewHeight = 540;

    explicit LayerViewModel(const NimbetUI::GlowLayer& l)
        : layer(l), view((size_t) l.width * (size_t) l.height, 0u), reached((size_t) viewWidth * (size_t) viewHeight)
    {
    }

    // One frame: the tracker's report, which with the areas repainted anyway updates the model.
    std::vector<juce::Rectangle<int>> frame(NimbetUI::LayerChange& change, const std::vector<juce::Rectangle<int>>& anyway)
    {
        std::vector<juce::Rectangle<int>> boxes;
        change.track(layer, boxes, anyway);
        auto repainted = boxes;
        repainted.insert(repainted.end(), anyway.begin(), anyway.end());
        wrong = wrongAfter(repainted);
        return boxes;
    }

    int wrongAfter(const std::vector<juce::Rectangle<int>>& repainted)
    {
        std::fill(reached.begin(), reached.end(), 0);
        for (const auto& r : repainted)
        {
            const auto inside = r.getIntersection({ 0, 0, viewWidth, viewHeight });
            for (int y = inside.getY(); y < inside.getBottom(); ++y)
                std::fill_n(reached.begin() + (std::ptrdiff_t) (y * viewWidth + inside.getX()), inside.getWidth(), 1);
        }
        const auto& box = layer.lastDirty;
        const juce::Image::BitmapData pixels(layer.image, juce::Image::BitmapData::readOnly);
        int count = 0;
        for (int y = 0; y < layer.height; ++y)
            for (int x = 0; x < layer.width; ++x)
            {
                const bool drawnHere = ! box.isEmpty() && x >= box.minX - 2 && x <= box.maxX + 2 && y >= box.minY - 2
                                       && y <= box.maxY + 2;
                const auto drawn = drawnHere ? *reinterpret_cast<const juce::uint32*>(pixels.getPixelPointer(x, y)) : 0u;
                const int vx = (int) std::floor(((float) x + 0.5f) / layer.scale + layer.area.getX() + NimbetUI::heroGeometry::centreX);
                const int vy = (int) std::floor(((float) y + 0.5f) / layer.scale + layer.area.getY() + NimbetUI::heroGeometry::centreY);
                auto& shown = view[(size_t) y * (size_t) layer.width + (size_t) x];
                if (vx >= 0 && vx < viewWidth && vy >= 0 && vy < viewHeight && reached[(size_t) (vy * viewWidth + vx)])
                    shown = drawn;
                count += shown != drawn;
            }
        return count;
    }

    const NimbetUI::GlowLayer& layer;
    std::vector<juce::uint32> view;
    std::vector<char> reached;
    int wrong = 0; // after the last frame
};
// The window's repaint of a frame: the asked view pixels as the whole device pixels round them, cleared first
// as the window's repaint does (so the view's part-covered edge pixels are blended once), then painted.
void paintAsTheWindowDoes(NimbetUI::Hero& hero, juce::Image& window, const juce::AffineTransform& t)
{
    juce::RectangleList<int> device;
    for (const auto& r : hero.frameArea)
        device.add(r.toFloat().transformedBy(t).getSmallestIntegerContainer());
    for (const auto& r : device)
        window.clear(r);
    juce::Graphics g(window);
    g.reduceClipRegion(device);
    g.addTransform(t);
    g.reduceClipRegion(hero.getLocalBounds());
    hero.paint(g);
}
} // namespace

// Frames of silence, a loud note with every moon busy, a switch and the tail changing, then silence again:
// at zoom 0.9 and 1.8 (0.9 on a display of scale 2), a window that repaints only the device pixels round
// what each frame asked for keeps the picture a whole repaint of the same frame draws.
TEST(HeroRepaint, TheWindowPaintedWhereFramesAskMatchesAWholeRepaint)
{
    for (const float density : { 0.9f, 1.8f })
    {
        NimbetProcessor processor;
        NimbetUI::Hero hero { processor };
        hero.setSize(1268, 540);
        const auto t = juce::AffineTransform::translation(7.0f, 5.0f).scaled(density);
        juce::Image window(juce::Image::ARGB, juce::roundToInt(1290.0f * density), juce::roundToInt(560.0f * density),
                           true, juce::SoftwareImageType());

        for (int frame = 0; frame < 90; ++frame)
        {
            const float dt = scenetest::frame;
            auto input = frame >= 20 && frame < 50 ? scenetest::note(2, 0.9f) : scenetest::silence();
            if (frame >= 20 && frame < 50)
                scenetest::allMoonsBusy(input);
            if (frame == 35)
                setParameter(processor, "echoOn", 0.0f);
            if (frame == 40)
                setParameter(processor, "bloom", 0.9f);
            hero.picture = input.picture;
            hero.inputPeak = hero.outputPeak = input.picture.inputLevel;
            hero.advance(dt);
            hero.scene.update(input, dt);
            hero.finishFrame(dt);

            paintAsTheWindowDoes(hero, window, t);
            juce::Image whole(juce::Image::ARGB, window.getWidth(), window.getHeight(), true, juce::SoftwareImageType());
            {
                juce::Graphics g(whole);
                g.addTransform(t);
                g.reduceClipRegion(hero.getLocalBounds());
                hero.paint(g);
            }
            const auto [count, largest, where] = difference(window, whole, 3);
            ASSERT_EQ(count, 0) << "density " << density << " frame " << frame << ", largest " << largest << " in "
                                << where.toString();
        }
    }
}

// The meters alone moving, their bars jumping up and down and creeping, appearing and going, and their peak
// holds following: a window that repaints only what each frame asked for shows the meters a whole repaint
// draws, at zoom 0.9 and 1.8.
TEST(HeroRepaint, TheMetersRepaintWhereTheirBarsAndHoldsMoved)
{
    // IN and OUT peaks per frame: jumps both ways, small steps, silence (no bar) and back.
    const std::pair<float, float> peaks[] = { { 0.5f, 0.2f },   { 0.02f, 0.9f },  { 0.9f, 0.02f }, { 0.89f, 0.021f },
                                              { 0.3f, 0.3f },   { 0.0f, 0.0f },   { 0.0f, 0.6f },  { 0.7f, 0.0f },
                                              { 0.71f, 0.58f }, { 0.05f, 0.05f }, { 1.0f, 1.0f },  { 0.4f, 0.99f } };
    for (const float density : { 0.9f, 1.8f })
    {
        NimbetProcessor processor;
        NimbetUI::Hero hero { processor };
        hero.setSize(1268, 540);
        const auto t = juce::AffineTransform::translation(7.0f, 5.0f).scaled(density);
        juce::Image window(juce::Image::ARGB, juce::roundToInt(1290.0f * density), juce::roundToInt(560.0f * density),
                           true, juce::SoftwareImageType());
        for (int frame = 0; frame < 3 * (int) std::size(peaks); ++frame)
        {
            const float dt = scenetest::frame;
            auto input = scenetest::silence();
            hero.picture = input.picture;
            // The first frames settle the scene; then each frame shows the next pair of peaks.
            const auto [in, out] = peaks[(size_t) frame % std::size(peaks)];
            hero.inputPeak = in;
            hero.outputPeak = out;
            hero.advance(dt);
            hero.scene.update(input, dt);
            hero.finishFrame(dt);
            paintAsTheWindowDoes(hero, window, t);
            juce::Image whole(juce::Image::ARGB, window.getWidth(), window.getHeight(), true, juce::SoftwareImageType());
            {
                juce::Graphics g(whole);
                g.addTransform(t);
                g.reduceClipRegion(hero.getLocalBounds());
                hero.paint(g);
            }
            const auto [count, largest, where] = difference(window, whole, 3);
            ASSERT_EQ(count, 0) << "density " << density << " frame " << frame << ", largest " << largest << " in "
                                << where.toString();
        }
    }
}

// A half-scale layer round the nimbet with its change tracker, and the view pixels a test dot lights.
class LayerChangeTest : public ::testing::Test
{
protected:
    void SetUp() override { layer.setUp({ -200.0f, -100.0f, 400.0f, 200.0f }, 0.5f, NimbetUI::GlowLayer::none); }

    // What the tracker reported, as one list.
    juce::RectangleList<int> covered() const
    {
        juce::RectangleList<int> list;
        for (const auto& b : boxes)
            list.add(b);
        return list;
    }

    NimbetUI::GlowLayer layer;
    NimbetUI::LayerChange change;
    std::vector<juce::Rectangle<int>> boxes;
    // The dot at (60, 20) from the nimbet's centre, 10 units round: view pixels 684..704 and 272..292.
    const juce::Rectangle<int> dot { 684, 272, 20, 20 };
};

// A layer's drawn pixels are compared cell by cell: a new dot reports its cells, an unchanged frame nothing,
// and a dot gone dark the cells it lit; each report holds the view pixels round the dot.
TEST_F(LayerChangeTest, ReportsTheCellsWhoseDrawnPixelsChanged)
{
    change.track(layer, boxes);
    EXPECT_TRUE(boxes.empty());

    layer.stamp(60.0f, 20.0f, 10.0f, { 255.0f, 200.0f, 100.0f }, 1.0f);
    layer.toImage();
    change.track(layer, boxes);
    EXPECT_TRUE(covered().containsRectangle(dot)) << covered().getBounds().toString();
    EXPECT_LT(covered().getBounds().getWidth(), 120);

    // The same light again: the conversion rewrites the same pixels with the same values.
    boxes.clear();
    layer.stamp(60.0f, 20.0f, 10.0f, { 255.0f, 200.0f, 100.0f }, 1.0f);
    layer.toImage();
    change.track(layer, boxes);
    EXPECT_TRUE(boxes.empty()) << covered().getBounds().toString();

    // Nothing stamped: the dot goes dark and its cells are reported.
    boxes.clear();
    layer.toImage();
    change.track(layer, boxes);
    EXPECT_TRUE(covered().containsRectangle(dot)) << covered().getBounds().toString();

    boxes.clear();
    layer.toImage();
    change.track(layer, boxes);
    EXPECT_TRUE(boxes.empty());
}

// Cells inside an area the frame repaints anyway are not compared; once outside it they are reported, even
// where the layer went back to what was compared last, since the view shows what the repaint drew.
TEST_F(LayerChangeTest, ReportsCellsLeftUncomparedOnceTheyAreNotRepaintedAnyway)
{
    const std::vector<juce::Rectangle<int>> repainted { dot.expanded(40) };
    const auto frame = [&](float brightness, const std::vector<juce::Rectangle<int>>& anyway) {
        boxes.clear();
        layer.stamp(60.0f, 20.0f, 10.0f, { 255.0f * brightness, 200.0f * brightness, 100.0f * brightness }, 1.0f);
        layer.toImage();
        change.track(layer, boxes, anyway);
    };

    frame(1.0f, {});
    EXPECT_TRUE(covered().containsRectangle(dot)) << covered().getBounds().toString();
    frame(1.0f, {});
    EXPECT_TRUE(boxes.empty());

    // Brighter while its area is repainted anyway: nothing more to report.
    frame(1.5f, repainted);
    EXPECT_TRUE(boxes.empty()) << covered().getBounds().toString();
    // Back to the light last compared, the area no longer repainted: the view shows the brighter dot.
    frame(1.0f, {});
    EXPECT_TRUE(covered().containsRectangle(dot)) << covered().getBounds().toString();
    frame(1.0f, {});
    EXPECT_TRUE(boxes.empty());

    // A repainted area too small to hold a cell's reach leaves the comparison as it was.
    frame(1.5f, { dot.withSize(4, 4) });
    EXPECT_TRUE(covered().containsRectangle(dot)) << covered().getBounds().toString();
}

// A light that mostly changes every frame, then holds, then goes dark, with parts of the view repainted
// anyway now and then: a model of the view, each pixel taking the layer's drawn pixel wherever a report or
// an area repainted anyway reaches it, always shows what is drawn; and the reports stop once the light holds
// (but for the frame after one that repainted a part anyway).
TEST(HeroRepaint, LayerChangeKeepsTheViewRightWhileMostOfTheLayerChanges)
{
    NimbetUI::GlowLayer layer;
    layer.setUp({ -200.0f, -100.0f, 400.0f, 200.0f }, 1.0f, NimbetUI::GlowLayer::none);
    NimbetUI::LayerChange change;
    LayerViewModel model(layer);
    const std::vector<juce::Rectangle<int>> anyway { { 600, 250, 60, 50 } };
    for (int frame = 0; frame < 45; ++frame)
    {
        if (frame < 30)
        {
            const float b = frame < 15 ? 0.4f + 0.04f * (float) frame : 1.0f;
            for (float x = -80.0f; x <= 80.0f; x += 20.0f)
                for (float y = -40.0f; y <= 40.0f; y += 20.0f)
                    layer.stamp(x, y, 30.0f, { 90.0f * b, 70.0f * b, 40.0f * b }, 1.0f);
            if (frame < 15)
                layer.stamp(-120.0f + 12.0f * (float) frame, 40.0f, 12.0f, { 200.0f, 255.0f, 255.0f }, 1.0f);
        }
        layer.toImage();
        const bool repaintedAnyway = frame % 5 == 3;
        const auto boxes = model.frame(change, repaintedAnyway ? anyway : std::vector<juce::Rectangle<int>> {});
        EXPECT_EQ(model.wrong, 0) << "frame " << frame;
        if ((frame >= 25 && frame < 28) || frame >= 40)
        {
            EXPECT_TRUE(boxes.empty()) << "frame " << frame;
        }
    }
}

// The row comparison's fast path reports the same boxes as the plain loop, frame by frame, while dots move,
// grow, leave and come back: lit boxes that start and end inside a cell, shrink from either side over the
// same rows, grow, reach the layer's last part-cells and go dark, with parts of the view repainted anyway.
// The same two trackers follow the layer through scales and areas that put the cells' view edges between
// pixels and leave part-cells at the layer's far sides, so the view edges they keep are made afresh for each.
TEST(HeroRepaint, LayerChangeFastPathMatchesThePlainLoop)
{
    namespace scenePaths = NimbetUI::scenePaths;
    const auto initial = scenePaths::vector();
    struct Frame
    {
        std::vector<juce::Point<float>> dots;
        float radius;
        std::vector<juce::Rectangle<int>> covered = {};
    };
    const Frame frames[] = {
        { {}, 4.0f },
        { { { 13.0f, -7.0f } }, 6.0f },
        { { { 13.0f, -7.0f } }, 6.0f, { { 600, 250, 90, 40 } } },
        { { { 15.5f, -6.0f } }, 6.0f, { { 600, 250, 90, 40 }, { 500, 300, 30, 200 } } },
        { { { 15.5f, -6.0f }, { -90.0f, 40.0f } }, 9.0f },
        { { { -90.0f, 40.0f } }, 9.0f, { { 0, 0, 580, 600 } } },
        { { { -91.0f, 40.5f }, { 150.0f, -80.0f } }, 3.0f },
        { { { 150.0f, -80.0f } }, 3.0f },
        { {}, 3.0f },
        { { { 0.0f, 0.0f } }, 40.0f, { { 610, 250, 17, 60 } } },
        { { { 1.0f, 0.0f } }, 39.0f },
        { { { -90.0f, 40.0f }, { 60.0f, 42.0f } }, 9.0f },
        { { { -90.0f, 40.0f } }, 9.0f },
        { { { -90.0f, 40.0f }, { 60.0f, 42.0f } }, 9.0f },
        { { { 60.0f, 42.0f } }, 9.0f },
        { { { 170.0f, 80.0f } }, 40.0f },
        { { { 171.0f, 81.0f } }, 40.0f, { { 760, 300, 200, 150 } } },
        { { { 168.0f, 79.0f } }, 40.0f },
        { {}, 1.0f },
        { {}, 1.0f },
    };
    struct Geometry
    {
        float scale;
        juce::Rectangle<float> area;
    };
    const Geometry geometries[] = { { 0.5f, { -200.0f, -100.0f, 400.0f, 200.0f } },
                                    { 1.0f, { -200.0f, -100.0f, 400.0f, 200.0f } },
                                    { 2.0f, { -200.0f, -100.0f, 400.0f, 200.0f } },
                                    { 0.7f, { -201.3f, -99.6f, 397.1f, 203.3f } },
                                    { 1.3f, { -150.37f, -88.9f, 303.1f, 175.3f } },
                                    { 1.3f, { -150.0f, -88.55f, 303.1f, 175.3f } } };
    NimbetUI::GlowLayer layer;
    NimbetUI::LayerChange plain, fast;
    for (const auto& [scale, area] : geometries)
    {
        layer.setUp(area, scale, NimbetUI::GlowLayer::none);
        for (size_t f = 0; f < std::size(frames); ++f)
        {
            for (const auto& p : frames[f].dots)
                layer.stamp(p.x, p.y, frames[f].radius, { 255.0f, 180.0f, 90.0f }, 0.8f);
            layer.toImage();
            std::vector<juce::Rectangle<int>> plainBoxes, fastBoxes;
            scenePaths::setVector(scenePaths::Vector::plain);
            plain.track(layer, plainBoxes, frames[f].covered);
            scenePaths::setVector(scenePaths::Vector::avx2);
            fast.track(layer, fastBoxes, frames[f].covered);
            EXPECT_EQ(fastBoxes, plainBoxes) << "scale " << scale << " area " << area.toString() << " frame " << f;
            if (f == 1 || f == 9 || f == 15)
            {
                EXPECT_FALSE(fastBoxes.empty()) << "scale " << scale << " frame " << f;
            }
        }
    }
    scenePaths::setVector(initial);
}

// The conversion notes the cells where it wrote a different value: on every path (plain, four and eight
// pixels at a time), for a plain layer and a persistent disc-clipped one whose width is no whole number of
// cells, with dots coming, moving and going dark, the cells a conversion notes are exactly those whose image
// pixels differ from the last conversion's, and every path notes the same.
TEST(HeroRepaint, ConversionNotesExactlyTheCellsWhoseImageChanged)
{
    namespace scenePaths = NimbetUI::scenePaths;
    using NimbetUI::GlowLayer;
    const auto initial = scenePaths::vector();
    for (const bool persistent : { false, true })
    {
        std::vector<std::vector<juce::uint32>> notesOfPath;
        for (const auto path : { scenePaths::Vector::plain, scenePaths::Vector::sse2, scenePaths::Vector::avx2 })
        {
            scenePaths::setVector(path);
            GlowLayer layer;
            layer.setUp({ -61.0f, -47.0f, 123.0f, 95.0f }, 1.0f, persistent ? GlowLayer::disc : GlowLayer::none);
            layer.persistence = persistent ? 0.8f : 0.0f;
            const int w = layer.width, h = layer.height;
            ASSERT_NE(w % GlowLayer::changeCell, 0);
            std::mt19937 random(5);
            std::uniform_real_distribution<float> unit(0.0f, 1.0f);
            std::vector<juce::uint32> notes;
            for (int frame = 0; frame < 30; ++frame)
            {
                const auto before = layer.image.createCopy();
                const auto seen = layer.conversions;
                for (int i = 0; i < (frame < 18 ? 6 : 0); ++i)
                    layer.stamp(unit(random) * 110.0f - 55.0f, unit(random) * 84.0f - 42.0f, 0.6f + 9.0f * unit(random),
                                { 255.0f * unit(random), 200.0f, 90.0f }, 0.05f + unit(random));
                layer.toImage();
                const juce::Image::BitmapData was(before, juce::Image::BitmapData::readOnly);
                const juce::Image::BitmapData now(layer.image, juce::Image::BitmapData::readOnly);
                int wrong = 0, changedCells = 0;
                for (int cy = 0; cy * GlowLayer::changeCell < h; ++cy)
                    for (int cx = 0; cx < layer.changeColumns; ++cx)
                    {
                        bool differs = false;
                        for (int y = cy * 8; y < std::min(h, cy * 8 + 8); ++y)
                            for (int x = cx * 8; x < std::min(w, cx * 8 + 8); ++x)
                                differs = differs || was.getPixelColour(x, y) != now.getPixelColour(x, y);
                        const auto note = layer.cellChange[(size_t) (cy * layer.changeColumns + cx)];
                        wrong += differs != (note > seen);
                        changedCells += differs;
                        notes.push_back(note);
                    }
                EXPECT_EQ(wrong, 0) << "path " << (int) path << " persistent " << persistent << " frame " << frame;
                if (frame == 0 || frame == 18)
                {
                    EXPECT_GT(changedCells, 0) << "frame " << frame;
                }
            }
            notesOfPath.push_back(notes);
        }
        EXPECT_EQ(notesOfPath[1], notesOfPath[0]);
        EXPECT_EQ(notesOfPath[2], notesOfPath[0]);
    }
    scenePaths::setVector(initial);
}

// One tracker reading the conversion's notes, then comparing pixels, then the notes again, with frames
// converted twice between calls and parts of the view repainted anyway: a model of the view, each pixel
// taking the drawn pixel wherever a report or an area repainted anyway reaches it, always shows what is
// drawn, and once the light holds neither way reports anything.
TEST(HeroRepaint, LayerChangeKeepsTheViewRightAcrossPaths)
{
    namespace scenePaths = NimbetUI::scenePaths;
    const auto initial = scenePaths::vector();
    NimbetUI::GlowLayer layer;
    layer.setUp({ -200.0f, -100.0f, 400.0f, 200.0f }, 1.0f, NimbetUI::GlowLayer::none);
    NimbetUI::LayerChange change;
    LayerViewModel model(layer);
    const std::vector<juce::Rectangle<int>> anyway { { 560, 230, 90, 70 } };
    for (int frame = 0; frame < 48; ++frame)
    {
        // Notes, then pixels from frame 12, then notes again from frame 24; the light moves until frame 36.
        scenePaths::setVector(frame >= 12 && frame < 24 ? scenePaths::Vector::plain : scenePaths::Vector::avx2);
        for (int pass = 0; pass < (frame % 5 == 2 ? 2 : 1); ++pass)
        {
            if (frame < 36)
            {
                const float x = -150.0f + 7.0f * (float) frame + 3.0f * (float) pass;
                layer.stamp(x, 10.0f, 25.0f, { 255.0f, 160.0f, 60.0f }, 1.0f);
                layer.stamp(-x, -30.0f + (float) (frame % 3), 14.0f, { 90.0f, 200.0f, 255.0f }, 0.7f);
            }
            else
                layer.stamp(40.0f, 0.0f, 20.0f, { 200.0f, 200.0f, 200.0f }, 0.5f);
            layer.toImage();
        }
        const bool repaintedAnyway = frame % 4 == 1;
        const auto boxes = model.frame(change, repaintedAnyway ? anyway : std::vector<juce::Rectangle<int>> {});
        EXPECT_EQ(model.wrong, 0) << "frame " << frame;
        if (frame >= 40 && ! repaintedAnyway && frame % 4 != 2)
        {
            EXPECT_TRUE(boxes.empty()) << "frame " << frame;
        }
    }
    scenePaths::setVector(initial);
}

// The KEY header and info panel are kept as the pixels they drew: at zoom 0.9 and 1 on display scales 1 and
// 2, with levels on the meters and the pointer over a switch, the view painted from them is within three
// levels of the same frame drawn directly, and an unchanged frame makes neither anew.
TEST(HeroRepaint, KeptInstrumentsAreTheDirectDrawing)
{
    struct CachesReset
    {
        ~CachesReset() { NimbetUI::look::PaintCache::enabled() = true; }
    } reset;
    NimbetProcessor processor;
    NimbetUI::Hero hero { processor };
    hero.setSize(1268, 540);
    auto input = scenetest::note(2, 0.7f);
    hero.picture = input.picture;
    hero.inputPeak = 0.5f;
    hero.outputPeak = 0.8f;
    hero.pointer = juce::Point<float>(480.0f, hero.getHeight() - 30.0f);
    hero.advance(scenetest::frame);
    hero.scene.update(input, scenetest::frame);
    hero.finishFrame(scenetest::frame);

    for (const float density : { 0.9f, 1.0f, 1.8f, 2.0f })
    {
        const auto paint = [&](bool kept) {
            NimbetUI::look::PaintCache::enabled() = kept;
            juce::Image image(juce::Image::ARGB, juce::roundToInt(1290.0f * density), juce::roundToInt(560.0f * density),
                              true, juce::SoftwareImageType());
            juce::Graphics g(image);
            g.addTransform(juce::AffineTransform::translation(7.0f, 5.0f).scaled(density));
            g.reduceClipRegion(hero.getLocalBounds());
            hero.paint(g);
            return image;
        };
        const auto direct = paint(false);
        const auto first = paint(true);
        const auto [count, largest, where] = difference(first, direct, 3);
        EXPECT_EQ(count, 0) << "density " << density << ", largest " << largest << " in " << where.toString();
        const int builds = hero.infoCache.builds()
                           + hero.headerCache.builds();
        const auto again = paint(true);
        EXPECT_EQ(std::get<0>(difference(again, first, 0)), 0) << "density " << density;
        EXPECT_EQ(hero.infoCache.builds()
                      + hero.headerCache.builds(),
                  builds)
            << "density " << density;
    }
}

// The note ring and the floor glow repaint part by part: two views given the same frames, one with a note's
// click flash, a note's hover glow, the ring's hover glow or the floor glow's colour changed before its frame,
// ask for the same area but for the parts that changed, and for the whole of each of those parts' boxes (as
// the squares of 32 the frame repaints round them). The glow is held just below where the floor glow's alpha
// turns to the next level, so the floor's step leaves the halo and the body as they are held.
TEST(HeroRepaint, TheRingsNotesAndTheFloorGlowRepaintTheirOwnBoxes)
{
    const float heldGlow = ((40.5f - 0.001f) / 255.0f - 0.06f) / 0.16f;
    struct Case
    {
        const char* name;
        std::function<void(NimbetUI::Hero&)> change;
        int notes;  // bit per pitch class whose box must be repainted
        bool floor; // whether the floor glow's box must be
    };
    const Case cases[] = { { "flash", [](NimbetUI::Hero& h) { h.noteFlash[7] = 1.0f; }, 1 << 7, false },
                           { "note glow", [](NimbetUI::Hero& h) { h.noteGlow[2] = 0.5f; }, 1 << 2, false },
                           { "ring glow", [](NimbetUI::Hero& h) { h.ringGlow = 0.4f; }, 0xfff, false },
                           { "floor", [heldGlow](NimbetUI::Hero& h) { h.scene.glow = heldGlow + 0.0001f; }, 0, true } };
    for (const auto& c : cases)
    {
        NimbetProcessor processor;
        NimbetUI::Hero plain { processor }, changed { processor };
        for (auto* hero : { &plain, &changed })
            hero->setSize(1268, 540);
        for (int frame = 0; frame < 12; ++frame)
            for (auto* hero : { &plain, &changed })
            {
                const auto input = scenetest::silence();
                hero->picture = input.picture;
                hero->scene.update(input, scenetest::frame);
                hero->scene.glow = heldGlow;
                if (frame == 11 && hero == &changed)
                    c.change(*hero);
                hero->finishFrame(scenetest::frame);
                juce::Image image(juce::Image::ARGB, 1268, 540, true, juce::SoftwareImageType());
                juce::Graphics g(image);
                hero->paint(g);
            }
        std::vector<juce::Rectangle<int>> parts;
        for (int pc = 0; pc < 12; ++pc)
            if ((c.notes >> pc) & 1)
                parts.push_back(NimbetUI::noteRing::noteBox(pc));
        if (c.floor)
            parts.push_back(NimbetUI::heroGeometry::floorGlowArea());
        juce::RectangleList<int> squares;
        for (const auto& part : parts)
        {
            EXPECT_TRUE(changed.frameArea.containsRectangle(part)) << c.name << " " << part.toString();
            const int x = part.getX() / 32 * 32, y = part.getY() / 32 * 32;
            squares.add({ x, y, (part.getRight() + 31) / 32 * 32 - x, (part.getBottom() + 31) / 32 * 32 - y });
        }
        juce::RectangleList<int> extra(changed.frameArea);
        extra.subtract(plain.frameArea);
        EXPECT_FALSE(extra.isEmpty()) << c.name;
        extra.subtract(squares);
        EXPECT_TRUE(extra.isEmpty()) << c.name << ": " << extra.getBounds().toString();
    }
}

// What the KEY header, the info panel and the bottom row show is made from the parameters, the pointer and
// the picture: once the view is still, a change to any one of them repaints its instrument, and a frame
// without one does not.
TEST(HeroRepaint, TheInstrumentsRepaintWhenWhatTheyShowChanges)
{
    const float rowY = NimbetUI::heroGeometry::rowTop(540) + 16.0f;
    const auto rowCell = [rowY](int i) { return juce::Point<int>(344 + 116 * i + 58, (int) rowY); };
    struct Case
    {
        const char* name;
        std::function<void(NimbetProcessor&, NimbetUI::Hero&)> change;
        juce::Point<int> where; // a view pixel of the instrument that must be repainted
    };
    const Case cases[] = {
        { "moon amount", [](NimbetProcessor& p, NimbetUI::Hero&) { setParameter(p, "shimmer", 0.37f); }, rowCell(1) },
        { "moon kind", [](NimbetProcessor& p, NimbetUI::Hero&) { setParameter(p, "deepTail", 2.0f); }, rowCell(2) },
        { "moon switch",
          [](NimbetProcessor& p, NimbetUI::Hero&) {
              setParameter(p, "ghostOn", p.parameters.getRawParameterValue("ghostOn")->load() >= 0.5f ? 0.0f : 1.0f);
          },
          rowCell(3) },
        { "hover", [rowCell](NimbetProcessor&, NimbetUI::Hero& h) { h.pointer = rowCell(0).toFloat(); }, rowCell(0) },
        { "tail", [](NimbetProcessor& p, NimbetUI::Hero&) { setParameter(p, "bloom", 0.2f); }, { 150, 320 } },
        { "heard note", [](NimbetProcessor&, NimbetUI::Hero& h) { h.picture.pitch = 64.0f; }, { 150, 290 } },
        { "listening", [](NimbetProcessor& p, NimbetUI::Hero&) { setParameter(p, "keyAuto", 0.0f); }, { 1268 - 60, 19 } },
    };
    for (const auto& c : cases)
    {
        NimbetProcessor processor;
        NimbetUI::Hero hero { processor };
        hero.setSize(1268, 540);
        const auto frame = [&](bool changed) {
            const auto input = scenetest::silence();
            hero.picture = input.picture;
            if (changed)
                c.change(processor, hero);
            hero.advance(scenetest::frame);
            hero.scene.update(input, scenetest::frame);
            hero.finishFrame(scenetest::frame);
            juce::Image image(juce::Image::ARGB, 1268, 540, true, juce::SoftwareImageType());
            juce::Graphics g(image);
            hero.paint(g);
        };
        for (int f = 0; f < 12; ++f)
            frame(false);
        EXPECT_FALSE(hero.frameArea.containsPoint(c.where)) << c.name;
        frame(true);
        EXPECT_TRUE(hero.frameArea.containsPoint(c.where)) << c.name;
    }
}
