// The MOONS panel: the four moons listed with their LEDs, the selected moon's amount, switch and kind.
#include "MoonsPanel.h"

#include "Deck9.h"
#include "Fonts.h"
#include "MoonKinds.h"
#include "NimbetColours.h"

#include <cmath>

namespace NimbetUI
{
namespace
{
namespace deck9 = look::deck9;

// Lists the moons and lets one at a time be edited. The constructor adds each moon with its knob
// hidden, and select then shows the knob of the chosen one. Clicks write to the parameters through
// their attachments, whose callbacks only ask for a repaint, and painting reads the values back
// from the parameters, so host changes and clicks take the same path to the screen. The areas set
// by resized serve both hit testing and drawing, and the finished picture is kept in a cache under
// a key of everything it shows.
juce::Font withKerning(juce::Font font, float kerning)
{
    font.setExtraKerningFactor(kerning);
    return font;
}

// The right and bottom edges are outside, so an area with no width, or a negative one in a very
// narrow panel, holds no point.
bool holds(juce::Rectangle<float> area, juce::Point<float> p)
{
    return area.getX() <= p.x && p.x < area.getRight() && area.getY() <= p.y && p.y < area.getBottom();
}

void showAtMouse(juce::PopupMenu menu, std::function<void(int)> result)
{
    menu.showMenuAsync(juce::PopupMenu::Options().withMousePosition(), std::move(result));
}
} // namespace

// Both switch and kind ids must exist, since the attachments are built from the dereferenced
// parameters. Those pointers must stay declared before the attachments, because members are
// initialised in that order. The callbacks may keep a reference to the panel because it owns the
// moon.
MoonsPanel::Moon::Moon(MoonsPanel& panel, juce::AudioProcessorValueTreeState& state, const juce::String& moonName,
                       const char* amountId, const char* onId, const char* kindId, const juce::String& label,
                       std::function<juce::String(int)> text, std::function<juce::String(int)> hint)
    : name(moonName),
      kindLabel(label),
      kindText(std::move(text)),
      kindHint(std::move(hint)),
      knob(state, amountId, moonName, {}),
      onParameter(state.getParameter(onId)),
      kindParameter(state.getParameter(kindId)),
      onAttachment(*onParameter, [&panel](float) { panel.repaint(); }, nullptr),
      kindAttachment(*kindParameter, [&panel](float) { panel.repaint(); }, nullptr)
{
    onAttachment.sendInitialUpdate();
    kindAttachment.sendInitialUpdate();
}

int MoonsPanel::Moon::kind() const
{
    // The parameter stores 0 to 1. With kinds 0 to 4 a stored 0.75 becomes 3, and rounding removes
    // small float errors that a plain cast would turn into the kind below.
    return (int) std::nearbyint(kindParameter->convertFrom0to1(kindParameter->getValue()));
}

int MoonsPanel::Moon::lastKind() const
{
    // 1 is the top of the stored range, so the menu's length follows the parameter and needs no
    // count here.
    return (int) std::nearbyint(kindParameter->convertFrom0to1(1.0f));
}

juce::String MoonsPanel::Moon::shownKindText(int index) const
{
    // A name without " dotted" comes back whole.
    return kindText(index).upToFirstOccurrenceOf(" dotted", false, false);
}

MoonsPanel::MoonsPanel(juce::AudioProcessorValueTreeState& state) : showMenu(showAtMouse)
{
    using namespace moonKinds;
    add(state, "ECHO", "echo", "echoOn", "echoTime", "TIME", echoText, echoHint);
    add(state, "SHIMMER", "shimmer", "shimmerOn", "shimmerHeight", "HEIGHT", shimmerText, shimmerHint);
    add(state, "DEEP", "deep", "deepOn", "deepTail", "KIND", deepText, deepHint);
    add(state, "GHOST", "ghost", "ghostOn", "ghostSwell", "SWELL", ghostText, ghostHint);
    // Every knob is still hidden at this point, so this call is needed to show the first. onSelect
    // is still empty, so nobody is told.
    select(0);
}

void MoonsPanel::add(juce::AudioProcessorValueTreeState& state, const juce::String& name, const char* amountId,
                     const char* onId, const char* kindId, const juce::String& kindLabel,
                     std::function<juce::String(int)> kindText, std::function<juce::String(int)> kindHint)
{
    // Each moon has its own allocation, so its knob and attachments stay at one address while the
    // vector grows.
    moons.push_back(std::make_unique<Moon>(*this, state, name, amountId, onId, kindId, kindLabel, std::move(kindText),
                                           std::move(kindHint)));
    addChildComponent(moons.back()->knob);
}

void MoonsPanel::select(int index)
{
    // Holds the index to the list: 9 among four moons becomes 3, and an empty list gives 0. Other
    // methods index with the result after checking only that the list is not empty.
    selected = juce::jlimit(0, std::max((int) moons.size() - 1, 0), index);
    for (size_t i = 0; i < moons.size(); ++i)
        moons[i]->knob.setVisible((int) i == selected);
    if (onSelect)
        onSelect(selected);
    repaint();
}

void MoonsPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    // The list takes up to 104, the knob's column up to 112, and the kind gets the rest less 8 on
    // either side. At 400 by 160 the knob sits at (108, 12), the kind area runs from 224 to 392
    // starting at y = 46, and the switch spans 340 to 384.
    const int l = std::min(w, 104);
    listArea = juce::Rectangle<int>(0, 0, l, h).toFloat();

    const int c = std::min(w - l, 112);
    for (auto& moon : moons)
        moon->knob.setBounds(l + (c - 104) / 2, (h - 136) / 2, 104, 136);

    const int s = w - l - c - 16;
    // The (max - s) / 2 term is 0 unless the width is negative; then it shifts the area by half of
    // what is lacking.
    kindArea = juce::Rectangle<int>(l + c + 8 + (std::max(s, 0) - s) / 2, 8 + (std::max(h, 0) - 84) / 2, s, 84).toFloat();
    toggleArea = juce::Rectangle<float>((float) (w - 60), kindArea.getY(), 44.0f, 20.0f);
}

juce::Rectangle<float> MoonsPanel::row(int index) const
{
    // Rows are placed from the list's middle, 24 apart. In a height of 160 the four start at 40,
    // 64, 88 and 112.
    return { listArea.getX() + 18.0f, listArea.getY() + listArea.getHeight() / 2.0f - 40.0f + 24.0f * (float) index,
             listArea.getWidth() - 26.0f, 18.0f };
}

int MoonsPanel::hoverAt(juce::Point<float> mouse) const
{
    int lit = 0;
    // Stops at eight rows because bits 8 and 9 stand for the switch and the kind's text. The mouse
    // on the second row alone gives 2.
    for (int i = 0; i < (int) moons.size() && i < 8; ++i)
        if (holds(row(i), mouse))
            lit |= 1 << i;
    if (holds(toggleArea, mouse))
        lit |= 1 << 8;
    if (holds({ kindArea.getX(), kindArea.getY() + 24.0f, kindArea.getWidth(), 26.0f }, mouse))
        lit |= 1 << 9;
    return lit;
}

void MoonsPanel::mouseMove(const juce::MouseEvent& e)
{
    const int lit = hoverAt(e.position);
    if (lit != shownHover)
    {
        shownHover = lit;
        repaint();
    }
}

void MoonsPanel::mouseExit(const juce::MouseEvent&)
{
    // Cleared so that coming back onto the same row counts as a change and lights it again.
    shownHover = 0;
    repaint();
}

void MoonsPanel::mouseDown(const juce::MouseEvent& e)
{
    const auto p = e.position;

    const float listLeft = listArea.getX() + 18.0f;
    if (! moons.empty() && listLeft <= p.x && p.x < listLeft + std::max(listArea.getWidth() - 26.0f, 0.0f))
    {
        for (int i = 0; i < (int) moons.size(); ++i)
        {
            const float y = row(i).getY();
            // Each row takes clicks from 3 above to 3 below its 18, which makes 24, the distance
            // between rows, so the list has no dead gaps.
            if (y - 3.0f <= p.y && p.y < y + 21.0f)
            {
                select(i);
                return;
            }
        }
    }

    if (moons.empty())
        return;
    auto& moon = *moons[(size_t) selected];

    // Tested before the kind, because the switch lies inside the strip of the kind's label and a
    // click on it would otherwise open the menu. The target is 4 larger on each side than the
    // drawn switch.
    if (holds(toggleArea.expanded(4.0f), p))
    {
        moon.onAttachment.setValueAsCompleteGesture(moon.isOn() ? 0.0f : 1.0f);
        return;
    }

    const auto& k = kindArea;
    // The text and label strips overlap and together cover the top 56 of the area, more than the
    // part that lights up under the mouse.
    const bool onKindText = k.getY() + 18.0f <= p.y && p.y < k.getY() + 56.0f && p.x < k.getX() + std::max(k.getWidth(), 0.0f);
    const bool onKindLabel = k.getY() <= p.y && p.y < k.getY() + 20.0f && p.x < k.getRight();
    if (p.x >= k.getX() && (onKindText || onKindLabel))
        openKindMenu();
}

juce::PopupMenu MoonsPanel::kindMenu() const
{
    juce::PopupMenu menu;
    if (moons.empty())
        return menu;
    const auto& moon = *moons[(size_t) selected];
    const int present = moon.kind();
    // Ids start at 1 because 0 means the menu was dismissed. The menu shows full names, including
    // the " dotted" that the panel cuts off.
    for (int j = 0; j <= moon.lastKind(); ++j)
        menu.addItem(j + 1, moon.kindText(j), true, j == present);
    return menu;
}

void MoonsPanel::openKindMenu()
{
    // The result may come after the panel is gone (the editor closed with the menu open): it then writes
    // nothing. Otherwise it sets the moon that was selected when the menu opened.
    showMenu(kindMenu(), [safe = juce::Component::SafePointer<MoonsPanel>(this), moon = selected](int result) {
        auto* panel = safe.getComponent();
        if (panel == nullptr || result <= 0 || moon >= (int) panel->moons.size())
            return;
        // Takes the 1 off again: item 3 sets kind 2. The attachment expects the plain index, not a
        // 0 to 1 value.
        panel->moons[(size_t) moon]->kindAttachment.setValueAsCompleteGesture((float) (result - 1));
    });
}

void MoonsPanel::paint(juce::Graphics& g)
{
    // Counts the mouse as over the panel when it is over the knob too. Elsewhere nothing is lit,
    // whatever the last move found.
    const int hover = isMouseOver(true) ? hoverAt(getMouseXYRelative().toFloat()) : 0;
    if (! moons.empty())
    {
        auto& moon = *moons[(size_t) selected];
        // Set on every paint, outside the cached drawing, because the knob is a component of its
        // own and would not be dimmed by the panel's picture.
        moon.knob.setAlpha(moon.isOn() ? 1.0f : 0.35f);
    }

    look::PaintKey key;
    // Whatever paintPanel reads that can change must be in this key, or an outdated picture would
    // stay on screen. That is why hover is worked out once and handed on.
    key << getWidth() << getHeight() << selected << hover;
    for (const auto& moon : moons)
        key << moon->isOn() << moon->kind();
    cache.draw(g, getLocalBounds(), key, [this, hover](juce::Graphics& kept) { paintPanel(kept, hover); });
}

void MoonsPanel::paintPanel(juce::Graphics& g, int hover)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto lit = [hover](int bit) { return (hover & (1 << bit)) != 0; };
    const auto accentTowardsWhite = deck9::accent.interpolatedWith(juce::Colours::white, 0.45f);

    g.setGradientFill(juce::ColourGradient(deck9::panelTop, 0.0f, 0.0f, deck9::panelBottom, 0.0f, h, false));
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, 6.0f);
    g.setColour(deck9::edge);
    g.drawRoundedRectangle(juce::Rectangle<float>(0.0f, 0.0f, w, h).reduced(0.5f), 6.0f, 1.0f);

    deck9::drawSectionName(g, "MOONS", { listArea.getX() + 18.0f, 9.0f, listArea.getWidth() + 40.0f, 20.0f },
                           juce::Justification::centredLeft);

    g.setColour(deck9::edge);
    g.fillRect(listArea.getRight() - 0.5f, listArea.getY() + 36.0f, 1.0f, listArea.getHeight() - 52.0f);

    const auto nameFont = withKerning(tulo::fonts::sans(9.5f, tulo::fonts::medium), 0.16f);
    for (int i = 0; i < (int) moons.size(); ++i)
    {
        const auto& moon = *moons[(size_t) i];
        const auto r = row(i);
        const float x = r.getX(), y = r.getY();
        const juce::Rectangle<float> led(x, y + 6.0f, 6.0f, 6.0f);
        if (moon.isOn())
        {
            // The glow fades out 7 from the LED's centre, inside the ellipse of radius 8 that is
            // filled, so no hard edge shows.
            g.setGradientFill(juce::ColourGradient(deck9::accent.withAlpha(0.45f), x + 3.0f, y + 9.0f,
                                                   deck9::accent.withAlpha(0.0f), x + 10.0f, y + 9.0f, true));
            g.fillEllipse(x - 5.0f, y + 1.0f, 16.0f, 16.0f);
            g.setColour(deck9::accent);
        }
        else
        {
            g.setColour(deck9::track.brighter(0.3f));
        }
        g.fillEllipse(led);

        const juce::Rectangle<float> nameBox(x + 14.0f, y, std::max(r.getWidth() - 14.0f, 0.0f), 18.0f);
        // The selected name keeps its glow under the mouse; hover brightens only the others.
        if (i == selected)
        {
            deck9::drawGlowingText(g, moon.name, nameFont, nameBox, juce::Justification::centredLeft, accentTowardsWhite,
                                   0.5f);
        }
        else
        {
            g.setFont(nameFont);
            g.setColour(lit(i) ? juce::Colours::white.withAlpha(0.85f) : deck9::label);
            g.drawText(moon.name, nameBox, juce::Justification::centredLeft, false);
        }
    }

    // The lines below index the list with the selection, so an empty list has to stop here.
    if (moons.empty())
        return;
    auto& moon = *moons[(size_t) selected];
    const bool on = moon.isOn();

    // Drawn before the layer begins, so the switch keeps its full strength while the moon is off.
    deck9::drawButton(g, toggleArea, on ? "ON" : "OFF", on, lit(8), false, true);

    // Everything about the kind fades with the moon switched off; a layer dims it whole.
    if (! on)
        g.beginTransparencyLayer(0.35f);

    g.setColour(deck9::label);
    g.setFont(withKerning(tulo::fonts::sans(9.0f, tulo::fonts::medium), 0.16f));
    g.drawText(moon.kindLabel, juce::Rectangle<float>(kindArea.getX(), kindArea.getY(), kindArea.getWidth(), 20.0f),
               juce::Justification::centredLeft, false);

    const int k = moon.kind();
    const juce::Rectangle<float> textBox(kindArea.getX(), kindArea.getY() + 24.0f, kindArea.getWidth(), 26.0f);
    g.setColour(lit(9) ? juce::Colours::white : colours::text);
    g.setFont(withKerning(tulo::fonts::brand(15.0f), 0.08f));
    g.drawText(moon.shownKindText(k), textBox,
               juce::Justification::centredLeft, false);

    g.setColour(deck9::caption);
    g.setFont(tulo::fonts::sans(9.5f, tulo::fonts::regular));
    // Wraps to two lines at most and may squeeze the letters to 85 percent of their width to fit.
    g.drawFittedText(moon.kindHint(k),
                     juce::Rectangle<float>(kindArea.getX(), kindArea.getY() + 55.0f, kindArea.getWidth(), 26.0f)
                         .toNearestInt(),
                     juce::Justification::topLeft, 2, 0.85f);

    // Uses the value read once above, so the layer is ended exactly when it was begun, even if the
    // parameter changes during the drawing.
    if (! on)
        g.endTransparencyLayer();
}
} // namespace NimbetUI
