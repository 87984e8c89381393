// The footer's help strip: shows the help of the control under the mouse, switchable for the whole family.
#include "InfoStrip.h"

#include "Fonts.h"
#include "Help.h"
#include "TuloColours.h"
#include "WindowVisibility.h"

namespace tulo
{
namespace
{
const char* const idleHint = "Point at any control to see what it does. Double-click a knob to reset it.";
constexpr int buttonSize = 22;
constexpr int textGap = 12;
} // namespace

namespace detail
{
juce::TextLayout helpLayout(const juce::String& title, const juce::String& text, float width, float titleSize,
                            float textSize, juce::Colour titleColour, juce::Colour textColour)
{
    juce::AttributedString help;
    help.setWordWrap(juce::AttributedString::byWord);
    help.setJustification(juce::Justification::centredLeft);
    help.append(title.toUpperCase() + "   ", fonts::sans(titleSize, fonts::semiBold).withExtraKerningFactor(0.12f),
                titleColour);
    help.append(text, fonts::sans(textSize, fonts::regular), textColour);

    juce::TextLayout layout;
    layout.createLayout(help, width);
    return layout;
}
} // namespace detail

InfoStrip::HelpButton::HelpButton() : juce::Button("Info") {}

void InfoStrip::HelpButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    getLookAndFeel().drawButtonBackground(g, *this, juce::Colours::transparentBlack, highlighted, down);

    auto* strip = findParentComponentOfClass<InfoStrip>();
    const auto title = strip != nullptr ? strip->titleColour : colours::accent;
    const auto button = strip != nullptr ? strip->buttonColour : colours::textPrimary;

    const auto glyphColour = getToggleState() ? title.brighter(0.3f) : button.withAlpha((juce::uint8) (highlighted ? 230 : 153));
    g.setColour(glyphColour);
    g.setFont(fonts::sans(13.0f, fonts::semiBold));
    g.drawText(strip != nullptr && strip->infoGlyph ? "i" : "?", getLocalBounds(), juce::Justification::centred, false);
}

InfoStrip::InfoStrip(juce::Component& rootToSearch)
    : titleColour(colours::accent),
      textColour(colours::textMuted),
      lineColour(colours::divider),
      buttonColour(colours::textPrimary),
      root(rootToSearch)
{
    helpButton.onClick = [this] { settings->toggle(); };
    helpButton.setToggleState(settings->isOn(), juce::dontSendNotification);
    setHelp(helpButton, "Info",
            "Shows what the control under the mouse does. Click to switch it off or on in every plugin that has it.");
    addAndMakeVisible(helpButton);
    settings->addChangeListener(this);

    setInterceptsMouseClicks(false, true);
    root.addMouseListener(&pointer, true);
    startTimer(66);
}

InfoStrip::~InfoStrip()
{
    root.removeMouseListener(&pointer);
    settings->removeChangeListener(this);
    stopTimer();
}

void InfoStrip::setColours(juce::Colour title, juce::Colour text, juce::Colour line, juce::Colour button)
{
    titleColour = title;
    textColour = text;
    lineColour = line;
    buttonColour = button;
    repaint();
}

juce::Component* InfoStrip::helpUnderMouse() const
{
    // The framework moves its component under the mouse with every event, and again after a component under a
    // still pointer is moved, shown, hidden or removed; it is none or another window's while the pointer is
    // over another of the application's windows or outside the editor. The help itself is looked up afresh at
    // every tick, so a view switched under a still pointer shows its own. The window's state is read last: it
    // reads the window system's connection, which the pointer elsewhere spares. Only the window system tells
    // that the pointer went on to another program's window lying over the editor: the framework takes that
    // leave for a move within its window.
    const auto screen = pointer.screenPosition();
    auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
    if (! screen.has_value() || under == nullptr || ! (under == &root || root.isParentOf(under)))
        return nullptr;
    if (! windowvisibility::isShown(root) || windowvisibility::pointerLeftWindow(root))
        return nullptr; // in a window nobody sees, or over another program's window lying over the editor

    return detail::helpAt(root, root.getLocalPoint(nullptr, screen->roundToInt()));
}

void InfoStrip::showHelpOf(juce::Component* withHelp)
{
    const bool nowActive = withHelp == &helpButton || settings->isOn();

    juce::String title, text;
    if (withHelp != nullptr && nowActive)
    {
        title = withHelp->getProperties()[detail::helpNameProperty].toString();
        text = withHelp->getProperties()[detail::helpDescriptionProperty].toString();
    }

    if (title == shownTitle && text == shownText && nowActive == active)
        return;

    shownTitle = title;
    shownText = text;
    active = nowActive;
    repaint(textArea.getIntersection(getLocalBounds()));
}

void InfoStrip::timerCallback()
{
    showHelpOf(helpUnderMouse());
}

void InfoStrip::changeListenerCallback(juce::ChangeBroadcaster*)
{
    helpButton.setToggleState(settings->isOn(), juce::dontSendNotification);
    timerCallback();
    repaint();
}

void InfoStrip::resized()
{
    const int x = getWidth() < buttonSize ? (getWidth() - buttonSize) / 2 : 0;
    helpButton.setBounds(x, (getHeight() - buttonSize) / 2, buttonSize, buttonSize);
    textArea = getLocalBounds().withTrimmedLeft(buttonSize + textGap);
}

void InfoStrip::paint(juce::Graphics& g)
{
    const int lineStart = helpButton.getRight() + textGap;
    g.setColour(lineColour);
    g.fillRect(lineStart, 0, getWidth() - lineStart, 1);

    if (textArea.isEmpty() || ! active)
        return;

    if (shownTitle.isEmpty())
    {
        g.setColour(textColour.withAlpha((juce::uint8) 140));
        const auto font = fonts::sans(12.0f, fonts::regular);
        if (font.getStringWidthFloat(idleHint) <= (float) textArea.getWidth())
        {
            g.setFont(font);
            g.drawText(idleHint, textArea, juce::Justification::centredLeft, false);
        }
        else
        {
            g.setFont(fonts::sans(11.0f, fonts::regular));
            g.drawFittedText(idleHint, textArea, juce::Justification::centredLeft, 2, 1.0f);
        }
        return;
    }

    const auto width = (float) textArea.getWidth();
    auto layout = detail::helpLayout(shownTitle, shownText, width, 11.0f, 12.5f, titleColour, textColour);
    if (layout.getNumLines() > 1)
        layout = detail::helpLayout(shownTitle, shownText, width, 10.0f, 11.5f, titleColour, textColour);

    const float height = std::min(layout.getHeight(), (float) textArea.getHeight());
    const float top = (float) textArea.getY() + ((float) textArea.getHeight() - height) / 2.0f;
    g.reduceClipRegion(textArea); // a layout taller than the strip is cut, never drawn beyond it
    layout.draw(g, { (float) textArea.getX(), top, width, height });
}
} // namespace tulo
