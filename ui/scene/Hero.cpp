// The scene view: construction, layout, hit tests and mouse handling.
#include "Hero.h"

#include "Edition.h"
#include "Help.h"
#include "NotePick.h"
#include "ParameterGesture.h"
#include "Params.h"
#include "PluginProcessor.h"

#include <cmath>

namespace NimbetUI
{
namespace geometry = heroGeometry;

namespace
{
// The writes of a note-dot click, done on the processor's parameters.
struct ProcessorPickActions : notePick::Actions
{
    explicit ProcessorPickActions(NimbetProcessor& p) : processor(p) {}

    void fixKey(int root, int scale) override
    {
        write("keyAuto", 0.0f);
        write("keyRoot", (float) root);
        write("keyScale", (float) scale);
    }

    void setNotePicks(int mask, int scale) override { processor.setNotePicks(mask, scale); }

    // Takes the value in the parameter's own units and normalises it, since setAsGesture works on
    // the 0 to 1 range. An id with no parameter is skipped, so fixKey still writes the others.
    void write(const char* id, float plain)
    {
        if (auto* p = processor.parameters.getParameter(id))
            tulo::setAsGesture(*p, p->convertTo0to1(plain));
    }

    NimbetProcessor& processor;
};

// The switches of the bottom row's cells, left to right.
const char* const rowSwitches[geometry::rowCells] = { "echoOn", "shimmerOn", "deepOn", "ghostOn", "freeze" };
} // namespace

const char* const Hero::moonNames[4] = { "ECHO", "SHIMMER", "DEEP", "GHOST" };

// Both arrays follow the order of moonNames, so one index picks a moon's name, amount and kind
// alike. An id the processor lacks leaves a null entry, which readers have to check.
Hero::MoonParameters::MoonParameters(NimbetProcessor& p)
    : amount { p.parameters.getParameter("echo"), p.parameters.getParameter("shimmer"), p.parameters.getParameter("deep"),
               p.parameters.getParameter("ghost") },
      kind { p.parameters.getParameter("echoTime"), p.parameters.getParameter("shimmerHeight"),
             p.parameters.getParameter("deepTail"), p.parameters.getParameter("ghostSwell") }
{
}

Hero::Hero(NimbetProcessor& p) : processor(p), strip(p), grains(p), moonParameters(p)
{
    for (int i = 0; i < 12; ++i)
    {
        if constexpr (! pedalEdition)
        {
            tulo::setHelp(noteZones[(size_t) i], "Note",
                          "Click to switch this note's bloom on or off. ALL ON puts the key back.");
            // The zones let clicks fall through to the view, whose own mouse handlers find notes,
            // cells and moons by geometry.
            noteZones[(size_t) i].setInterceptsMouseClicks(false, false);
        }
    }

    for (auto& zone : rowZones)
    {
        zone.setInterceptsMouseClicks(false, false);
        addAndMakeVisible(zone);
    }
    if constexpr (! pedalEdition)
        for (auto& zone : noteZones)
            addAndMakeVisible(zone);
    addAndMakeVisible(strip);
    // Added without being shown: the panel stays hidden until the strip's onGrains callback
    // toggles it.
    addChildComponent(grains);

    strip.onGrains = [this] {
        grains.setVisible(! grains.isVisible());
        if (grains.isVisible())
            grains.toFront(false);
        strip.repaint();
    };
    strip.grainsOpen = [this] { return grains.isVisible(); };
    grains.closeButton.onClick = [this] {
        grains.setVisible(false);
        strip.repaint();
    };

    stars = makeStarField();
    // The view paints every pixel of its bounds, so nothing behind it is painted.
    setOpaque(true);
}

Hero::~Hero()
{
    // A moon left hovered would stay softened in the engine after the editor has gone.
    processor.hoverMoon.exchange(-1);
}

void Hero::resized()
{
    const int top = juce::roundToInt(rowTop());
    for (int i = 0; i < geometry::rowCells; ++i)
        rowZones[(size_t) i].setBounds(geometry::rowLeft + geometry::rowCellWidth * i, top, geometry::rowCellWidth,
                                       geometry::rowCellHeight);
    for (int i = 0; i < 12; ++i)
        noteZones[(size_t) i].setBounds(geometry::noteZone(i));
    strip.setBounds(98, 352, 290, 100);
    // Placed from the strip's bounds, so the strip must be set first. With the strip at 98, 352
    // the panel starts at 94, 150 and ends at y 346, leaving 6 pixels between them.
    grains.setBounds(strip.getX() - 4, strip.getY() - 202, 290, 196);
}

float Hero::rowTop() const
{
    return geometry::rowTop(getHeight());
}

geometry::MoonPlacement Hero::placement(int moon) const
{
    switch (moon)
    {
        case 0:
            return geometry::placeMoon(NimbetScene::echoOrbit, scene.echoAngle, scene.echoPresence, scene.echoLevel,
                                       scene.echoSize);
        case 1:
            return geometry::placeMoon(NimbetScene::shimmerOrbit, scene.shimmerMoon.angle, scene.shimmerMoon.presence,
                                       scene.shimmerMoon.level, scene.shimmerMoon.amountSize);
        case 2:
            return geometry::placeMoon(NimbetScene::deepOrbit, scene.deepMoon.angle, scene.deepMoon.presence,
                                       scene.deepMoon.level, scene.deepMoon.amountSize);
        // Takes moon 3 and also any index out of range, so a placement is returned whatever the
        // caller passes.
        default:
            return geometry::placeMoon(NimbetScene::ghostOrbit, scene.ghostMoon.angle, scene.ghostMoon.presence,
                                       scene.ghostMoon.level, scene.ghostMoon.amountSize);
    }
}

int Hero::moonAt(juce::Point<float> point) const
{
    int best = -1;
    float bestDepth = -10.0f;
    for (int moon = 0; moon < 4; ++moon)
    {
        const auto m = placement(moon);
        if (m.hidden())
            continue;
        // The strict comparison on depth lets a later moon win only when it is nearer: with depths
        // 0.2 and 0.6 both under the point, the second is taken.
        if (point.getDistanceFrom(m.position) <= m.hitRadius() && m.depth > bestDepth)
        {
            best = moon;
            bestDepth = m.depth;
        }
    }
    return best;
}

int Hero::noteAt(juce::Point<float> point) const
{
    // Reads the stored hoverMoon rather than testing the moons again, so handlers that move the
    // pointer must call setHoverMoon before asking for a note.
    if (chordsOn || hoverMoon >= 0)
        return -1;
    for (int i = 0; i < 12; ++i)
        if (point.getDistanceFrom(geometry::notePosition(i)) <= geometry::noteHitRadius)
            return i;
    return -1;
}

juce::String Hero::moonParameter(int moon) const
{
    static const char* const ids[] = { "echo", "shimmer", "deep", "ghost" };
    // The cast turns a negative index into a huge unsigned one, so -1 ends up as 3 and names
    // "ghost". Callers therefore rule out "no moon" before calling.
    return ids[std::min((unsigned) moon, 3u)];
}

juce::RangedAudioParameter* Hero::parameter(const char* id) const
{
    return processor.parameters.getParameter(id);
}

float Hero::rawValue(const char* id) const
{
    const auto* value = processor.parameters.getRawParameterValue(id);
    // A missing parameter reads as 0, which the switch tests against 0.5 take as off.
    return value != nullptr ? value->load() : 0.0f;
}

void Hero::setHoverMoon(int moon)
{
    if (moon == hoverMoon)
        return;
    hoverMoon = moon;
    processor.hoverMoon.exchange(moon);
    repaint();
}

void Hero::clearHover()
{
    // Unlike setHoverMoon this does not compare first, so each call repaints; mouseExit checks
    // that a moon is hovered before calling.
    hoverMoon = -1;
    processor.hoverMoon.exchange(-1);
    repaint();
}

void Hero::updateHoverNote(int note)
{
    if (note == hoverNote)
        return;
    hoverNote = note;
    // The click mark lasts only while the pointer stays on the clicked note: after a click on note
    // 4, moving to note 5 or off the ring (-1) clears it.
    if (note != clickedNote)
        clickedNote = -1;
}

void Hero::updateCursor(juce::Point<float> point)
{
    const float top = rowTop();
    const bool overRow = point.x >= (float) geometry::rowLeft
                         && point.x < (float) (geometry::rowLeft + geometry::rowCells * geometry::rowCellWidth)
                         && point.y >= top && point.y < top + (float) geometry::rowCellHeight;
    const bool hand = hoverMoon >= 0 || point.getDistanceFrom(geometry::centre()) <= geometry::nimbetRadius
                      || overRow || (! pedalEdition && noteAt(point) >= 0);
    setMouseCursor(hand ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void Hero::mouseMove(const juce::MouseEvent& e)
{
    // The moon comes first because noteAt and updateCursor both depend on hoverMoon; in another
    // order they would answer for the previous position.
    setHoverMoon(moonAt(e.position));
    const float distance = e.position.getDistanceFrom(geometry::centre());
    ringHover = distance > geometry::ringHoverInner && distance < geometry::ringHoverOuter;
    if constexpr (! pedalEdition)
        updateHoverNote(noteAt(e.position));
    updateCursor(e.position);
}

void Hero::mouseExit(const juce::MouseEvent&)
{
    // While a moon is held the pointer may leave the view without losing the hover; mouseUp works
    // it out again on release.
    if (pressedMoon < 0 && hoverMoon != -1)
        clearHover();
    ringHover = false;
    if constexpr (! pedalEdition)
        updateHoverNote(-1);
}

void Hero::mouseDown(const juce::MouseEvent& e)
{
    pressedMoon = moonAt(e.position);
    dragged = false;
    if (pressedMoon < 0)
        return;

    if (auto* amount = parameter(moonParameter(pressedMoon).toRawUTF8()))
    {
        dragStart = amount->getValue();
        // Opens the gesture that mouseUp closes. pressedMoon must keep its value in between, or
        // the end would go to another parameter or be left out.
        amount->beginChangeGesture();
    }
    setHoverMoon(pressedMoon);
}

void Hero::mouseDrag(const juce::MouseEvent& e)
{
    if (pressedMoon < 0)
        return;
    if (! dragged)
    {
        // Movement that rounds to less than 3 pixels still counts as a click. Once passed, the
        // threshold is not tested again, so dragging back to the start does not turn the drag into
        // a click.
        if (juce::roundToInt(e.mouseDownPosition.getDistanceFrom(e.position)) < 3)
            return;
        dragged = true;
    }

    const float divisor = e.mods.isShiftDown() ? 1000.0f : 200.0f;
    const float pixels = (float) juce::roundToInt(e.position.y - e.mouseDownPosition.y);
    // Measured from the press rather than the last event, so rounding does not build up. Up is
    // negative y and raises the value: from 0.5, 50 pixels up gives 0.5 + 50 / 200 = 0.75, or 0.55
    // with shift.
    const float value = juce::jlimit(0.0f, 1.0f, dragStart - pixels / divisor);
    if (auto* amount = parameter(moonParameter(pressedMoon).toRawUTF8()))
        amount->setValueNotifyingHost(value);
}

void Hero::mouseUp(const juce::MouseEvent& e)
{
    if (pressedMoon >= 0)
    {
        if (auto* amount = parameter(moonParameter(pressedMoon).toRawUTF8()))
            amount->endChangeGesture();
        // Copied so that pressedMoon can be cleared before onMoonSelect runs; the callback then
        // finds no press in progress.
        const int moon = pressedMoon;
        pressedMoon = -1;
        if (! dragged && onMoonSelect)
            onMoonSelect(moon);
        setHoverMoon(moonAt(e.position));
        return;
    }

    // A drag that began off the moons must not act as a click on whatever lies under the release
    // point.
    if (e.mouseWasDraggedSinceMouseDown())
        return;

    if constexpr (! pedalEdition)
    {
        const int note = noteAt(e.position);
        if (note >= 0)
        {
            pickNote(note);
            return;
        }
    }

    const int cell = geometry::rowCellAt(e.position, rowTop());
    if (cell >= 0)
    {
        toggleSwitch(rowSwitches[cell]);
        // Cells 0 to 3 stand in the moons' order, so the cell doubles as the moon index. Cell 4 is
        // the freeze switch and selects nothing.
        if (cell < 4 && onMoonSelect)
            onMoonSelect(cell);
        return;
    }

    // Only the first click of a series toggles, so a double click on the nimbet does not switch
    // freeze straight back.
    if (e.position.getDistanceFrom(geometry::centre()) <= geometry::nimbetRadius && e.getNumberOfClicks() == 1)
    {
        // Must be read before the toggle: the click point is kept only when this click is about to
        // turn freeze on.
        if (rawValue("freeze") < 0.5f)
            freezeClick = e.position;
        toggleSwitch("freeze");
    }
}

void Hero::mouseDoubleClick(const juce::MouseEvent& e)
{
    // Looks the moon up afresh because mouseUp has already cleared pressedMoon. The default value
    // is normalised, so it needs no conversion.
    const int moon = moonAt(e.position);
    if (moon < 0)
        return;
    if (auto* amount = parameter(moonParameter(moon).toRawUTF8()))
        tulo::setAsGesture(*amount, amount->getDefaultValue());
}

void Hero::toggleSwitch(const char* id)
{
    if (auto* p = parameter(id))
        tulo::setAsGesture(*p, p->getValue() < 0.5f ? 1.0f : 0.0f);
}

void Hero::pickNote(int note)
{
    notePick::State state;
    // The pick works from the key shown on the ring, not the keyRoot and keyScale parameters,
    // which can differ from it.
    state.root = shownRoot;
    state.scale = shownScale;
    state.autoOn = rawValue("keyAuto") >= 0.5f;
    state.keyFound = picture.keyFound;
    if (const auto* picksFor = processor.parameters.getRawParameterValue("picksFor"))
    {
        // The parameter is stored as a float, so it is rounded rather than truncated: 2.9999
        // becomes 3, not 2.
        state.picksFor = (int) std::nearbyint(picksFor->load());
        // Packs the twelve switches into one mask with note i at bit i: notes 0, 4 and 7 give 1 +
        // 16 + 128 = 145. A missing switch leaves its bit clear.
        for (int i = 0; i < 12; ++i)
            if (const auto* bit = processor.parameters.getRawParameterValue(Params::pickId(i)))
                if (bit->load() >= 0.5f)
                    state.pickBits |= 1 << i;
    }

    ProcessorPickActions actions(processor);
    // The note is marked as clicked only when pick returns true; otherwise the earlier mark stays.
    if (notePick::pick(state, note, actions))
        clickedNote = note;
}
} // namespace NimbetUI
