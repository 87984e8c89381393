// The scene view's panel for the user's own sound: title, waveform and the REC, GLIDE, GRAINS and CLEAR pills.
#include "SampleStrip.h"

#include "Deck9.h"
#include "Fonts.h"
#include "Help.h"
#include "ParameterGesture.h"
#include "Params.h"

#include <cmath>

namespace NimbetUI
{
// Wires four pills and a waveform to the processor and keeps the copies of its state that they
// draw from. The pills' functions read the parameters and those copies, and their clicks change
// the processor or call the owner's hooks. update is the one path by which the copies are
// refreshed, and it decides how much to repaint, so it has to run regularly and after a direct
// change. The waveform reads this object's fields while painting, so it depends on the strip
// outliving it.
SampleStrip::SampleStrip(NimbetProcessor& p) : processor(p)
{
    wave.setMouseCursor(juce::MouseCursor::IBeamCursor);

    recPill.label = [this] { return recording ? "STOP  " + secondsText(recordedSeconds) + " s" : juce::String("REC"); };
    recPill.isOn = [this] { return recording; };
    recPill.onClick = [this] { toggleRecording(); };
    recPill.led = recordRed;

    const auto loaded = [this] { return isLoaded(); };
    glidePill.label = [] { return juce::String("GLIDE"); };
    glidePill.isOn = [this] { return rawValue("glide", 0.0f) >= 0.5f; };
    glidePill.enabledWhen = loaded;
    glidePill.onClick = [this] { toggleGlide(); };

    grainsPill.label = [] { return juce::String("GRAINS"); };
    grainsPill.isOn = [this] { return grainsOpen && grainsOpen(); };
    grainsPill.enabledWhen = loaded;
    grainsPill.onClick = [this] {
        if (onGrains)
            onGrains();
    };
    grainsPill.opensPanel = true;

    clearPill.label = [] { return juce::String("CLEAR"); };
    clearPill.enabledWhen = loaded;
    clearPill.onClick = [this] { clearSample(); };
    clearPill.showLed = false;

    tulo::setHelp(recPill, "Rec", "Records what comes into VARELIN (up to 10 s), then plays it from your keys.");
    tulo::setHelp(glidePill, "Glide",
                  "On: each note plays on through your sound. Off: it holds at the marker, as a pad.");
    tulo::setHelp(grainsPill, "Grains", "Opens the grain controls: size, shape, reverse, drift and more.");
    tulo::setHelp(clearPill, "Clear", "Takes your sound out. The keys go back to playing a frozen nimbet.");
    tulo::setHelp(wave, "Sample", "Your sound. Drag the marker to choose where the notes play from.");

    for (auto* child : std::initializer_list<juce::Component*> { &wave, &recPill, &glidePill, &grainsPill, &clearPill })
        addAndMakeVisible(child);

    // -1 means no playhead: the waveform skips values below zero, whereas 0 would draw a line at
    // its left edge.
    std::fill(std::begin(playheads), std::end(playheads), -1.0f);
    update(nullptr);
}

float SampleStrip::rawValue(const char* id, float fallback) const
{
    const auto* value = processor.parameters.getRawParameterValue(id);
    return value != nullptr ? value->load() : fallback;
}

void SampleStrip::update(const Nimbet::Engine::Picture* picture)
{
    // The generation number stands for the whole view, so the held peaks and name are replaced
    // just when it changes.
    auto latest = processor.getSampleView();
    if (latest.generation != view.generation)
        view = std::move(latest);

    auto& engine = processor.engine;
    recording = engine.recState.load() == 1;
    // Before the host prepares the plug-in the rate may not be known yet: nothing is shown as recorded then.
    const float rate = engine.rate;
    // The sample count becomes seconds: 72000 samples at a rate of 48000 give 1.5.
    recordedSeconds = rate > 0.0f ? (float) engine.recCount.load() / rate : 0.0f;

    // The last known value serves as the fallback, so a missing parameter leaves the marker and
    // its spread where they were.
    position = rawValue("position", position);
    swirl = rawValue("swirl", swirl);

    if (picture != nullptr)
        for (int i = 0; i < 8; ++i)
        {
            playheads[i] = picture->playheads[i];
            voiceLevels[i] = picture->voiceLevel[i];
        }

    // The time enters as its one-decimal text, so a running recording repaints the strip when the
    // shown tenth changes, not on every call. A new item that the strip draws needs a place in
    // this key too.
    look::PaintKey strip;
    strip << view.generation << recording << secondsText(recordedSeconds) << position << swirl << isLoaded()
          << glidePill.isOnNow() << grainsPill.isOnNow();
    look::PaintKey heads;
    for (int i = 0; i < 8; ++i)
        heads << playheads[i] << voiceLevels[i];
    if (strip != shownStrip)
        repaint();
    else if (heads != shownHeads)
        wave.repaint();
    // Both keys are stored whichever branch ran, because repainting the strip repaints the
    // waveform inside it as well.
    shownStrip = strip;
    shownHeads = heads;
}

juce::String SampleStrip::detailText(const NimbetProcessor::SampleView& v)
{
    if (v.peaks.empty())
        return "YOUR OWN SOUND, FROM THE KEYS";

    auto text = v.name.toUpperCase();
    if (v.root >= 0.0f)
    {
        // A root of 60.3 rounds to 60, which gives name index 0 and octave 60 / 12 - 1 = 4. The
        // check for a negative root above keeps the index valid.
        const int r = juce::roundToInt(v.root);
        text << "   " << Params::noteNames()[r % 12] << juce::String(r / 12 - 1);
    }
    return text + "   " + secondsText(v.seconds) + " s";
}

void SampleStrip::resized()
{
    // The rows take 18 + 48 + 8 + 22 = 96 px of height. CLEAR is cut from the right of what the
    // other pills leave, so below a width of 284 px it shrinks rather than overlapping GRAINS.
    auto area = getLocalBounds();
    area.removeFromTop(18);
    wave.setBounds(area.removeFromTop(48));
    area.removeFromTop(8);
    auto row = area.removeFromTop(22);
    recPill.setBounds(row.removeFromLeft(92));
    row.removeFromLeft(6);
    glidePill.setBounds(row.removeFromLeft(64));
    row.removeFromLeft(6);
    grainsPill.setBounds(row.removeFromLeft(70));
    clearPill.setBounds(row.removeFromRight(46));
}

void SampleStrip::paint(juce::Graphics& g)
{
    namespace deck9 = look::deck9;
    const int w = getWidth();
    const int rowHeight = std::min(getHeight(), 12);

    g.setColour(isLoaded() ? deck9::accent : deck9::caption);
    static const auto titleFont = tulo::fonts::sans(8.5f, tulo::fonts::medium).withExtraKerningFactor(0.26f);
    g.setFont(titleFont);
    titleText.drawText(g, "SAMPLE", juce::Rectangle<int>(0, 0, w, rowHeight).toFloat(), juce::Justification::centredLeft,
                       false);

    g.setColour(deck9::caption);
    static const auto detailFont = tulo::fonts::sans(8.5f, tulo::fonts::medium).withExtraKerningFactor(0.12f);
    g.setFont(detailFont);
    detailLine.drawFittedText(g, detailText(view), { 56, 0, std::max(0, w - 56), rowHeight },
                              juce::Justification::centredRight, 1, 0.8f);
}

void SampleStrip::toggleRecording()
{
    auto& engine = processor.engine;
    if (engine.recState.load() == 1)
    {
        // Only a running recording is stopped: the audio thread may have just finished it on a full buffer,
        // and either way the take is collected here at once.
        int running = 1;
        // The exchange writes 2 only if the state is still 1, so a state the audio thread has just
        // set is not overwritten. finishRecording runs in both cases.
        engine.recState.compare_exchange_strong(running, 2);
        const auto error = processor.finishRecording();
        if (error.isNotEmpty() && onError)
            onError(error);
    }
    else
    {
        // A finished take that was not collected yet is dropped. The count is zero before the audio
        // thread can see the new state.
        processor.recordingEndPosted.store(false);
        engine.recCount.store(0);
        engine.recState.store(1);
    }
    // Shows the new state at once instead of at the owner's next update; the null picture leaves
    // the playheads as they are.
    update(nullptr);
}

void SampleStrip::toggleGlide()
{
    // getValue is normalised, so anything below 0.5 counts as off and is switched to 1.
    if (auto* glide = processor.parameters.getParameter("glide"))
        tulo::setAsGesture(*glide, glide->getValue() < 0.5f ? 1.0f : 0.0f);
}

void SampleStrip::clearSample()
{
    processor.clearSample();
    update(nullptr);
}
} // namespace NimbetUI
