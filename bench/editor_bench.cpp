// Times one editor frame (the content's tick plus a full repaint of the editor) offscreen, at zoom 0.9, 1.0
// and 1.5 and display scale 1 and 2, with the processor playing a sound so the picture is live: a plucked
// tone at the defaults, then a saturated scene (every moon on at full amount, everything at maximum, a loud
// held chord), not frozen and frozen. Prints the median and 95th percentile in milliseconds of this thread's
// CPU time. Nothing is asserted. Then the scene model's own frame step alone, at its busiest with every pool at
// its cap.
#include "NimbetContent.h"
#include "NimbetScene.h"
#include "PluginProcessor.h"
#include "Scale.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int warmUpFrames = 20;
constexpr int timedFrames = 200;

double threadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}

// Feeds 33 ms of sound, so the next frame sees a fresh picture: a plucked tone, or a loud held chord.
void playOneFrame(NimbetProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int64_t& n,
                  bool loud)
{
    constexpr double twoPi = 6.283185307179586;
    for (int done = 0; done < (int) (rate * 0.033); done += blockSize)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const double t = (double) (n + i) / rate;
                const double v = loud ? 0.3 * (std::sin(twoPi * 220.0 * t) + std::sin(twoPi * 277.18 * t)
                                               + std::sin(twoPi * 329.63 * t))
                                      : 0.3 * std::exp(-3.0 * std::fmod(t, 0.7)) * std::sin(twoPi * 220.0 * t);
                buffer.setSample(ch, i, (float) v);
            }
        n += blockSize;
        processor.processBlock(buffer, midi);
        midi.clear();
    }
}

using Settings = std::vector<std::pair<const char*, float>>; // parameter id and plain value

void apply(NimbetProcessor& processor, const Settings& settings)
{
    for (const auto& [id, plain] : settings)
        if (auto* p = processor.parameters.getParameter(id))
            p->setValueNotifyingHost(p->convertTo0to1(plain));
}

struct Scene
{
    const char* name;
    Settings settings;
    bool loud;
    int settleFrames; // frames played before timing, so the particles, moons and rings reach their fullest
};

NimbetContent* findContent(juce::Component& editor)
{
    for (auto* child : editor.getChildren())
        if (auto* content = dynamic_cast<NimbetContent*>(child))
            return content;
    return nullptr;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto index = (size_t) std::min((double) values.size() - 1.0, std::floor(p * (double) values.size()));
    return values[index];
}
} // namespace

// A loud major triad, every moon busy, massive swelling and the mouse over the nimbet.
NimbetUI::NimbetScene::Input busiestSceneInput()
{
    NimbetUI::NimbetScene::Input input;
    auto& p = input.picture;
    p.scale = Nimbet::Scale::ofKind(1);
    p.inputLevel = 1.0f;
    p.levels[0] = p.levels[2] = p.levels[4] = 1.0f;
    p.loudestDegree = 0;
    p.echoAmount = p.shimmerAmount = p.deepAmount = p.ghostAmount = 1.0f;
    p.echoActivity = p.shimmerActivity = p.deepActivity = p.ghostActivity = 1.0f;
    input.glitter = input.bloom = input.swirl = 1.0f;
    input.massiveAmount = 0.8f;
    input.pointer = juce::Point<int>(120, -40);
    return input;
}

// Every record lives on and the pool is topped up to its cap with copies of what the scene made itself.
template <typename Record>
void fillPool(std::vector<Record>& pool, int cap)
{
    for (auto& r : pool)
        r.life = 1.0e6f;
    for (size_t i = 0; pool.size() < (size_t) cap && ! pool.empty(); ++i)
        pool.push_back(pool[i]);
}

void timeBusiestScene()
{
    using NimbetUI::NimbetScene;
    NimbetScene scene;
    const auto input = busiestSceneInput();
    for (int i = 0; i < 300; ++i)
        scene.update(input, 0.1f);
    fillPool(scene.particles, NimbetScene::maxParticles);
    fillPool(scene.flows, NimbetScene::maxFlows);
    for (auto* moon : { &scene.shimmerMoon, &scene.deepMoon, &scene.ghostMoon })
        fillPool(moon->rises, NimbetScene::maxRises);
    fillPool(scene.wisps, NimbetScene::maxWisps);

    std::vector<double> times;
    for (int frame = 0; frame < 2000; ++frame)
    {
        const double start = threadCpuMs();
        scene.update(input, 1.0f / 30.0f);
        times.push_back(threadCpuMs() - start);
    }
    std::printf("scene step at its busiest (%zu particles, %zu flows, %zu+%zu+%zu rises, %zu wisps): "
                "median %.3f, p95 %.3f\n",
                scene.particles.size(), scene.flows.size(), scene.shimmerMoon.rises.size(),
                scene.deepMoon.rises.size(), scene.ghostMoon.rises.size(), scene.wisps.size(),
                percentile(times, 0.5), percentile(times, 0.95));
}

int main()
{
    const juce::ScopedJuceInitialiser_GUI gui;

    NimbetProcessor processor;
    processor.setPlayConfigDetails(2, 2, rate, blockSize);
    processor.prepareToPlay(rate, blockSize);
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    auto* content = findContent(*editor);
    if (content == nullptr)
        return 1;

    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    int64_t n = 0;

    const Settings saturated = { { "echoOn", 1.0f },  { "shimmerOn", 1.0f }, { "deepOn", 1.0f }, { "ghostOn", 1.0f },
                                 { "echo", 1.0f },    { "shimmer", 1.0f },   { "deep", 1.0f },   { "ghost", 1.0f },
                                 { "glitter", 1.0f }, { "swirl", 1.0f },     { "bloom", 1.0f },  { "massive", 1.0f },
                                 { "mix", 1.0f },     { "freeze", 0.0f } };
    Settings frozen = saturated;
    frozen.back().second = 1.0f;
    const Scene scenes[] = { { "plucked tone", {}, false, 0 },
                             { "saturated", saturated, true, 150 },
                             { "saturated, frozen", frozen, true, 150 } };

    std::printf("editor frame (tick + full repaint), ms of thread CPU time\n");
    for (const auto& scene : scenes)
    {
        apply(processor, scene.settings);
        for (int frame = 0; frame < scene.settleFrames; ++frame)
        {
            playOneFrame(processor, buffer, midi, n, scene.loud);
            content->tick();
        }

        std::printf("%s\n%-6s %-6s %10s %10s\n", scene.name, "zoom", "scale", "median", "p95");
        for (double zoom : { 0.9, 1.0, 1.5 })
            for (int scale : { 1, 2 })
            {
                editor->setSize(juce::roundToInt(content->getWidth() * zoom),
                                juce::roundToInt(content->getHeight() * zoom));
                juce::Image image(juce::Image::ARGB, editor->getWidth() * scale, editor->getHeight() * scale, true);

                std::vector<double> times;
                for (int frame = 0; frame < warmUpFrames + timedFrames; ++frame)
                {
                    playOneFrame(processor, buffer, midi, n, scene.loud);
                    const double start = threadCpuMs();
                    content->tick();
                    {
                        juce::Graphics g(image);
                        g.addTransform(juce::AffineTransform::scale((float) scale));
                        editor->paintEntireComponent(g, true);
                    }
                    const double elapsed = threadCpuMs() - start;
                    if (frame >= warmUpFrames)
                        times.push_back(elapsed);
                }
                std::printf("%-6.1f %-6d %10.3f %10.3f\n", zoom, scale, percentile(times, 0.5),
                            percentile(times, 0.95));
            }
    }

    editor.reset();
    timeBusiestScene();
    return 0;
}
