// Times one editor frame (the content's tick plus a full repaint of the editor) offscreen, at zoom 0.9, 1.0
// and 1.5 and display scale 1 and 2, with the processor playing a sound so the picture is live. Prints the
// median and 95th percentile in milliseconds of this thread's CPU time, at the defaults and with the scene
// saturated (every moon and the massive swell at full). Nothing is asserted.
#include "NimbetContent.h"
#include "PluginProcessor.h"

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

// Feeds 33 ms of a plucked tone, so the next frame sees a fresh picture.
void playOneFrame(NimbetProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int64_t& n)
{
    for (int done = 0; done < (int) (rate * 0.033); done += blockSize)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const double t = (double) (n + i) / rate;
                buffer.setSample(ch, i, (float) (0.3 * std::exp(-3.0 * std::fmod(t, 0.7)) * std::sin(2.0 * 3.14159265 * 220.0 * t)));
            }
        n += blockSize;
        processor.processBlock(buffer, midi);
        midi.clear();
    }
}

NimbetContent* findContent(juce::Component& editor)
{
    for (auto* child : editor.getChildren())
        if (auto* content = dynamic_cast<NimbetContent*>(child))
            return content;
    return nullptr;
}

// Every moon on at full amount, massive and mix at full, glitter, swirl and bloom at full: the busiest scene.
void saturate(NimbetProcessor& processor)
{
    for (const char* id : { "echoOn", "shimmerOn", "deepOn", "ghostOn", "echo", "shimmer", "deep", "ghost", "massive",
                            "mix", "glitter", "swirl", "bloom" })
        if (auto* parameter = processor.parameters.getParameter(id))
            parameter->setValueNotifyingHost(1.0f);
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto index = (size_t) std::min((double) values.size() - 1.0, std::floor(p * (double) values.size()));
    return values[index];
}
} // namespace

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

    for (const bool saturated : { false, true })
    {
        if (saturated)
            saturate(processor);
        // A saturated scene first fills its particle and moon pools.
        const int warmUp = saturated ? 10 * warmUpFrames : warmUpFrames;
        std::printf("editor frame (tick + full repaint), %s, ms of thread CPU time\n",
                    saturated ? "saturated scene" : "defaults");
        std::printf("%-6s %-6s %10s %10s\n", "zoom", "scale", "median", "p95");
        for (double zoom : { 0.9, 1.0, 1.5 })
            for (int scale : { 1, 2 })
            {
                editor->setSize(juce::roundToInt(content->getWidth() * zoom), juce::roundToInt(content->getHeight() * zoom));
                juce::Image image(juce::Image::ARGB, editor->getWidth() * scale, editor->getHeight() * scale, true);

                std::vector<double> times;
                for (int frame = 0; frame < warmUp + timedFrames; ++frame)
                {
                    playOneFrame(processor, buffer, midi, n);
                    const double start = threadCpuMs();
                    content->tick();
                    {
                        juce::Graphics g(image);
                        g.addTransform(juce::AffineTransform::scale((float) scale));
                        editor->paintEntireComponent(g, true);
                    }
                    const double elapsed = threadCpuMs() - start;
                    if (frame >= warmUp)
                        times.push_back(elapsed);
                }
                std::printf("%-6.1f %-6d %10.3f %10.3f\n", zoom, scale, percentile(times, 0.5), percentile(times, 0.95));
            }
    }

    editor.reset();
    return 0;
}
