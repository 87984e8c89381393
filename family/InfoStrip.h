// The footer's help strip: shows the help of the control under the mouse, switchable for the whole family.
#pragma once

#include "InfoSettings.h"
#include "PausableTimer.h"
#include "PointerWatch.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tulo
{
namespace detail
{
// The title in upper case and three blanks (semi-bold, extra kerning 0.12), then the text (regular),
// word-wrapped at `width`, left-aligned and vertically centred.
juce::TextLayout helpLayout(const juce::String& title, const juce::String& text, float width, float titleSize,
                            float textSize, juce::Colour titleColour, juce::Colour textColour);
} // namespace detail

class InfoStrip : public juce::Component, private PausableTimer, private juce::ChangeListener
{
public:
    class HelpButton : public juce::Button
    {
    public:
        HelpButton();
        void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
    };

    // Looks for help inside `root` (the editor content), where root's mouse events last put the pointer.
    explicit InfoStrip(juce::Component& root);
    ~InfoStrip() override;

    void setColours(juce::Colour title, juce::Colour text, juce::Colour line, juce::Colour button);

    // The component with help under the mouse, inside root; null when there is none. Waits on the window
    // system for nothing while nothing changes: the pointer is where root's (and its children's) mouse events
    // last put it, the mouse is over root while the framework's component under the mouse lies in it and the
    // window system told no leave for another program's window, and the window's state is told, not asked.
    juce::Component* helpUnderMouse() const;

    // What one tick does once it has found the component with help (or none).
    void showHelpOf(juce::Component* withHelp);

    // Stops looking for help (a window nobody can see); resumed, it looks again at once.
    using PausableTimer::setPaused;
    using PausableTimer::isPaused;

    const juce::String& getShownTitle() const { return shownTitle; }
    const juce::String& getShownText() const { return shownText; }
    bool isActive() const { return active; }
    juce::Rectangle<int> getTextArea() const { return textArea; }

    void paint(juce::Graphics& g) override;
    void resized() override;

    juce::Colour titleColour; // the help title; the button's glyph while on
    juce::Colour textColour;  // the help text and, faded, the idle hint
    juce::Colour lineColour;  // the line along the top
    juce::Colour buttonColour; // the button's glyph while off
    bool infoGlyph = false;   // the button shows "i" instead of "?"

    HelpButton helpButton;

private:
    void timerCallback() override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    juce::Component& root;
    PointerWatch pointer; // listens to root and its children
    juce::SharedResourcePointer<detail::InfoSettings> settings;
    juce::Rectangle<int> textArea;
    juce::String shownTitle, shownText;
    bool active = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(InfoStrip)
};
} // namespace tulo
