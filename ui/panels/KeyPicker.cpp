// The overlay in which the user sets the key by hand: a root, then a scale, all notes, or automatic finding.
#include "KeyPicker.h"

#include "Deck9.h"
#include "Fonts.h"
#include "NimbetColours.h"
#include "ParameterGesture.h"
#include "Params.h"
#include "ScaleNames.h"

#include <cmath>

namespace NimbetUI
{
namespace
{
namespace deck9 = look::deck9;

// Shows a box above the KEY panel and turns clicks in it into parameter changes. The constructor
// takes a snapshot of the key's root, scale kind and automatic switch; the last two stay fixed
// while the picker lives. Picking a root writes it and leaves the box open, while picking a scale,
// all notes or automatic finding writes the rest and closes it through onClose. Painting and hit
// testing use the same rectangle methods, all measured from the box that resized places, so what
// is lit is what a click takes.
float rawValue(juce::AudioProcessorValueTreeState& state, const char* id)
{
    const auto* value = state.getRawParameterValue(id);
    return value != nullptr ? value->load() : 0.0f;
}

// The left and top edges count as inside, the right and bottom ones do not, so a point where two
// cells meet belongs to one of them only.
bool holds(juce::Rectangle<float> area, juce::Point<int> p)
{
    const auto x = (float) p.x, y = (float) p.y;
    return area.getX() <= x && x < area.getRight() && area.getY() <= y && y < area.getBottom();
}

juce::Font withKerning(juce::Font font, float kerning)
{
    font.setExtraKerningFactor(kerning);
    return font;
}

// Two columns between margins of 16: (464 - 32) / 2 = 216. The twelve root cells of 36 fill the
// same 432.
constexpr float halfWidth = (KeyPicker::boxWidth - 32.0f) / 2.0f;
} // namespace

// Values are rounded and held to their ranges because they are later used as indexes. A parameter
// that is not there reads as 0, which gives root 0, kind 0 and automatic off.
KeyPicker::KeyPicker(juce::AudioProcessorValueTreeState& s, juce::Rectangle<float> keyPanel)
    : state(s),
      anchor(keyPanel),
      root(juce::jlimit(0, 11, (int) std::nearbyint(rawValue(s, "keyRoot")))),
      scaleKind(juce::jlimit(0, 8, (int) std::nearbyint(rawValue(s, "keyScale")))),
      autoOn(rawValue(s, "keyAuto") >= 0.5f)
{
    // Without keyboard focus, Escape would not reach keyPressed.
    setWantsKeyboardFocus(true);
}

void KeyPicker::resized()
{
    // Centres the box on the anchor, then keeps it 8 from the sides. In a picker 900 wide, an
    // anchor centred at 800 asks for x = 568 but gets 900 - 472 = 428, so the box ends at 892. One
    // centred at 100 asks for -132 and gets 8.
    const float a = anchor.getCentreX() - boxWidth / 2.0f;
    const float x = a < 8.0f ? 8.0f : std::min(a, (float) getWidth() - (boxWidth + 8.0f));
    // Sits 8 above the anchor, but never higher than 8 from the top, even if it then covers the
    // anchor.
    const float y = std::max(8.0f, anchor.getY() - (boxHeight + 8.0f));
    box = { x, y, boxWidth, boxHeight };
}

juce::Rectangle<float> KeyPicker::rootCell(int j) const
{
    return { box.getX() + 16.0f + 36.0f * (float) j, box.getY() + 40.0f, 36.0f, 34.0f };
}

juce::Rectangle<float> KeyPicker::scaleChoice(int kind) const
{
    // Kinds run down the left column and then the right. Kind 6 gives k = 5, so column 1 and row
    // 1, which is 232 across and 118 down from the box's corner.
    const int k = kind - 1;
    return { box.getX() + 16.0f + (float) (k / 4) * halfWidth, box.getY() + 92.0f + (float) (k % 4) * 26.0f,
             halfWidth, 26.0f };
}

juce::Rectangle<float> KeyPicker::allNotesChoice() const
{
    // The four scale rows end at 92 + 4 * 26 = 196, so this row stands 12 below them and ends 16
    // above the box's bottom.
    return { box.getX() + 16.0f, box.getY() + 208.0f, halfWidth, 26.0f };
}

juce::Rectangle<float> KeyPicker::autoChoice() const
{
    return { box.getX() + 16.0f + halfWidth, box.getY() + 208.0f, halfWidth, 26.0f };
}

void KeyPicker::mouseMove(const juce::MouseEvent&)
{
    // Hover is not stored; paint looks up the mouse position itself, so each move needs a repaint.
    repaint();
}

// Takes the value in the parameter's own units, such as 7 for a root, and converts it to the 0 to
// 1 range. An unknown id is ignored.
void KeyPicker::write(const char* parameterId, float value)
{
    if (auto* parameter = state.getParameter(parameterId))
        tulo::setAsGesture(*parameter, parameter->convertTo0to1(value));
}

void KeyPicker::resetPicks()
{
    if (state.getParameter("picksFor") != nullptr)
        write("picksFor", 0.0f);
}

// The owner may remove the picker during this call, so callers must not touch its members
// afterwards.
void KeyPicker::close()
{
    if (onClose)
        onClose();
}

void KeyPicker::mouseUp(const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    // A click outside only closes. A root picked earlier has already been written and stays.
    if (! holds(box, p))
    {
        close();
        return;
    }

    for (int j = 0; j < 12; ++j)
    {
        if (holds(rootCell(j), p))
        {
            root = j;
            // Lets paint light the root even when the picker opened on automatic or all notes,
            // where no root is lit at first.
            rootPicked = true;
            write("keyRoot", (float) j);
            repaint();
            return;
        }
    }

    for (int k = 1; k <= 8; ++k)
    {
        if (holds(scaleChoice(k), p))
        {
            // Compared with the kind at opening. Choosing the same scale again, even with a new
            // root, keeps the note picks in force.
            if (k != scaleKind)
                resetPicks();
            // Written again even if no root was clicked, so the key matches the root held here
            // should the parameter have changed while the picker was open. Automatic goes off
            // last, once root and scale are in place.
            write("keyRoot", (float) root);
            write("keyScale", (float) k);
            write("keyAuto", 0.0f);
            close();
            return;
        }
    }

    // The root parameter is left alone here, and automatic finding below changes only its own
    // switch. A click elsewhere in the box does nothing and leaves it open.
    if (holds(allNotesChoice(), p))
    {
        if (scaleKind != 0)
            resetPicks();
        write("keyScale", 0.0f);
        write("keyAuto", 0.0f);
        close();
    }
    else if (holds(autoChoice(), p))
    {
        write("keyAuto", 1.0f);
        close();
    }
}

// Takes only a plain Escape; returning false lets other keys travel on to the parent components.
bool KeyPicker::keyPressed(const juce::KeyPress& key)
{
    if (key.getKeyCode() != juce::KeyPress::escapeKey || key.getModifiers().isAnyModifierKeyDown())
        return false;
    close();
    return true;
}

void KeyPicker::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black.withAlpha((juce::uint8) 0x59));

    const float bx = box.getX(), by = box.getY();
    g.setColour(juce::Colours::black.withAlpha((juce::uint8) 0x66));
    // The shadow is the box's size plus 6 each way, moved down 3, so it shows 3 at either side and
    // 9 below.
    g.fillRoundedRectangle(bx - 3.0f, by + 3.0f, 470.0f, 256.0f, 16.0f);

    g.setGradientFill(juce::ColourGradient(deck9::panelTop, 0.0f, by, deck9::panelBottom, 0.0f, box.getBottom(), false));
    g.fillRoundedRectangle(box, 6.0f);
    g.setColour(deck9::edge);
    g.drawRoundedRectangle(bx + 0.5f, by + 0.5f, boxWidth - 1.0f, boxHeight - 1.0f, 6.0f, 1.0f);

    const juce::Rectangle<float> titleRow(bx + 16.0f, by + 16.0f, 432.0f, 16.0f);
    g.setFont(withKerning(tulo::fonts::sans(10.0f, tulo::fonts::semiBold), 0.2f));
    g.setColour(colours::text.withAlpha((juce::uint8) 0xc7));
    g.drawText("KEY", titleRow, juce::Justification::centredLeft, false);
    g.setFont(tulo::fonts::sans(10.0f, tulo::fonts::regular));
    g.setColour(colours::dim);
    g.drawText("pick a note, then a scale", titleRow, juce::Justification::centredRight, false);

    const auto mouse = getMouseXYRelative();

    const auto& names = Params::noteNames();
    for (int j = 0; j < 12; ++j)
    {
        const auto cell = rootCell(j);
        const bool hovered = holds(cell, mouse);
        // With a scale in force the current root is lit. Under automatic or all notes, a root is
        // lit only once it has been clicked here.
        const bool chosen = (! autoOn && scaleKind != 0) ? j == root : (j == root && rootPicked);
        const auto c = colours::pitch(j);

        g.setColour(chosen ? c.withAlpha((juce::uint8) 0x38) : hovered ? colours::buttonHover : colours::button);
        // The button is drawn 2 inside its cell, which leaves visible gaps of 4 while the
        // clickable cells still touch.
        g.fillRoundedRectangle(cell.getX() + 2.0f, cell.getY() + 2.0f, 32.0f, 30.0f, 6.0f);
        g.setColour(chosen ? c.withAlpha((juce::uint8) 0xcc) : colours::edge.brighter(hovered ? 0.4f : 0.15f));
        g.drawRoundedRectangle(cell.getX() + 2.5f, cell.getY() + 2.5f, 31.0f, 29.0f, 6.0f, 1.0f);

        g.setFont(tulo::fonts::sans(12.0f, tulo::fonts::semiBold));
        g.setColour(chosen ? juce::Colours::white : colours::text.withAlpha((juce::uint8) 0xd9));
        g.drawText(names[j], cell, juce::Justification::centred, false);
    }

    g.setFont(withKerning(tulo::fonts::sans(9.0f, tulo::fonts::semiBold), 0.2f));
    g.setColour(colours::dim);
    g.drawText("SCALE", juce::Rectangle<float>(bx + 16.0f, by + 78.0f, 100.0f, 14.0f), juce::Justification::centredLeft,
               false);

    // Exactly one of these ten choices is marked: automatic if it was on at opening, otherwise all
    // notes for kind 0, otherwise the scale of that kind.
    for (int k = 1; k <= 8; ++k)
        drawChoice(g, scaleChoice(k), Nimbet::scaleName(k), ! autoOn && k == scaleKind, mouse);
    drawChoice(g, allNotesChoice(), "All notes: whatever you play rings", ! autoOn && scaleKind == 0, mouse);
    drawChoice(g, autoChoice(), "AUTO: find it by listening", autoOn, mouse);
}

void KeyPicker::drawChoice(juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, bool chosen,
                           juce::Point<int> mouse) const
{
    // A chosen entry keeps its own colours under the mouse; hover changes only the others.
    const bool hovered = holds(area, mouse);
    if (chosen || hovered)
    {
        g.setColour(chosen ? colours::autoBlue.withAlpha((juce::uint8) 0x24) : colours::buttonHover);
        g.fillRoundedRectangle(area.getX() + 2.0f, area.getY() + 2.0f, std::max(0.0f, area.getWidth() - 4.0f),
                               std::max(0.0f, area.getHeight() - 4.0f), 6.0f);
    }

    if (chosen)
    {
        g.setFont(tulo::fonts::sans(11.5f, tulo::fonts::semiBold));
        g.setColour(colours::autoBlue);
    }
    else
    {
        g.setFont(tulo::fonts::sans(11.5f, tulo::fonts::regular));
        g.setColour(hovered ? colours::text : colours::text.withAlpha((juce::uint8) 0xcc));
    }
    g.drawText(text,
               juce::Rectangle<float>(area.getX() + 10.0f, area.getY(), std::max(0.0f, area.getWidth() - 20.0f),
                                      area.getHeight()),
               juce::Justification::centredLeft, true);
}
} // namespace NimbetUI
