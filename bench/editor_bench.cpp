// Times one editor frame offscreen, at zoom 0.9, 1.0 and 1.5 and display scale 1 and 2, with the processor
// playing a sound so the picture is live: a plucked tone at the defaults, then a saturated scene (every moon
// on at full amount, everything at maximum, a loud held chord), not frozen and frozen. Two frames are timed:
// the content's tick plus a full repaint of the editor, and the frame that really happens, the tick plus a
// repaint of only what the tick asked to repaint (the scene view's area, and whatever else changed), as a
// window would do it. Prints the median and 95th percentile in milliseconds of this thread's CPU time.
// Nothing is asserted. Then the scene model's own frame step alone, at its busiest with every pool at its cap.
// Arguments (for profiling): one scene index, one zoom and one display scale; a fourth skips the full repaints.
// Then the editor outside the scene view (a full repaint with the scene's area left out, from the kept panels
// and controls and drawn directly) and the pedal view (a full repaint, the frame, and the frame while a knob
// moves). EDITOR_BENCH_PLAIN=1 in the environment times the plain per-pixel paths the fast ones replace, and
// draws the panels and controls directly; EDITOR_BENCH_WINDOW=1 paints the frames' repaints as the window does.
#include "NimbetContent.h"
#include "NimbetScene.h"
#include "PaintCache.h"
#include "PluginProcessor.h"
#include "Scale.h"
#include "ScenePaths.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int warmUpFrames = 20;
// EDITOR_BENCH_FRAMES in the environment times that many frames instead (longer runs for profiling).
const int timedFrames = [] {
    const char* frames = std::getenv("EDITOR_BENCH_FRAMES");
    return frames != nullptr && std::atoi(frames) > 0 ? std::atoi(frames) : 200;
}();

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

// A window stand-in that only collects what its component asks to have repainted.
class RecordingPeer : public juce::ComponentPeer
{
public:
    explicit RecordingPeer(juce::Component& c) : juce::ComponentPeer(c, 0) {}

    void* getNativeHandle() const override { return nullptr; }
    void setVisible(bool) override {}
    void setTitle(const juce::String&) override {}
    void setBounds(const juce::Rectangle<int>& newBounds, bool) override { bounds = newBounds; }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    juce::Point<float> localToGlobal(juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal(juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
    using juce::ComponentPeer::globalToLocal;
    using juce::ComponentPeer::localToGlobal;
    void setMinimised(bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen(bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon(const juce::Image&) override {}
    bool contains(juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains(p); }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop(bool) override { return false; }
    void toFront(bool) override {}
    void toBehind(juce::ComponentPeer*) override {}
    bool isFocused() const override { return false; }
    void grabFocus() override {}
    void textInputRequired(juce::Point<int>, juce::TextInputTarget&) override {}
    void repaint(const juce::Rectangle<int>& area) override { dirty.add(area); }
    void performAnyPendingRepaintsNow() override {}
    void setAlpha(float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return { "Software Renderer" }; }

    juce::RectangleList<int> dirty;

private:
    juce::Rectangle<int> bounds;
};

// The editor's top-level window, on the desktop through a recording peer.
class RecordingWindow : public juce::Component
{
public:
    juce::ComponentPeer* createNewPeer(int, void*) override { return peer = new RecordingPeer(*this); }
    RecordingPeer* peer = nullptr;
};

// Paints what the window was asked to repaint as JUCE's X11 window does: into an image of the repaint's bounds
// (kept from frame to frame, grown when too small), each rectangle cleared first, through a context whose
// origin is the bounds' corner, so the device origin moves with the repainted area from frame to frame.
void paintAsWindow(RecordingWindow& window, juce::Image& image, int scale)
{
    juce::RectangleList<int> region;
    for (const auto& r : window.peer->dirty)
        region.add(r * scale);
    const auto totalArea = region.getBounds();
    if (totalArea.isEmpty())
        return;
    if (image.isNull() || image.getWidth() < totalArea.getWidth() || image.getHeight() < totalArea.getHeight())
        image = juce::Image(juce::Image::ARGB, totalArea.getWidth(), totalArea.getHeight(), true);
    juce::RectangleList<int> adjusted(region);
    adjusted.offsetAll(-totalArea.getX(), -totalArea.getY());
    for (const auto& r : region)
        image.clear(r - totalArea.getPosition());
    juce::LowLevelGraphicsSoftwareRenderer context(image, -totalArea.getPosition(), adjusted);
    context.addTransform(juce::AffineTransform::scale((float) scale));
    juce::Graphics g(context);
    window.paintEntireComponent(g, true);
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto index = (size_t) std::min((double) values.size() - 1.0, std::floor(p * (double) values.size()));
    return values[index];
}
} // namespace

// The editor outside the scene view, kept and drawn directly, then the pedal view; `play` feeds one frame of
// sound.
void timeOutsideTheScene(NimbetProcessor& processor, juce::Component& editor, NimbetContent& content,
                         RecordingWindow& window, const std::function<void()>& play)
{
    const auto resize = [&](double zoom) {
        editor.setSize(juce::roundToInt(content.getWidth() * zoom), juce::roundToInt(content.getHeight() * zoom));
        window.setSize(editor.getWidth(), editor.getHeight());
    };
    // Median of the tick plus a paint of the window through `clip` (the whole window when it gives nothing).
    const auto median = [&](int scale, const std::function<void()>& before,
                            const std::function<bool(juce::Graphics&)>& clip) {
        juce::Image image(juce::Image::ARGB, window.getWidth() * scale, window.getHeight() * scale, true);
        std::vector<double> times;
        for (int frame = 0; frame < warmUpFrames + timedFrames; ++frame)
        {
            play();
            before();
            window.peer->dirty.clear();
            const double start = threadCpuMs();
            content.tick();
            {
                juce::Graphics g(image);
                g.addTransform(juce::AffineTransform::scale((float) scale));
                if (clip(g))
                    window.paintEntireComponent(g, true);
            }
            if (frame >= warmUpFrames)
                times.push_back(threadCpuMs() - start);
        }
        return percentile(times, 0.5);
    };
    const auto nothing = [] {};
    const bool cachesOn = NimbetUI::look::PaintCache::enabled();

    std::printf("outside the scene view (plucked tone): tick + full repaint without the scene's area, kept and "
                "direct, and the tick alone\n%-6s %-6s %12s %12s %12s\n",
                "zoom", "scale", "kept", "direct", "tick");
    for (double zoom : { 0.9, 1.0, 1.5 })
        for (int scale : { 1, 2 })
        {
            resize(zoom);
            const auto outside = [&](juce::Graphics& g) {
                // A pixel beyond the scene's own bounds, so the scene view finds nothing of itself to paint.
                g.excludeClipRegion(window.getLocalArea(&content.hero, content.hero.getLocalBounds()).expanded(1));
                return true;
            };
            double medians[2] = {};
            for (int kept = 1; kept >= 0; --kept)
            {
                NimbetUI::look::PaintCache::enabled() = kept == 1 && cachesOn;
                medians[1 - kept] = median(scale, nothing, outside);
            }
            NimbetUI::look::PaintCache::enabled() = cachesOn;
            const double tick = median(scale, nothing, [](juce::Graphics&) { return false; });
            std::printf("%-6.1f %-6d %12.3f %12.3f %12.3f\n", zoom, scale, medians[0], medians[1], tick);
        }

    processor.parameters.state.setProperty("pedalView", true, nullptr);
    content.tick();
    auto* glitter = processor.parameters.getParameter("glitter");
    int step = 0;
    const auto turnKnob = [&] { glitter->setValueNotifyingHost((float) (++step % 2) * 0.5f + 0.2f); };
    std::printf("pedal view (plucked tone): tick + full repaint, tick + the frame's repaint, the same with a knob "
                "turning\n%-6s %-6s %12s %12s %12s\n", "zoom", "scale", "full", "frame", "knob frame");
    for (double zoom : { 0.9, 1.0, 1.5 })
        for (int scale : { 1, 2 })
        {
            resize(zoom);
            const auto full = [](juce::Graphics&) { return true; };
            const auto dirty = [&](juce::Graphics& g) { return g.reduceClipRegion(window.peer->dirty); };
            std::printf("%-6.1f %-6d %12.3f %12.3f %12.3f\n", zoom, scale, median(scale, nothing, full),
                        median(scale, nothing, dirty), median(scale, turnKnob, dirty));
        }
    processor.parameters.state.setProperty("pedalView", false, nullptr);
    content.tick();
}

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

int main(int argc, char** argv)
{
    // Optional: one scene (0..2), one zoom and one display scale only, for profiling.
    const int onlyScene = argc > 1 ? std::atoi(argv[1]) : -1;
    const double onlyZoom = argc > 2 ? std::atof(argv[2]) : 0.0;
    const int onlyScale = argc > 3 ? std::atoi(argv[3]) : 0;
    const bool onlyFrames = argc > 4; // any fourth argument: the real frames only, no full repaints
    // EDITOR_BENCH_PLAIN=1 draws through the plain per-pixel loops and the whole star image, and paints the
    // window behind the scene view, for comparison.
    const char* plainEnv = std::getenv("EDITOR_BENCH_PLAIN");
    const bool plainPaths = plainEnv != nullptr && plainEnv[0] == '1';
    // EDITOR_BENCH_WINDOW=1 paints each frame's repaint as the X11 window does (see paintAsWindow).
    const char* windowEnv = std::getenv("EDITOR_BENCH_WINDOW");
    const bool windowLike = windowEnv != nullptr && windowEnv[0] == '1';
    if (plainPaths)
    {
        NimbetUI::scenePaths::setVector(NimbetUI::scenePaths::Vector::plain);
        NimbetUI::scenePaths::setClipStars(false);
        NimbetUI::scenePaths::setCropStills(false);
        NimbetUI::look::PaintCache::enabled() = false;
        std::printf("plain paths\n");
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    const juce::ScopedJuceInitialiser_GUI gui;

    NimbetProcessor processor;
    processor.setPlayConfigDetails(2, 2, rate, blockSize);
    processor.prepareToPlay(rate, blockSize);
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    auto* content = findContent(*editor);
    if (content == nullptr)
        return 1;
    if (plainPaths)
        content->hero.setOpaque(false);

    RecordingWindow window;
    window.setSize(editor->getWidth(), editor->getHeight());
    window.addAndMakeVisible(*editor);
    window.setVisible(true);
    window.addToDesktop(0);
    if (window.peer == nullptr)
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

    std::printf("editor frame, ms of thread CPU time: tick + full repaint, and tick + the repaint the frame asks for\n");
    for (const auto& scene : scenes)
    {
        if (onlyScene >= 0 && &scene != &scenes[onlyScene])
            continue;
        apply(processor, scene.settings);
        for (int frame = 0; frame < scene.settleFrames; ++frame)
        {
            playOneFrame(processor, buffer, midi, n, scene.loud);
            content->tick();
        }

        std::printf("%s\n%-6s %-6s %12s %12s %12s %12s %10s\n", scene.name, "zoom", "scale", "full median", "full p95",
                    "frame median", "frame p95", "repainted");
        for (double zoom : { 0.9, 1.0, 1.5 })
            for (int scale : { 1, 2 })
            {
                if ((onlyZoom > 0.0 && std::abs(zoom - onlyZoom) > 1.0e-6) || (onlyScale > 0 && scale != onlyScale))
                    continue;
                editor->setSize(juce::roundToInt(content->getWidth() * zoom),
                                juce::roundToInt(content->getHeight() * zoom));
                window.setSize(editor->getWidth(), editor->getHeight());
                juce::Image image(juce::Image::ARGB, editor->getWidth() * scale, editor->getHeight() * scale, true);
                juce::Image windowImage;

                double repaintedShare = 0.0;
                const auto time = [&](bool full) {
                    std::vector<double> times;
                    for (int frame = 0; frame < warmUpFrames + timedFrames; ++frame)
                    {
                        playOneFrame(processor, buffer, midi, n, scene.loud);
                        window.peer->dirty.clear();
                        const double start = threadCpuMs();
                        content->tick();
                        if (windowLike && ! full)
                            paintAsWindow(window, windowImage, scale);
                        else
                        {
                            juce::Graphics g(image);
                            g.addTransform(juce::AffineTransform::scale((float) scale));
                            if (full || g.reduceClipRegion(window.peer->dirty))
                                window.paintEntireComponent(g, true);
                        }
                        const double elapsed = threadCpuMs() - start;
                        if (frame >= warmUpFrames)
                        {
                            times.push_back(elapsed);
                            if (! full)
                            {
                                // The window's pixels the frame asked to repaint (overlaps counted once).
                                juce::RectangleList<int> asked(window.peer->dirty);
                                asked.clipTo(window.getLocalBounds());
                                asked.consolidate();
                                double pixels = 0.0;
                                for (const auto& r : asked)
                                    pixels += (double) r.getWidth() * (double) r.getHeight();
                                repaintedShare += pixels / ((double) window.getWidth() * window.getHeight()) / timedFrames;
                            }
                        }
                    }
                    return times;
                };
                const auto full = onlyFrames ? std::vector<double> { 0.0 } : time(true);
                const auto real = time(false);
                std::printf("%-6.1f %-6d %12.3f %12.3f %12.3f %12.3f %9.1f%%\n", zoom, scale, percentile(full, 0.5),
                            percentile(full, 0.95), percentile(real, 0.5), percentile(real, 0.95), 100.0 * repaintedShare);
            }
        if (&scene == &scenes[0] && ! onlyFrames && onlyScene < 0)
            timeOutsideTheScene(processor, *editor, *content, window,
                                [&] { playOneFrame(processor, buffer, midi, n, false); });
    }

    window.removeFromDesktop();
    window.removeChildComponent(editor.get());
    editor.reset();
    timeBusiestScene();
    return 0;
}
