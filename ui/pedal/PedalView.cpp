// The pedal view's construction, layout, painting, frame and name-plate key set.
#include "PedalView.h"

#include "Help.h"
#include "ParameterGesture.h"
#include "Params.h"
#include "PedalArt.h"
#include "PedalArtData.h"
#include "PedalSwitchPositions.h"
#include "PluginProcessor.h"

#include <cmath>

namespace NimbetUI
{
namespace
{
// Builds a pedal out of bitmap layers, with child components that take the mouse while the view
// paints their artwork. Controls write parameters as gestures, and values already in place are
// left alone. paint reads the parameters live, while tick compares them with what was last shown
// and repaints the areas that differ, so host automation becomes visible through tick. tick also
// supplies the playing note that a click on the name plate uses, and it runs the LED blink that
// confirms the click; it therefore has to be called regularly with the elapsed seconds.
juce::Image decode(const char* data, int size)
{
    return juce::ImageCache::getFromMemory(data, size);
}

// One change gesture, made only when the parameter is not already within 1e-6 of the target.
void writeIfDiffers(juce::RangedAudioParameter* parameter, float normalised)
{
    if (parameter != nullptr && std::abs(parameter->getValue() - normalised) >= 1.0e-6f)
        tulo::setAsGesture(*parameter, normalised);
}

// Turns a plain index into the normalised value the parameter takes, so callers need not know its
// range. A null parameter is ignored.
void writeIndex(juce::RangedAudioParameter* parameter, int index)
{
    if (parameter != nullptr)
        writeIfDiffers(parameter, parameter->convertTo0to1(static_cast<float>(index)));
}

// Undoes the normalisation and rounds, because the conversion back may land slightly off a whole
// number. A missing parameter reads as index 0.
int roundedIndex(const juce::RangedAudioParameter* parameter)
{
    if (parameter == nullptr)
        return 0;
    return static_cast<int>(std::nearbyint(parameter->convertFrom0to1(parameter->getValue())));
}

// The artwork sits on half pixels while repaint and child bounds need whole ones, so each drawing
// rectangle has an integer partner that encloses it: the first spans 81.5 to 216 across and its
// area 81 to 216. If one moves, its partner has to follow, or edges are left unpainted.
const juce::Rectangle<float> switchArt[3] { { 81.5f, 383.0f, 134.5f, 114.5f },
                                            { 191.0f, 383.0f, 134.5f, 114.5f },
                                            { 300.5f, 383.0f, 134.0f, 114.5f } };
const juce::Rectangle<int> switchAreas[3] { { 81, 383, 135, 115 }, { 191, 383, 135, 115 }, { 300, 383, 135, 115 } };
const juce::Rectangle<int> knobBounds[6] { { 79, 91, 84, 84 },  { 188, 91, 84, 84 },  { 297, 91, 84, 84 },
                                           { 79, 245, 84, 84 }, { 188, 245, 84, 84 }, { 297, 245, 84, 84 } };
const juce::Rectangle<float> bypassLedArt { 92.0f, 565.5f, 57.5f, 58.5f };
const juce::Rectangle<float> freezeLedArt { 310.5f, 565.5f, 57.5f, 58.5f };
const juce::Rectangle<int> bypassLedArea { 92, 565, 58, 59 };
const juce::Rectangle<int> freezeLedArea { 310, 565, 58, 59 };
const juce::Rectangle<float> bypassFootArt { 65.5f, 603.5f, 139.0f, 144.0f };
const juce::Rectangle<float> freezeFootArt { 284.2f, 603.5f, 139.0f, 144.0f };
const juce::Rectangle<int> bypassFootArea { 65, 603, 140, 145 };
const juce::Rectangle<int> freezeFootArea { 284, 603, 140, 145 };
} // namespace

PedalView::PedalView(NimbetProcessor& p) : processor(p)
{
    using namespace PedalArtData;
    baseArt = decode(base_png, base_pngSize);
    labelArt = decode(labels_png, labels_pngSize);
    knobStrip = decode(knob_png, knob_pngSize);
    footUp = decode(foot_up_png, foot_up_pngSize);
    footDown = decode(foot_down_png, foot_down_pngSize);
    bypassLed = decode(led0_on_png, led0_on_pngSize);
    freezeLed = decode(led1_on_png, led1_on_pngSize);
    // Indexed by switch and then by position, the order in which paint picks from toggleArt. The
    // sizes below have to keep the same order.
    const char* const toggles[3][3] { { toggle0_0_png, toggle0_1_png, toggle0_2_png },
                                      { toggle1_0_png, toggle1_1_png, toggle1_2_png },
                                      { toggle2_0_png, toggle2_1_png, toggle2_2_png } };
    const int toggleSizes[3][3] { { toggle0_0_pngSize, toggle0_1_pngSize, toggle0_2_pngSize },
                                  { toggle1_0_pngSize, toggle1_1_pngSize, toggle1_2_pngSize },
                                  { toggle2_0_pngSize, toggle2_1_pngSize, toggle2_2_pngSize } };
    for (int s = 0; s < 3; ++s)
        for (int k = 0; k < 3; ++k)
            toggleArt[s][k] = decode(toggles[s][k], toggleSizes[s][k]);

    // The parameter is looked up once and its pointer kept in the getter, which suits knobs that
    // stay on one parameter. The moon knob below looks its parameter up on each call instead,
    // since its target changes.
    auto byId = [this](const char* id) {
        auto* parameter = processor.parameters.getParameter(id);
        return [parameter]() -> juce::RangedAudioParameter* { return parameter; };
    };
    addKnob(byId("glitter"), "Glitter", "Sparkle: from a smooth glow to bright, high glints.");
    addKnob(byId("swirl"), "Swirl", "Movement: from a gentle shimmer to a wide, swirling cloud.");
    addKnob(byId("bloom"), "Bloom", "How big it grows, and how long it rings on.");
    addKnob(byId("massive"), "Massive", "Makes the nimbet and moons wider, deeper and heavier.");
    addKnob(
        [this]() -> juce::RangedAudioParameter* {
            static const char* const amounts[] { "echo", "shimmer", "deep" };
            return processor.parameters.getParameter(amounts[moon()]);
        },
        "Moon", "How much of the moon picked on the MOON switch.");
    addKnob(byId("mix"), "Mix", "Your sound on its own, through to all nimbet.");

    // Index 4 is the moon knob because it is the fifth one added; the order of the addKnob calls
    // also has to match knobBounds and the artwork's centres. Grabbing it with all three moons off
    // switches on the one moon() falls back to, so that the turned amount belongs to a moon that
    // is on.
    pedalKnobs[4]->onGrab = [this] {
        static const char* const switches[] { "echoOn", "shimmerOn", "deepOn" };
        writeIfDiffers(processor.parameters.getParameter(switches[moon()]), 1.0f);
    };

    addSwitches();
    addFootswitches();

    addAndMakeVisible(bypassSwitch);
    addAndMakeVisible(freezeSwitch);
    // Clicks pass through the plate to the view, whose own mouseDown handles them.
    namePlate.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(namePlate);

    // setSize leads to resized, which places whatever the two vectors hold, so it comes after the
    // children are added.
    setSize(viewWidth, viewHeight);
}

void PedalView::addKnob(std::function<juce::RangedAudioParameter*()> getter, const juce::String& title,
                        const juce::String& text)
{
    // The index is taken before the push, so it is this knob's own slot. The callback keeps the
    // number and not a pointer, and knobArea looks the knob up when needed.
    const int index = static_cast<int>(pedalKnobs.size());
    auto knob = std::make_unique<PedalKnob>();
    knob->findParameter = std::move(getter);
    knob->repaintArt = [this, index] { repaint(knobArea(index)); };
    tulo::setHelp(*knob, title, text);
    addAndMakeVisible(*knob);
    pedalKnobs.push_back(std::move(knob));
}

void PedalView::addSwitches()
{
    // The callbacks below keep these pointers by value. Either may be null, which the index
    // helpers accept.
    auto* keyScale = processor.parameters.getParameter("keyScale");
    auto* tail = processor.parameters.getParameter("tail");

    auto moonSwitch = std::make_unique<PedalToggle>(
        0, [this] { return moon(); },
        [this](int position) {
            static const char* const switches[] { "echoOn", "shimmerOn", "deepOn" };
            // All three switches are written, so picking one moon turns the others off: position 1
            // leaves echoOn at 0, shimmerOn at 1 and deepOn at 0. Those already right get no
            // gesture.
            for (int m = 0; m < 3; ++m)
                writeIfDiffers(processor.parameters.getParameter(switches[m]), m == position ? 1.0f : 0.0f);
            // Remembered so that moon() can still name a choice once all three switches are off.
            processor.selectedMoon = position;
            repaint(switchAreas[0]);
        });
    // The reading is coarser than the parameter: a scale beyond the first three still shows as one
    // of the three positions, but moving the switch writes just index 0, 1 or 2.
    auto noteSwitch = std::make_unique<PedalToggle>(
        1, [keyScale] { return pedalPositions::noteSwitchPosition(roundedIndex(keyScale)); },
        [this, keyScale](int position) {
            writeIndex(keyScale, pedalPositions::scaleForNotePosition(position));
            repaint(switchAreas[1]);
        });
    auto tailSwitch = std::make_unique<PedalToggle>(
        2, [tail] { return roundedIndex(tail); },
        [this, tail](int position) {
            writeIndex(tail, position);
            repaint(switchAreas[2]);
        });

    tulo::setHelp(*moonSwitch, "Moon", "Which moon plays: ECHO, SHIMMER (octaves up) or DEEP (an octave down).");
    tulo::setHelp(*noteSwitch, "Notes",
                  "The key's major or minor notes ring, or all twelve. Click VARELIN to set the key.");
    tulo::setHelp(*tailSwitch, "Tail", "How long the bloom hangs on: shorter, as BLOOM sets it, or endless.");

    for (auto* toggle : { moonSwitch.get(), noteSwitch.get(), tailSwitch.get() })
        addAndMakeVisible(*toggle);
    // The push order has to match switchAreas and toggleArt, which are read by the same index. The
    // raw pointers in the loop above are taken before these moves empty the local owners.
    pedalToggles.push_back(std::move(moonSwitch));
    pedalToggles.push_back(std::move(noteSwitch));
    pedalToggles.push_back(std::move(tailSwitch));
}

void PedalView::addFootswitches()
{
    bypassParameter = processor.parameters.getParameter("bypass");
    freezeParameter = processor.parameters.getParameter("freeze");

    bypassSwitch.onPress = [this] {
        if (bypassParameter != nullptr)
            writeIfDiffers(bypassParameter, bypassParameter->getValue() >= 0.5f ? 0.0f : 1.0f);
        // Repainted even when no parameter changed, because the foot artwork depends on isDown as
        // well.
        repaint(bypassFootArea);
    };
    bypassSwitch.onRelease = [this](double) { repaint(bypassFootArea); };

    // A tap toggles freeze; holding the switch after it turned freeze on makes the freeze last only
    // while held.
    freezeSwitch.onPress = [this] {
        if (freezeParameter != nullptr)
        {
            // Records whether this press turned freeze on. A press that turned it off clears the
            // flag, so a long hold then has nothing to undo on release.
            freezeLatched = freezeParameter->getValue() < 0.5f;
            writeIfDiffers(freezeParameter, freezeLatched ? 1.0f : 0.0f);
        }
        repaint(freezeFootArea);
    };
    freezeSwitch.onRelease = [this](double heldSeconds) {
        // A tap of 0.2 s leaves freeze on; a hold of 1.2 s turns it off again. The last test skips
        // the gesture if something else has switched freeze off meanwhile.
        if (freezeParameter != nullptr && heldSeconds > 0.45 && freezeLatched
            && std::abs(freezeParameter->getValue()) >= 1.0e-6f)
            tulo::setAsGesture(*freezeParameter, 0.0f);
        repaint(freezeFootArea);
    };

    tulo::setHelp(bypassSwitch, "Bypass", "Your sound passes through untouched. The light shows VARELIN is on.");
    tulo::setHelp(freezeSwitch, "Freeze",
                  "Tap to hold the nimbet as an endless pad. Hold it down to freeze only while held.");
}

float PedalView::plain(const char* parameterId) const
{
    // Reads the unnormalised value; a missing parameter gives 0, which callers take as off.
    const auto* value = processor.parameters.getRawParameterValue(parameterId);
    return value != nullptr ? value->load() : 0.0f;
}

// If several moons are on, the first in the order echo, shimmer, deep wins. With none on, the
// remembered choice is used, clamped because callers index three-element arrays with the result.
int PedalView::moon() const
{
    if (plain("echoOn") >= 0.5f)
        return 0;
    if (plain("shimmerOn") >= 0.5f)
        return 1;
    if (plain("deepOn") >= 0.5f)
        return 2;
    return juce::jlimit(0, 2, processor.selectedMoon);
}

void PedalView::resized()
{
    // Positions are fixed pixels for the view's own size and do not scale with it. The bounds are
    // the mouse areas; the artwork is placed separately in paint.
    for (size_t i = 0; i < pedalKnobs.size() && i < 6; ++i)
        pedalKnobs[i]->setBounds(knobBounds[i]);
    for (size_t i = 0; i < pedalToggles.size() && i < 3; ++i)
        pedalToggles[i]->setBounds(switchAreas[i]);
    bypassSwitch.setBounds(75, 612, 92, 92);
    freezeSwitch.setBounds(293, 612, 92, 92);
    namePlate.setBounds(74, 500, 311, 52);
}

// Places a knob's film frame relative to the lower middle knob at (460, 584.8) and halves artwork
// pixels to view pixels. For index 0, bx is (241.3 - 460 + 340) / 2 = 60.65 and by is 74.75;
// rounding outwards gives x 60, y 74, width 153 and height 157. An index outside 0..5 is clamped.
juce::Rectangle<int> PedalView::knobFrameArea(int index)
{
    const auto centre = pedalArt::knobs[static_cast<size_t>(juce::jlimit(0, 5, index))];
    const float bx = ((centre.x - 460.0f) + 340.0f) * 0.5f;
    const float by = ((centre.y - 584.8f) + 456.0f) * 0.5f;
    const int x = static_cast<int>(std::floor(bx));
    const int y = static_cast<int>(std::floor(by));
    const int right = static_cast<int>(std::ceil(bx + 151.5f));
    const int bottom = static_cast<int>(std::ceil(by + 156.0f));
    return { x, y, right - x, bottom - y };
}

// The film frame can extend beyond the mouse bounds, so a repaint covers both. An index without a
// knob still yields the frame.
juce::Rectangle<int> PedalView::knobArea(int index) const
{
    const auto frame = knobFrameArea(index);
    const auto bounds = index >= 0 && index < static_cast<int>(pedalKnobs.size())
                            ? pedalKnobs[static_cast<size_t>(index)]->getBounds()
                            : juce::Rectangle<int>();
    if (frame.isEmpty())
        return bounds;
    if (bounds.isEmpty())
        return frame;
    return frame.getUnion(bounds);
}

void PedalView::repaintLeds()
{
    repaint(bypassLedArea);
    repaint(freezeLedArea);
}

void PedalView::paint(juce::Graphics& g)
{
    // Every piece is the artwork resampled at high quality onto its place; kept, it is a plain copy.
    const auto piece = [&g](look::PaintCache& cache, const juce::Image& image, juce::Rectangle<float> area) {
        if (! image.isValid())
            return;
        look::PaintKey key;
        // The image is part of the key, so a slot whose artwork changes, such as a pressed
        // footswitch, is redrawn.
        key << image << area;
        cache.draw(g, area.getSmallestIntegerContainer(), key, [&](juce::Graphics& kept) {
            kept.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
            kept.drawImage(image, area, juce::RectanglePlacement::stretchToFit);
        });
    };
    const auto whole = getLocalBounds().toFloat();
    // Pieces are painted back to front: base, lights, switches, knobs, footswitches, and the
    // printed labels over everything. Moving one changes what covers what.
    piece(pieces[base], baseArt, whole);

    bool bypassOn = false, freezeOn = false;
    // While a blink runs, both lights follow its phase and ignore the parameters. From 0.8 s down
    // they are lit between 0.6 and 0.4 exclusive of neither flash's gap: lit from just under 0.8
    // to 0.6, dark to 0.4, lit to 0.2, then dark.
    if (blinkLeft > 0.0f)
        bypassOn = freezeOn = std::fmod(blinkLeft, 0.4f) > 0.2f;
    else
    {
        // The light means the effect is active, so it is lit when the bypass parameter is off.
        bypassOn = bypassParameter != nullptr && bypassParameter->getValue() < 0.5f;
        freezeOn = freezeParameter != nullptr && freezeParameter->getValue() >= 0.5f;
    }
    if (bypassOn)
        piece(pieces[bypassLight], bypassLed, bypassLedArt);
    if (freezeOn)
        piece(pieces[freezeLight], freezeLed, freezeLedArt);

    for (size_t s = 0; s < pedalToggles.size() && s < 3; ++s)
    {
        const auto& toggle = *pedalToggles[s];
        // The position indexes toggleArt, and the tail switch returns its parameter's index
        // unchecked, so it is held to 0..2 here.
        const int position = juce::jlimit(0, 2, toggle.currentPosition ? toggle.currentPosition() : 0);
        const auto& art = toggleArt[s][position];
        piece(pieces[firstSwitch + (int) s], art, switchArt[s]);
    }

    if (knobStrip.isValid())
    {
        // The strip stacks 81 frames, matching knobFrame's range of 0 to 80. A value of 0.5 picks
        // frame 40, whose source rows start at 40 x frameHeight.
        const int frameHeight = knobStrip.getHeight() / 81;
        for (size_t i = 0; i < pedalKnobs.size() && i < 6; ++i)
        {
            const auto& knob = *pedalKnobs[i];
            const auto* parameter = knob.findParameter ? knob.findParameter() : nullptr;
            const int frame = parameter != nullptr ? pedalPositions::knobFrame(parameter->getValue()) : 0;
            const auto area = knobFrameArea(static_cast<int>(i));
            look::PaintKey key;
            key << knobStrip << area << frame;
            pieces[firstKnob + (int) i].draw(g, area, key, [&](juce::Graphics& kept) {
                kept.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
                kept.drawImage(knobStrip, area.getX(), area.getY(), area.getWidth(), area.getHeight(), 0,
                               frame * frameHeight, knobStrip.getWidth(), frameHeight);
            });
        }
    }

    const auto& bypassArt = bypassSwitch.isDown ? footDown : footUp;
    const auto& freezeArt = freezeSwitch.isDown ? footDown : footUp;
    piece(pieces[bypassFoot], bypassArt, bypassFootArt);
    piece(pieces[freezeFoot], freezeArt, freezeFootArt);
    piece(pieces[labels], labelArt, whole);
}

void PedalView::tick(float seconds)
{
    for (size_t i = 0; i < pedalKnobs.size(); ++i)
    {
        auto& knob = *pedalKnobs[i];
        auto* parameter = knob.findParameter ? knob.findParameter() : nullptr;
        const float value = parameter != nullptr ? parameter->getValue() : 0.0f;
        // The parameter is compared as well as the value, because the moon knob can switch to
        // another parameter that holds the same value. shownValue moves just when a repaint is
        // due, so a slow drift adds up until it reaches the threshold.
        if (parameter != knob.shownParameter || std::abs(value - knob.shownValue) >= 1.0e-5f)
        {
            knob.shownParameter = parameter;
            knob.shownValue = value;
            repaint(knobArea(static_cast<int>(i)));
        }
    }

    for (size_t s = 0; s < pedalToggles.size() && s < 3; ++s)
    {
        auto& toggle = *pedalToggles[s];
        const int position = toggle.currentPosition ? toggle.currentPosition() : 0;
        if (position != toggle.shownPosition)
        {
            toggle.shownPosition = position;
            repaint(switchAreas[s]);
        }
    }

    // These tests have to agree with the ones in paint, or a light could change there without its
    // area being repainted here.
    const bool bypassNow = bypassParameter != nullptr && bypassParameter->getValue() < 0.5f;
    const bool freezeNow = freezeParameter != nullptr && freezeParameter->getValue() >= 0.5f;
    if (bypassNow != bypassLit || freezeNow != freezeLit)
    {
        bypassLit = bypassNow;
        freezeLit = freezeNow;
        repaintLeds();
    }

    int root = 0;
    {
        // The inner block ends the lock right after two numbers are copied, so no painting or text
        // work happens while it is held.
        const juce::SpinLock::ScopedLockType lock(processor.pictureLock);
        playingNote = processor.picture.pitch;
        root = processor.picture.keyRoot;
    }

    if (blinkLeft > 0.0f)
    {
        const float old = blinkLeft;
        const float next = old - seconds;
        blinkLeft = std::max(next, 0.0f);
        // Repaints when the phase flips, not on every tick: going from 0.62 to 0.59 crosses 0.6
        // and turns the lights off. The end is tested separately so that the lights return to the
        // parameters' state.
        if (next <= 0.0f || (std::fmod(old, 0.4f) > 0.2f) != (std::fmod(next, 0.4f) > 0.2f))
            repaintLeds();
    }

    const auto name = Params::noteNames()[juce::jlimit(0, 11, root)];
    // The help text is rebuilt just when the key name changes, not on every tick.
    if (name != shownKey)
    {
        shownKey = name;
        tulo::setHelp(namePlate, "Key",
                      "Now " + name + ". Click VARELIN while a note plays to set the key to that note.");
    }
}

void PedalView::mouseDown(const juce::MouseEvent& e)
{
    const auto p = e.position;
    // The hit area is the printed plate at half-pixel edges. The negated test turns away NaN
    // together with negative notes, so a click without a playing note does nothing.
    if (! (p.x >= 74.5f && p.x < 385.5f && p.y >= 500.5f && p.y < 552.5f) || ! (playingNote >= 0.0f))
        return;

    // The cap applies before the conversion, so the integer stays in range. A note of 64.4 rounds
    // to 64 and gives root 4.
    const int root = static_cast<int>(std::nearbyint(juce::jmin(playingNote, 1000.0f))) % 12;
    if (auto* keyAuto = processor.parameters.getParameter("keyAuto"))
        writeIfDiffers(keyAuto, 0.0f);
    writeIndex(processor.parameters.getParameter("keyRoot"), root);
    // Starts two flashes. 0.8 itself falls in a dark phase, so the next tick sees the phase flip
    // and asks for the first repaint.
    blinkLeft = 0.8f;
}
} // namespace NimbetUI
