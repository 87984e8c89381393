// The sample strip: layout, empty and loaded states, the marker, the detail text, CLEAR and the waveform cache.
#include "Deck9.h"
#include "PanelTestSupport.h"
#include "PluginProcessor.h"
#include "RepaintLog.h"
#include "SampleStrip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

namespace
{
using R = juce::Rectangle<int>;
using namespace panel_tests;

std::vector<float> tone(float seconds, float rate = 48000.0f)
{
    std::vector<float> samples((size_t) (seconds * rate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f * std::sin(2.0f * juce::MathConstants<float>::pi * 220.0f * (float) i / rate);
    return samples;
}

struct SampleStripTest : ::testing::Test
{
    SampleStripTest() { strip.setBounds(0, 0, 290, 100); }

    // useSample changes the processor alone, so update has to follow before the strip shows the
    // sound. A failed ASSERT here leaves this helper but not the test that called it.
    void load()
    {
        ASSERT_TRUE(processor.useSample(tone(0.5f), 48000.0f, "Tone").isEmpty());
        strip.update(nullptr);
    }

    float plain(const char* id) { return processor.parameters.getRawParameterValue(id)->load(); }

    // setValueNotifyingHost takes a value of 0 to 1, so the plain one is converted first. It opens
    // no gesture, so a GestureLog stays empty.
    void setPlain(const char* id, float value)
    {
        auto* p = processor.parameters.getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(value));
    }

    NimbetProcessor processor;
    NimbetUI::SampleStrip strip { processor };
};
} // namespace

TEST_F(SampleStripTest, LayoutAt290By100)
{
    // The pills stand 6 px apart and fill the width: 92 + 64 + 70 + 46 = 272, and three gaps of 6
    // make 290.
    const std::vector<std::pair<const char*, std::pair<R, R>>> table = {
        { "wave", { strip.wave.getBounds(), R(0, 18, 290, 48) } },
        { "REC", { strip.recPill.getBounds(), R(0, 74, 92, 22) } },
        { "GLIDE", { strip.glidePill.getBounds(), R(98, 74, 64, 22) } },
        { "GRAINS", { strip.grainsPill.getBounds(), R(168, 74, 70, 22) } },
        { "CLEAR", { strip.clearPill.getBounds(), R(244, 74, 46, 22) } },
    };
    for (const auto& [name, rects] : table)
        EXPECT_EQ(rects.first, rects.second) << name;

    // A strip too small for its rows gives each step what is left: the wave keeps the 12 px below the title,
    // the pills get an empty row at the bottom, and nothing reaches outside the strip.
    strip.setBounds(0, 0, 40, 30);
    // The bounds are read as the table is built, so it has to be made after setBounds. Of the 30
    // px height, 18 go to the title row and 12 are left to the wave. REC takes all 40 px of the
    // width, so the other pills start at x 40 with none.
    const std::vector<std::pair<const char*, std::pair<R, R>>> squeezed = {
        { "wave", { strip.wave.getBounds(), R(0, 18, 40, 12) } },
        { "REC", { strip.recPill.getBounds(), R(0, 30, 40, 0) } },
        { "GLIDE", { strip.glidePill.getBounds(), R(40, 30, 0, 0) } },
        { "GRAINS", { strip.grainsPill.getBounds(), R(40, 30, 0, 0) } },
        { "CLEAR", { strip.clearPill.getBounds(), R(40, 30, 0, 0) } },
    };
    for (const auto& [name, rects] : squeezed)
    {
        EXPECT_EQ(rects.first, rects.second) << name;
        EXPECT_TRUE(strip.getLocalBounds().contains(rects.first)) << name;
    }
}

TEST_F(SampleStripTest, EmptyStateDisablesGlideGrainsAndClearWhichDoNothing)
{
    int grainsRuns = 0;
    strip.onGrains = [&] { ++grainsRuns; };
    const int generation = processor.getSampleView().generation;

    EXPECT_FALSE(strip.isLoaded());
    EXPECT_TRUE(strip.recPill.isEnabledNow());
    for (auto* pill : { &strip.glidePill, &strip.grainsPill, &strip.clearPill })
    {
        EXPECT_FALSE(pill->isEnabledNow());
        click(*pill, { 10.0f, 10.0f });
    }
    EXPECT_EQ(plain("glide"), 0.0f);
    EXPECT_EQ(grainsRuns, 0);
    EXPECT_EQ(processor.getSampleView().generation, generation) << "CLEAR did not run";

    // The picture: title in the caption colour, no waveform body, the detail's empty-state line.
    const auto image = paintAlone(strip);
    // pixelsNear counts the pixels of an area that are close to a colour, the last number being
    // the tolerance. The title's place must hold caption pixels and none in the accent that marks
    // a loaded strip.
    EXPECT_EQ(pixelsNear(image, R(0, 0, 50, 12), NimbetUI::look::deck9::accent, 40), 0);
    EXPECT_GT(pixelsNear(image, R(0, 0, 50, 12), NimbetUI::look::deck9::caption, 30), 0);
    EXPECT_EQ(pixelsNear(image, R(6, 25, 30, 30), juce::Colour(0xff3b414b), 6), 0);
    EXPECT_EQ(NimbetUI::SampleStrip::detailText(strip.view), "YOUR OWN SOUND, FROM THE KEYS");
}

TEST_F(SampleStripTest, LoadedStateEnablesThePillsAndTheyAct)
{
    bool open = false;
    strip.onGrains = [&] { open = ! open; };
    // The strip asks this callback whether GRAINS is to be lit, while onGrains changes the state
    // behind it.
    strip.grainsOpen = [&] { return open; };
    load();

    EXPECT_TRUE(strip.isLoaded());
    for (auto* pill : { &strip.glidePill, &strip.grainsPill, &strip.clearPill })
        EXPECT_TRUE(pill->isEnabledNow());

    click(strip.glidePill, { 10.0f, 10.0f });
    EXPECT_EQ(plain("glide"), 1.0f);
    EXPECT_TRUE(strip.glidePill.isOnNow());
    click(strip.glidePill, { 10.0f, 10.0f });
    EXPECT_EQ(plain("glide"), 0.0f);

    click(strip.grainsPill, { 10.0f, 10.0f });
    EXPECT_TRUE(open);
    EXPECT_TRUE(strip.grainsPill.isOnNow());

    // A press that became a drag is no click.
    strip.grainsPill.mouseUp(mouseEvent(strip.grainsPill, { 40.0f, 10.0f }, { 10.0f, 10.0f }, {}, 1, true));
    EXPECT_TRUE(open);

    const auto image = paintAlone(strip);
    EXPECT_GT(pixelsNear(image, R(0, 0, 50, 12), NimbetUI::look::deck9::accent, 40), 0) << "title in the accent";
    EXPECT_GT(pixelsNear(image, R(6, 25, 30, 30), juce::Colour(0xff3b414b), 6), 100) << "the waveform body";
}

TEST_F(SampleStripTest, DetailTextNamesTheSoundItsRootAndLength)
{
    // Peaks make a view count as loaded: without them detailText would give the empty-state line,
    // as it does for the default view in the last row.
    const auto view = [](const char* name, float root, float seconds) {
        NimbetProcessor::SampleView v;
        v.name = name;
        v.root = root;
        v.seconds = seconds;
        v.peaks.assign(600, 0.5f);
        return v;
    };
    // The root is rounded to the nearest note and 60 is C4: 50.8 becomes 51, which is 4 * 12 + 3,
    // so E flat in octave 4 - 1 = 3. A root of -1 means none, and its part is left out. The UTF-8
    // literals are split before their digit because a hex escape takes in every hex digit that
    // follows, so the 3 would join the escape.
    const std::vector<std::pair<NimbetProcessor::SampleView, juce::String>> table = {
        { view("Recording", 60.0f, 3.2f), "RECORDING   C4   3.2 s" },
        { view("tone.wav", 51.0f, 1.0f), juce::String::fromUTF8("TONE.WAV   E\xe2\x99\xad" "3   1.0 s") },
        { view("pad", 50.8f, 12.04f), juce::String::fromUTF8("PAD   E\xe2\x99\xad" "3   12.0 s") },
        { view("low", 0.0f, 0.5f), "LOW   C-1   0.5 s" },
        { view("hi", 66.0f, 20.0f), juce::String::fromUTF8("HI   F\xe2\x99\xaf" "4   20.0 s") },
        { view("Pad", -1.0f, 2.0f), "PAD   2.0 s" },
        { NimbetProcessor::SampleView(), "YOUR OWN SOUND, FROM THE KEYS" },
    };
    for (const auto& [v, expected] : table)
        EXPECT_EQ(NimbetUI::SampleStrip::detailText(v), expected) << expected;
}

TEST_F(SampleStripTest, MarkerPressesAndDragsSetThePosition)
{
    load();
    auto& wave = strip.wave;
    GestureLog gestures(processor);

    struct Case
    {
        const char* name;
        float press, drag;
        float expected;
    };
    // The waveform area is inset by 4.5 px on either side, which leaves 290 - 9 = 281. A press at
    // x gives (x - 4.5) / 281, held to 0 to 1: 145 gives 140.5 / 281 = 0.5, and -30 gives 0.
    const Case table[] = {
        { "left edge", 4.5f, 4.5f, 0.0f },
        { "right edge", 285.5f, 285.5f, 1.0f },
        { "middle", 145.0f, 145.0f, 140.5f / 281.0f },
        { "beyond the left", 100.0f, -30.0f, 0.0f },
        { "beyond the right", 100.0f, 400.0f, 1.0f },
        { "drag to a quarter", 4.5f, 4.5f + 0.25f * 281.0f, 0.25f },
    };
    for (const auto& c : table)
    {
        gestures.log.clear();
        const juce::Point<float> down(c.press, 20.0f), to(c.drag, 20.0f);
        wave.mouseDown(mouseEvent(wave, down));
        wave.mouseDrag(mouseEvent(wave, to, down, {}, 1, true));
        wave.mouseUp(mouseEvent(wave, to, down, {}, 1, true));
        EXPECT_NEAR(plain("position"), c.expected, 1.0e-4f) << c.name;
        EXPECT_NEAR(strip.position, c.expected, 1.0e-4f) << c.name << ": the strip follows at once";
        // The whole press and drag is one gesture, so a host that records automation gets a single
        // begin and end.
        EXPECT_EQ(gestures.log.joinIntoString(","), "begin position,end position") << c.name;
        EXPECT_FALSE(wave.dragging);
    }

    gestures.log.clear();
    wave.mouseDoubleClick(mouseEvent(wave, { 200.0f, 20.0f }, { 200.0f, 20.0f }, {}, 2));
    EXPECT_NEAR(plain("position"), 0.25f, 1.0e-6f);
    EXPECT_EQ(gestures.log.joinIntoString(","), "begin position,end position");
}

TEST_F(SampleStripTest, MarkerIgnoresPressesWhileEmptyAndTinyStripsWriteNoNan)
{
    auto& wave = strip.wave;
    GestureLog gestures(processor);
    // 0.6 differs from what the events below would write on a loaded strip: x 100 gives 0.34, x
    // 200 gives 0.70 and a double-click 0.25.
    setPlain("position", 0.6f);

    wave.mouseDown(mouseEvent(wave, { 100.0f, 20.0f }));
    wave.mouseDrag(mouseEvent(wave, { 200.0f, 20.0f }, { 100.0f, 20.0f }, {}, 1, true));
    wave.mouseUp(mouseEvent(wave, { 200.0f, 20.0f }, { 100.0f, 20.0f }, {}, 1, true));
    wave.mouseDoubleClick(mouseEvent(wave, { 100.0f, 20.0f }, { 100.0f, 20.0f }, {}, 2));
    EXPECT_NEAR(plain("position"), 0.6f, 1.0e-6f);
    EXPECT_TRUE(gestures.log.isEmpty());

    // Loaded, but the waveform area has no width: the press is taken and the value stays a number.
    load();
    // Width 9 is just the two insets of 4.5, so the area is 0 px wide and the position would be 0
    // / 0. positionAt returns no value there and the parameter is left alone. With width 10 the
    // area is 1 px, and x 5 gives 0.5 / 1.
    strip.setBounds(0, 0, 9, 100);
    wave.mouseDown(mouseEvent(wave, { 4.5f, 20.0f }));
    wave.mouseUp(mouseEvent(wave, { 4.5f, 20.0f }));
    EXPECT_NEAR(plain("position"), 0.6f, 1.0e-6f);
    EXPECT_FALSE(NimbetUI::SampleWave::positionAt(4.5f, 9).has_value());
    EXPECT_FALSE(NimbetUI::SampleWave::positionAt(4.5f, 3).has_value());
    EXPECT_NEAR(*NimbetUI::SampleWave::positionAt(5.0f, 10), 0.5f, 1.0e-6f);
}

TEST_F(SampleStripTest, WaveformOutlineStaysFiniteForOnePointAndNoArea)
{
    for (const auto& [peaks, width, height] : { std::tuple(std::vector<float> { 1.0f }, 281.0f, 37.0f),
                                                std::tuple(std::vector<float>(600, 0.5f), 0.0f, 0.0f),
                                                std::tuple(std::vector<float> { 0.0f, 1.0f }, 281.0f, 37.0f) })
    {
        const auto bounds = NimbetUI::SampleWave::peakOutline(peaks, width, height).getBounds();
        EXPECT_TRUE(std::isfinite(bounds.getX()) && std::isfinite(bounds.getWidth()));
        EXPECT_TRUE(std::isfinite(bounds.getY()) && std::isfinite(bounds.getHeight()));
        EXPECT_NEAR(bounds.getX(), 4.5f, 1.0e-4f);
        // One peak lies at the left inset with no width, while more peaks span the whole area, up
        // to 4.5 + 281 = 285.5.
        EXPECT_NEAR(bounds.getRight(), peaks.size() > 1 ? 4.5f + width : 4.5f, 1.0e-4f);
    }

    // A one-point view paints: a valid cache, and the point's body sits at the left edge.
    strip.view.peaks = { 1.0f };
    strip.view.seconds = 1.0f;
    strip.view.generation = processor.getSampleView().generation;
    paintAlone(strip);
    EXPECT_TRUE(strip.wave.cache.isValid());
}

TEST_F(SampleStripTest, ClearEmptiesTheSoundAtOnceAndKeepsGlideAndPlay)
{
    load();
    click(strip.glidePill, { 10.0f, 10.0f });
    ASSERT_EQ(plain("glide"), 1.0f);
    ASSERT_EQ(plain("play"), 1.0f);
    const int generation = processor.getSampleView().generation;
    // Loading may have raised this flag already, so it is lowered first and the true found below
    // is CLEAR's doing.
    processor.engine.sampleStore.sampleRebuilt.store(false);

    click(strip.clearPill, { 10.0f, 10.0f });

    EXPECT_FALSE(strip.isLoaded()) << "the strip shows the empty state at once";
    EXPECT_TRUE(processor.getSampleView().peaks.empty());
    EXPECT_EQ(processor.getSampleView().generation, generation + 1);
    EXPECT_FALSE(processor.engine.sampleStore.hasSample.load());
    EXPECT_TRUE(processor.engine.sampleStore.sampleRebuilt.load()) << "the audio thread is told to take it over";
    EXPECT_EQ(plain("glide"), 1.0f);
    EXPECT_EQ(plain("play"), 1.0f);
    for (auto* pill : { &strip.glidePill, &strip.grainsPill, &strip.clearPill })
        EXPECT_FALSE(pill->isEnabledNow());
    {
        // The sample data is guarded by sampleLock, so it is read with the lock held, and the
        // block lets go of it right after.
        std::lock_guard<std::mutex> lock(processor.engine.sampleStore.sampleLock);
        EXPECT_TRUE(processor.engine.sampleStore.userSample.empty());
    }
}

TEST_F(SampleStripTest, WaveformCacheFollowsTheDisplayScaleAndIsReused)
{
    load();
    const auto paintAtScale = [this](float scale) {
        juce::Image image(juce::Image::ARGB, juce::roundToInt(290 * scale), juce::roundToInt(100 * scale), true);
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        strip.paintEntireComponent(g, true);
    };

    paintAtScale(2.0f);
    auto& wave = strip.wave;
    ASSERT_TRUE(wave.cache.isValid());
    EXPECT_EQ(wave.cache.getWidth(), 580);
    EXPECT_EQ(wave.cache.getHeight(), 96);
    // The address of the pixel data tells a re-used image from a new one of the same size, which
    // width and height cannot.
    const auto* first = wave.cache.getPixelData();
    const auto key = wave.cacheKey;

    strip.update(nullptr);
    paintAtScale(2.0f);
    EXPECT_EQ(wave.cache.getPixelData(), first) << "an unchanged frame re-uses the image";
    EXPECT_EQ(wave.cacheKey, key);

    // A marker move of a whole device pixel and a scale change each render anew.
    setPlain("position", 0.5f);
    strip.update(nullptr);
    paintAtScale(2.0f);
    EXPECT_NE(wave.cache.getPixelData(), first);
    paintAtScale(1.0f);
    EXPECT_EQ(wave.cache.getWidth(), 290);
    EXPECT_EQ(wave.cache.getHeight(), 48);

    // Any other pixel scale gets an image of its own size too (the default zoom 0.9, and that zoom on a
    // dense display), so the waveform lands one to one on device pixels instead of being resampled; each side
    // is rounded to nearest, halves to even (362.5 to 362).
    for (const auto& [scale, width, height] : { std::tuple<float, int, int> { 0.9f, 261, 43 }, { 1.25f, 362, 60 },
                                                { 1.8f, 522, 86 }, { 3.0f, 870, 144 } })
    {
        paintAtScale(scale);
        EXPECT_EQ(wave.cache.getWidth(), width) << scale;
        EXPECT_EQ(wave.cache.getHeight(), height) << scale;
        EXPECT_TRUE(wave.cacheKey.endsWith("@" + juce::String(scale))) << wave.cacheKey;
    }
}

TEST_F(SampleStripTest, PlayheadsAreDrawnForActiveVoicesOnly)
{
    load();
    // The marker is moved to the left end to keep it out of the middle columns that are searched
    // for white.
    setPlain("position", 0.0f);
    strip.update(nullptr);
    const auto wavePixels = [this] {
        auto image = paintAlone(strip);
        return image.getClippedImage(strip.wave.getBounds());
    };
    // The middle of the waveform area, in wave coordinates.
    const auto whiteIn = [](const juce::Image& image) {
        return pixelsNear(image, R(143, 8, 5, 28), juce::Colours::white, 60);
    };

    Nimbet::Engine::Picture picture;
    // A negative playhead marks an idle voice, so the voices stay undrawn until one is given a
    // place.
    std::fill(std::begin(picture.playheads), std::end(picture.playheads), -1.0f);
    strip.update(&picture);
    EXPECT_EQ(whiteIn(wavePixels()), 0) << "idle voices draw nothing";

    // 140 + 4.5 = 144.5 is the middle of column 144, so a thin line there fills one column rather
    // than two halves.
    picture.playheads[3] = 140.0f / 281.0f; // a whole pixel column at x 144
    picture.voiceLevel[3] = 1.0f;
    strip.update(&picture);
    EXPECT_GT(whiteIn(wavePixels()), 10);

    // A playhead past the end is drawn at the right end.
    picture.playheads[3] = 3.0f;
    strip.update(&picture);
    const auto image = wavePixels();
    EXPECT_EQ(whiteIn(image), 0);
    EXPECT_GT(pixelsNear(image, R(283, 8, 4, 28), juce::Colours::white, 60), 10);
}

TEST_F(SampleStripTest, SpreadHighlightGrowsWithSwirl)
{
    // A one-second sound of full peaks, the marker in the middle.
    strip.view.peaks.assign(600, 1.0f);
    // With one second over 281 px, a time of s seconds is s * 281 px wide. The view is written by
    // hand, and the updates below have to leave it in place.
    strip.view.seconds = 1.0f;
    setPlain("position", 0.5f);

    // The half-width is 0.004 s plus 0.3 s times swirl squared: swirl 0.5 gives 0.004 + 0.3 * 0.25
    // = 0.079.
    for (const auto& [swirl, seconds] : { std::pair(0.0f, 0.004f), std::pair(1.0f, 0.304f), std::pair(0.5f, 0.079f) })
    {
        setPlain("swirl", swirl);
        strip.update(nullptr);
        const auto image = paintAlone(strip).getClippedImage(strip.wave.getBounds());
        int tinted = 0; // columns of the waveform's middle row drawn in the marker's tint
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt(x, 24);
            // The tint has clearly more green than red, while the body colour 0xff3b414b has just
            // 6 more, so a limit of 25 tells them apart.
            if (p.getGreen() - p.getRed() > 25)
                ++tinted;
        }
        const float spread = seconds * 281.0f;
        // The tint reaches out to both sides, with about 2 px more for the middle: swirl 1 gives
        // 0.304 * 281 = 85.4 and so about 173 columns, swirl 0 about 4.
        EXPECT_NEAR(tinted, 2.0f * spread + 2.0f, 2.0f) << "swirl " << swirl;
    }
}

TEST_F(SampleStripTest, UpdateRepaintsOnlyWhatChanged)
{
    // Every area a repaint asks for, as the strip hands it on (a child's in the strip's space).
    strip.setVisible(true);
    // JUCE drops the repaint requests of a component that is not visible, so without the
    // setVisible above the log would stay empty.
    auto* log = new testing_support::RepaintLog({ 0, 0, 290, 100 });
    strip.setCachedComponentImage(log); // the strip owns it
    strip.update(nullptr);
    log->areas.clear();

    Nimbet::EnginePicture picture;
    std::fill(std::begin(picture.playheads), std::end(picture.playheads), -1.0f);
    strip.update(&picture);
    strip.update(nullptr);
    EXPECT_TRUE(log->areas.empty()) << "nothing changed, nothing is repainted";

    picture.playheads[2] = 0.4f;
    picture.voiceLevel[2] = 0.5f;
    strip.update(&picture);
    ASSERT_EQ(log->areas.size(), 1u);
    EXPECT_EQ(log->areas[0], strip.wave.getBounds()) << "a moved playhead repaints the waveform only";

    log->areas.clear();
    setPlain("position", 0.7f);
    strip.update(&picture);
    // The wave lies within the strip, so one request for the whole strip covers it, and a further
    // one for the wave would fail this count.
    ASSERT_EQ(log->areas.size(), 1u);
    EXPECT_EQ(log->areas[0], strip.getLocalBounds()) << "the marker's move repaints the strip";

    log->areas.clear();
    load();
    // load calls update itself, so the request is already in the log here.
    EXPECT_EQ(log->areas.size(), 1u) << "a new sound repaints the strip";
}
