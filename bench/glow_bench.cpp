// Times the scene's light on a saturated scene (every pool at its cap, every moon busy, massive swelling) at zoom
// 0.9, 1 and 1.5 and display scale 1 and 2: the glow content, the layers' conversion into images, the star field
// and the compositing of the layer and star images, each on its own. Prints the median and 95th percentile in
// milliseconds of this thread's CPU time. Nothing is asserted.
#include "BlockTimes.h"
#include "GlowComposite.h"
#include "HeroGlow.h"
#include "Scale.h"
#include "HeroStarField.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdlib>
#include <cstdio>
#include <vector>

namespace
{
using NimbetUI::NimbetScene;

// These frames go through the same update, drawing and clock readings as the timed ones, but none
// of their times are stored.
constexpr int warmUpFrames = 30;
// Each list of times therefore ends with 300 entries per setting.
constexpr int timedFrames = 300;
// The scene advances by this fixed step however long a frame takes to draw, so the animation
// doesn't depend on the machine's speed.
constexpr float frameSeconds = 1.0f / 30.0f;

NimbetScene::Input busiest()
{
    NimbetScene::Input input;
    auto& p = input.picture;
    p.scale = Nimbet::Scale::ofKind(1);
    p.inputLevel = 1.0f;
    for (int d = 0; d < 7; ++d)
        p.levels[d] = 1.0f;
    p.loudestDegree = 0;
    p.echoAmount = p.shimmerAmount = p.deepAmount = p.ghostAmount = 1.0f;
    p.echoActivity = p.shimmerActivity = p.deepActivity = p.ghostActivity = 1.0f;
    input.glitter = input.bloom = input.swirl = input.mix = 1.0f;
    input.massive = 1.0f;
    input.massiveAmount = 1.0f;
    input.scopeLevel = 1.0f;
    // At 0.4 radians a sample one period takes about 15.7 samples, so the ring holds roughly 12
    // periods.
    for (int i = 0; i < 192; ++i)
        input.scopeRing[i] = std::sin(0.4f * (float) i);
    input.pointer = juce::Point<int>(120, -40);
    return input;
}

// Brings a pool up to its cap by appending copies of its own records in turn: with 3 records and a
// cap of 8, records 0, 1 and 2 are copied, then the first two copies. An empty pool stays empty,
// as there is nothing to copy, and one already past the cap isn't shortened.
template <typename Record>
void fill(std::vector<Record>& pool, int cap)
{
    // Set before the copying, so that the copies inherit the long life.
    for (auto& r : pool)
        r.life = 1.0e6f;
    for (size_t i = 0; pool.size() < (size_t) cap && ! pool.empty(); ++i)
        pool.push_back(pool[i]);
}

// Has to follow each scene.update, so that whatever the update left in the pools is topped up
// before the drawing.
void saturate(NimbetScene& scene)
{
    fill(scene.particles, NimbetScene::maxParticles);
    fill(scene.flows, NimbetScene::maxFlows);
    // Each moon has a pool of its own, so the cap holds per moon and not for the three together.
    for (auto* moon : { &scene.shimmerMoon, &scene.deepMoon, &scene.ghostMoon })
        fill(moon->rises, NimbetScene::maxRises);
    fill(scene.wisps, NimbetScene::maxWisps);
}

// The glow content's groups in the order the painting fills them.
struct Group
{
    const char* name;
    void (*fill)(NimbetScene&, const NimbetUI::heroGlow::Frame&);
};

// The position here is also the index into groupTimes. The array size is written out, so it must
// change with the list: with too few entries the last fill pointers would be null, and the frame
// loop calls every one.
const std::array<Group, 10> groups { { { "halo", NimbetUI::heroGlow::haloAndCorona },
                                       { "body", NimbetUI::heroGlow::bodyAndWave },
                                       { "wisps", NimbetUI::heroGlow::wisps },
                                       { "spirals", NimbetUI::heroGlow::degreeSpirals },
                                       { "rays", NimbetUI::heroGlow::rays },
                                       { "core", NimbetUI::heroGlow::core },
                                       { "echo", NimbetUI::heroGlow::echoRingAndFlows },
                                       { "moons", NimbetUI::heroGlow::innerMoons },
                                       { "note", NimbetUI::heroGlow::heardNote },
                                       { "particles", NimbetUI::heroGlow::particles } } };

// Takes the times in seconds and by value, since sorting reorders them. The list must not be
// empty. With 300 entries the median is the sorted entry 150 and the 95th percentile entry 285.
void print(const char* name, std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    std::printf("  %-12s median %7.3f   p95 %7.3f\n", name, 1000.0 * v[v.size() / 2], 1000.0 * v[v.size() * 95 / 100]);
}
} // namespace

// With two arguments, a zoom and a display scale, only that one setting is timed.
int main(int argc, char** argv)
{
    // Declared first so that it is destroyed last, after the images and scenes that rely on JUCE.
    const juce::ScopedJuceInitialiser_GUI gui;
    std::vector<float> zooms { 0.9f, 1.0f, 1.5f };
    std::vector<int> displays { 1, 2 };
    if (argc == 3)
    {
        zooms = { (float) std::atof(argv[1]) };
        displays = { std::atoi(argv[2]) };
    }
    const auto input = busiest();
    const auto stars = NimbetUI::makeStarField();

    std::printf("scene light on a saturated scene, ms of thread CPU time per frame\n");
    for (const float zoom : zooms)
        for (const int display : displays)
        {
            NimbetScene scene;
            // Thirty simulated seconds in coarse steps give the pools a chance to gain records of
            // their own, which saturate needs as a source for its copies.
            for (int i = 0; i < 300; ++i)
                scene.update(input, 0.1f);
            saturate(scene);
            juce::Image starCache;
            bool starsStale = true, starsValid = false;
            std::vector<int> litStarPixels;
            juce::RectangleList<int> litArea;
            NimbetUI::GlowComposite composite;

            const float physical = zoom * (float) display;
            // Of the default settings only zoom 0.9 and 1 at display scale 1 stay at 1x; a
            // physical scale of 1.5, 1.8, 2 or 3 gives 2x.
            const float fine = physical > 1.4f ? 2.0f : 1.0f;
            // The scene measures 1268 by 540 units; at a physical scale of 1.5 the target is 1902
            // by 810 pixels.
            juce::Image target(juce::Image::ARGB, juce::roundToInt(1268.0f * physical), juce::roundToInt(540.0f * physical),
                               true);
            std::vector<double> content, conversion, starTimes, compositing, total;
            std::vector<std::vector<double>> groupTimes(groups.size());
            for (int frame = 0; frame < warmUpFrames + timedFrames; ++frame)
            {
                // Updating and refilling come before the first clock reading, so the simulation
                // isn't part of any figure.
                scene.update(input, frameSeconds);
                saturate(scene);
                // A new context each frame starts without a transform, so the scale is applied
                // once and doesn't build up.
                juce::Graphics g(target);
                g.addTransform(juce::AffineTransform::scale(physical));

                // The readings t0 to t4 bound four adjoining intervals, so in each frame the four
                // parts add up to the total.
                const double t0 = bench::threadCpuSeconds();
                NimbetUI::heroGlow::setUpLayers(scene, fine);
                const auto light = NimbetUI::heroGlow::Frame::of(scene);
                for (size_t group = 0; group < groups.size(); ++group)
                {
                    // These readings lie inside the content interval, which also covers setting up
                    // the layers and the frame, so content comes out above the sum of its groups.
                    const double before = bench::threadCpuSeconds();
                    groups[group].fill(scene, light);
                    if (frame >= warmUpFrames)
                        groupTimes[group].push_back(bench::threadCpuSeconds() - before);
                }
                const double t1 = bench::threadCpuSeconds();
                // Converting all seven layers here, ahead of any drawing, gives the conversion an
                // interval of its own.
                for (auto* layer : { &scene.haloLayer, &scene.bodyLayer, &scene.trailLayer, &scene.sparkLayer,
                                     &scene.frontLayer, &scene.moonFrontLayer, &scene.moonBackLayer })
                    layer->toImage();
                const double t2 = bench::threadCpuSeconds();
                NimbetUI::starField::draw(g, { starCache, starsStale, starsValid, litStarPixels, litArea }, stars,
                                          { 1.0f, 1.0f, 1.0f, 1.0f, scene.time, scene.colour }, 1268, 540, fine);
                const double t3 = bench::threadCpuSeconds();
                // The three calls together take each of the seven layers once, with the back moons
                // in the first call and the front moons in the last.
                composite.draw(g, { &scene.haloLayer, &scene.moonBackLayer });
                composite.draw(g, { &scene.bodyLayer, &scene.trailLayer, &scene.sparkLayer });
                composite.draw(g, { &scene.frontLayer, &scene.moonFrontLayer });
                const double t4 = bench::threadCpuSeconds();

                // Skipping only here lets a warm-up frame do all the work of a timed one.
                if (frame < warmUpFrames)
                    continue;
                content.push_back(t1 - t0);
                conversion.push_back(t2 - t1);
                starTimes.push_back(t3 - t2);
                compositing.push_back(t4 - t3);
                total.push_back(t4 - t0);
            }
            std::printf("zoom %.1f, display scale %d (layers and stars at %gx):\n", zoom, display, fine);
            print("content", content);
            print("conversion", conversion);
            print("stars", starTimes);
            print("compositing", compositing);
            print("all", total);
            std::printf("  content by group, medians:");
            for (size_t group = 0; group < groups.size(); ++group)
            {
                // Sorting in place is enough, as these lists belong to this setting and aren't
                // read in frame order again. The groups' medians may come from different frames,
                // so they needn't add up to the content median.
                std::sort(groupTimes[group].begin(), groupTimes[group].end());
                std::printf(" %s %.3f", groups[group].name, 1000.0 * groupTimes[group][groupTimes[group].size() / 2]);
            }
            std::printf("\n");
        }
    return 0;
}
