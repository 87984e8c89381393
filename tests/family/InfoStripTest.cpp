// The help strip: which help applies at a point, the shared on/off switch, and what it paints.
#include "FamilyTestSupport.h"
#include "Help.h"
#include "InfoStrip.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

namespace
{
// A small component tree with one case for each rule of the help lookup. The knob has no help on
// purpose, so that a lookup there has to climb to the panel. The children's bounds are relative to
// the panel, which itself starts at (10, 10) in the root.
struct Scene : ::testing::Test
{
    // The parents hold these without owning them. The root is declared first and so destroyed
    // last, after its children have left the tree.
    juce::Component root, panel, knob, label, hidden, silentBadge;

    Scene()
    {
        root.setBounds(0, 0, 400, 300);
        panel.setBounds(10, 10, 200, 200);
        knob.setBounds(20, 20, 50, 50);
        label.setBounds(100, 20, 50, 20);
        hidden.setBounds(0, 0, 200, 200);
        silentBadge.setBounds(20, 120, 40, 40);
        root.addAndMakeVisible(panel);
        panel.addAndMakeVisible(knob);
        panel.addAndMakeVisible(label);
        panel.addChildComponent(hidden); // topmost, but invisible
        panel.addAndMakeVisible(silentBadge);
        // JUCE's own hit test passes over such a component, so a lookup built on getComponentAt
        // would miss the badge's help.
        silentBadge.setInterceptsMouseClicks(false, false);

        tulo::setHelp(root, "Root", "never shown");
        tulo::setHelp(panel, "Panel", "Holds the knobs.");
        // A description without a title: the title alone decides, and an empty one ends the climb
        // instead of passing on to the panel.
        tulo::setHelp(label, "", "an empty title");
        tulo::setHelp(hidden, "Hidden", "invisible");
        tulo::setHelp(silentBadge, "Badge", "takes no clicks but has help");
    }
};
} // namespace

// The lookup returns the component whose help applies, not its text, so each case can tell a climb
// to the parent from a hit on the child.
TEST_F(Scene, HelpIsTheNearestAncestorWithHelpOfTheDeepestVisibleChild)
{
    struct Case { juce::Point<int> at; juce::Component* expected; const char* why; };
    // Points are in root coordinates. The knob covers 10 + 20 = 30 up to but not including 80 on
    // both axes, so (40, 40) hits it. The panel ends before 210, which makes (209, 209) its last
    // pixel, and x = 400 is the first column outside the root.
    const std::vector<Case> cases {
        { { 40, 40 }, &panel, "a knob without help shows its panel's help" },
        { { 120, 35 }, &label, "an empty title stops the search" },
        { { 40, 140 }, &silentBadge, "a child that takes no clicks still has its help" },
        { { 300, 250 }, nullptr, "help on the root itself is never shown" },
        { { 400, 10 }, nullptr, "outside the root" },
        { { 209, 209 }, &panel, "right and bottom edges excluded for the knob, included area of the panel" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(tulo::detail::helpAt(root, c.at), c.expected) << c.why;

    EXPECT_EQ(tulo::detail::deepestAt(root, { 40, 40 }), &knob);
    EXPECT_EQ(tulo::detail::deepestAt(root, { 80, 80 }), &panel) << "the knob's right edge is outside it";

    // The same point gave the panel a moment ago, so help has to be read at each lookup and not
    // remembered from an earlier one.
    tulo::setHelp(knob, "Knob", "Turns.");
    EXPECT_EQ(tulo::detail::helpAt(root, { 40, 40 }), &knob) << "help set later is found";
    EXPECT_EQ(knob.getProperties()["tuloHelpDescription"].toString(), "Turns.");
}

// The settings object is shared by everything in the process that holds such a pointer, so
// toggling it here also switches the strip. The test first brings it to on, whatever state was
// saved, because the first checks need help to be showing.
TEST_F(Scene, ShownHelpFollowsTheSwitchAndAnEmptyTitleShowsTheHint)
{
    juce::SharedResourcePointer<tulo::detail::InfoSettings> settings;
    if (! settings->isOn())
        settings->toggle();

    tulo::InfoStrip strip(root);
    strip.setBounds(0, 0, 500, 30);

    strip.showHelpOf(&panel);
    EXPECT_EQ(strip.getShownTitle(), "Panel");
    EXPECT_EQ(strip.getShownText(), "Holds the knobs.");
    EXPECT_TRUE(strip.isActive());

    strip.showHelpOf(&label);
    EXPECT_EQ(strip.getShownTitle(), "");

    settings->toggle(); // off
    strip.showHelpOf(&panel);
    EXPECT_FALSE(strip.isActive());
    EXPECT_EQ(strip.getShownTitle(), "");

    // The button is exempt from the switch; otherwise nothing would explain how to turn the help
    // back on.
    strip.showHelpOf(&strip.helpButton);
    EXPECT_TRUE(strip.isActive()) << "the button's own help shows while switched off";
    EXPECT_EQ(strip.getShownTitle(), "Info");

    settings->toggle(); // back on
}

// Works from either starting state: everything is compared with `before`, and two clicks bring the
// setting back to it.
TEST_F(Scene, TheToggleWritesTheFileAndReachesASecondStrip)
{
    juce::SharedResourcePointer<tulo::detail::InfoSettings> settings;
    tulo::InfoStrip first(root), second(root);
    const bool before = settings->isOn();
    EXPECT_EQ(second.helpButton.getToggleState(), before);

    // Calling the handler directly skips the button's own click handling, so the toggle states
    // checked below have to come from the settings.
    first.helpButton.onClick();
    // Delivers the pending change notice now, so the second strip is up to date without running
    // the message loop.
    settings->dispatchPendingMessages();

    EXPECT_EQ(settings->isOn(), ! before);
    EXPECT_EQ(first.helpButton.getToggleState(), ! before);
    EXPECT_EQ(second.helpButton.getToggleState(), ! before);

    const auto file = juce::File("~/.config/dorudovir/Settings.settings");
    ASSERT_TRUE(file.existsAsFile());
    juce::PropertiesFile::Options options;
    // A fresh properties object reads the file anew, which proves the value was saved and not
    // merely changed in memory. If the switch was on before, the click turned it off and the file
    // holds "0".
    juce::PropertiesFile onDisk(file, options);
    EXPECT_EQ(onDisk.getValue("infoStrip"), before ? "0" : "1");

    first.helpButton.onClick(); // back again
    settings->dispatchPendingMessages();
    EXPECT_EQ(second.helpButton.getToggleState(), before);
}

TEST_F(Scene, PaintsHelpHintOrNothingByTheSwitch)
{
    juce::SharedResourcePointer<tulo::detail::InfoSettings> settings;
    if (! settings->isOn())
        settings->toggle();

    tulo::InfoStrip strip(root);
    // Four colours that are easy to tell apart, so a pixel's colour shows which part of the strip
    // drew it.
    strip.setColours(juce::Colours::yellow, juce::Colours::cyan, juce::Colours::magenta, juce::Colours::white);
    strip.setBounds(0, 0, 600, 30);
    const auto area = strip.getTextArea();
    // The text takes what is left of the 34 pixels at the button's side: 600 - 34 = 566. The
    // 22-pixel button is centred in the height: (30 - 22) / 2 = 4.
    EXPECT_EQ(area, juce::Rectangle<int>(34, 0, 566, 30));
    EXPECT_EQ(strip.helpButton.getBounds(), juce::Rectangle<int>(0, 4, 22, 22));

    const auto inkIn = [&](const juce::Image& image, juce::Rectangle<int> where) {
        return familytest::countPixels(image, where, [](juce::Colour c) { return c.getAlpha() > 60; });
    };
    const auto yellowIn = [&](const juce::Image& image) {
        // Trimming one row leaves out the top line. The limits reject the other three colours:
        // cyan has no red, magenta no green, and white has full blue.
        return familytest::countPixels(image, area.withTrimmedTop(1), [](juce::Colour c) {
            return c.getAlpha() > 100 && c.getRed() > 150 && c.getGreen() > 150 && c.getBlue() < 100;
        });
    };

    strip.showHelpOf(&panel);
    const auto help = familytest::paintInto(strip, 600, 30);
    EXPECT_GT(yellowIn(help), 10) << "the title in the title colour";
    EXPECT_EQ(help.getPixelAt(300, 0), juce::Colours::magenta) << "the top line";

    // No component means the hint: there is ink in the text area, but none of it in the title
    // colour.
    strip.showHelpOf(nullptr);
    const auto hint = familytest::paintInto(strip, 600, 30);
    EXPECT_GT(inkIn(hint, area.withTrimmedTop(1)), 10);
    EXPECT_EQ(yellowIn(hint), 0);

    settings->toggle(); // off: only the line and the button
    strip.showHelpOf(&panel);
    const auto off = familytest::paintInto(strip, 600, 30);
    EXPECT_EQ(inkIn(off, area.withTrimmedTop(1)), 0);
    EXPECT_EQ(off.getPixelAt(300, 0), juce::Colours::magenta);
    // Back on, both to restore the setting and because the long text below would not be drawn
    // while it is off.
    settings->toggle();

    // A long text drops to the smaller sizes and stays inside the strip's height.
    tulo::setHelp(knob, "Grain Size", juce::String::repeatedString("How long each grain lasts. ", 12));
    strip.setBounds(0, 0, 300, 30);
    strip.showHelpOf(&knob);
    // The image is ten rows taller than the strip, so text running over the bottom edge has
    // somewhere to show up.
    const auto crowded = familytest::paintInto(strip, 300, 40);
    EXPECT_EQ(inkIn(crowded, { 0, 30, 300, 10 }), 0);
    // 266 is the text width of the 300-pixel strip: 300 - 34. One sentence fits there on a single
    // line, unlike the twelve above.
    const auto layout = tulo::detail::helpLayout("Grain Size", "How long each grain lasts.", 266.0f, 11.0f, 12.5f,
                                                 juce::Colours::white, juce::Colours::white);
    EXPECT_EQ(layout.getNumLines(), 1);
}

namespace
{
// The scene in a window of its own, with the strip inside it as in an editor, placed where the real pointer
// is not: whatever the window system says of the pointer, the window holds none of it.
struct SceneInAWindow : Scene
{
    juce::SharedResourcePointer<tulo::detail::InfoSettings> settings;
    std::unique_ptr<tulo::InfoStrip> strip;
    // The switch as it was before the test, put back by the destructor.
    bool wasOn = true;

    SceneInAWindow()
    {
        wasOn = settings->isOn();
        if (! wasOn)
            settings->toggle();
        strip = std::make_unique<tulo::InfoStrip>(root);
        strip->setBounds(0, 260, 400, 30);
        root.addAndMakeVisible(*strip);

        const auto real = juce::Desktop::getMousePosition();
        // The window is 400 by 300. A pointer at x = 700 puts it at 100 to 499, and one at x = 600
        // puts it at 800 and beyond; the vertical choice works the same way. Either axis alone
        // keeps the pointer outside.
        root.setTopLeftPosition(real.x > 600 ? 100 : 800, real.y > 500 ? 100 : 600);
        root.addToDesktop(0);
        root.setVisible(true);
        // Gives the window time to appear and its first events time to arrive, so they don't mix
        // with the moves a test sends.
        familytest::pumpMessages(50);
    }

    ~SceneInAWindow() override
    {
        // The strip goes first, while the root it was built on is still whole and on the desktop.
        strip.reset();
        root.removeFromDesktop();
        if (settings->isOn() != wasOn)
            settings->toggle();
    }

    // A mouse move the window system reports at `point` of a window's component.
    static void moveTo(juce::Component& window, juce::Point<int> point)
    {
        // The event enters at the window's peer, as a real one would, and leaves the real pointer
        // alone. No modifiers means no button is down, so it counts as a move and not a drag. A
        // component without a window has no peer, and then nothing is sent.
        if (auto* peer = window.getPeer())
            peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, point.toFloat(), {},
                                   juce::MouseInputSource::defaultPressure,
                                   juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    }
};
} // namespace

TEST_F(SceneInAWindow, HelpFollowsTheEditorsMouseEventsAndNotTheWindowSystemsPointer)
{
    ASSERT_NE(root.getPeer(), nullptr);
    // With the real pointer outside the window, a help component found below can only come from
    // the events sent here.
    ASSERT_FALSE(root.getScreenBounds().contains(juce::Desktop::getMousePosition()));

    struct Case { juce::Point<int> at; juce::Component* expected; const char* why; };
    // The order matters: the last move leaves the pointer over the knob, where the next steps need
    // it. The strip starts at y = 260 and its button 4 below that, so (11, 271) lies on the
    // button.
    const std::vector<Case> cases {
        { { 40, 40 }, &panel, "over the knob" },
        { { 40, 140 }, &silentBadge, "over a child that takes no clicks" },
        { { 120, 35 }, &label, "over the label" },
        { { 300, 200 }, nullptr, "over the root itself" },
        { { 11, 271 }, &strip->helpButton, "over the strip's own button" },
        { { 45, 45 }, &panel, "back over the knob" },
    };
    for (const auto& c : cases)
    {
        moveTo(root, c.at);
        EXPECT_EQ(strip->helpUnderMouse(), c.expected) << c.why;
    }

    // The pointer stays still while what lies under it changes: the help is looked up again.
    hidden.setVisible(true);
    // No event was sent since the last move. The hidden child covers the whole panel and lies
    // above the knob, so it wins at (45, 45) once visible.
    EXPECT_EQ(strip->helpUnderMouse(), &hidden);
    familytest::pumpMessages(150);
    EXPECT_EQ(strip->getShownTitle(), "Hidden") << "the strip's own tick shows it";
    hidden.setVisible(false);
    familytest::pumpMessages(150);
    EXPECT_EQ(strip->getShownTitle(), "Panel");

    // Over another of the application's windows lying on top of the knob: nothing.
    juce::Component other;
    // Offset by 30, this window's point (15, 15) is the same screen position as (45, 45) in the
    // root, where the knob lies. Only the window that got the event tells the two apart.
    other.setBounds(root.getScreenX() + 30, root.getScreenY() + 30, 60, 60);
    other.addToDesktop(0);
    other.setVisible(true);
    familytest::pumpMessages(50);
    moveTo(other, { 15, 15 });
    EXPECT_EQ(strip->helpUnderMouse(), nullptr) << "over another window";
    familytest::pumpMessages(150);
    EXPECT_EQ(strip->getShownTitle(), "");
    moveTo(root, { 40, 140 });
    EXPECT_EQ(strip->helpUnderMouse(), &silentBadge) << "back in the editor's window";

    // Out of the window: nothing, and nothing kept.
    moveTo(root, { 450, 140 });
    // x = 450 is past the root's width of 400. The badge found just before must not linger.
    EXPECT_EQ(strip->helpUnderMouse(), nullptr) << "outside the window";
    familytest::pumpMessages(150);
    EXPECT_EQ(strip->getShownTitle(), "");
    other.removeFromDesktop();
}

namespace
{
// Tells a window's clients that the pointer crossed into or out of it, as the window system does when the
// pointer goes on to a window lying over it; sent from a display connection of the test's own, so the real
// pointer, which other tests' windows may lie under, stays where it is.
class Crossings
{
public:
    Crossings()
    {
        // The library is loaded at run time and its functions looked up by name. If any step
        // fails, `display` stays null and the test is skipped instead of failing.
        library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (library == nullptr)
            return;
        const auto open = (Display * (*) (const char*)) dlsym(library, "XOpenDisplay");
        send = (Status(*)(Display*, Window, Bool, long, XEvent*)) dlsym(library, "XSendEvent");
        sync = (int (*)(Display*, Bool)) dlsym(library, "XSync");
        if (open != nullptr && send != nullptr && sync != nullptr)
            display = open(nullptr);
    }

    // Has to be true before cross() is called, which uses the function pointers and the display
    // unchecked.
    bool ready() const { return display != nullptr; }

    void cross(juce::Component& window, bool enter, int detail, juce::Point<int> at)
    {
        XEvent event {};
        auto& crossing = event.xcrossing;
        crossing.type = enter ? EnterNotify : LeaveNotify;
        crossing.display = display;
        // On X11 the peer's native handle is the window's id, which is valid across connections,
        // so this separate one can address the editor's window.
        crossing.window = (Window) reinterpret_cast<juce::pointer_sized_uint>(window.getPeer()->getNativeHandle());
        crossing.x = at.x;
        crossing.y = at.y;
        crossing.x_root = window.getScreenX() + at.x;
        crossing.y_root = window.getScreenY() + at.y;
        crossing.mode = NotifyNormal;
        crossing.detail = detail;
        crossing.same_screen = True;
        // The mask picks the receivers: clients that asked for this kind of crossing on the
        // window. False keeps the event from passing on to parent windows.
        send(display, crossing.window, False, enter ? EnterWindowMask : LeaveWindowMask, &event);
        // Sending only queues the request. The sync pushes it out and waits until the server has
        // handled it; the pump then lets the framework read the event from its own connection.
        sync(display, False);
        familytest::pumpMessages(60);
    }

private:
    // Kept open to the end: an X server that loses its last client resets.
    void* library = nullptr;
    Display* display = nullptr;
    Status (*send)(Display*, Window, Bool, long, XEvent*) = nullptr;
    int (*sync)(Display*, Bool) = nullptr;
};
} // namespace

TEST_F(SceneInAWindow, NothingWhileThePointerIsOnAnotherProgramsWindowLyingOverTheEditor)
{
    Crossings crossings;
    if (root.getPeer() == nullptr || ! crossings.ready())
        GTEST_SKIP() << "no display";

    moveTo(root, { 40, 140 });
    ASSERT_EQ(strip->helpUnderMouse(), &silentBadge);

    // The framework takes the leave for a move within its window, to the point where the pointer crossed.
    crossings.cross(root, false, NotifyNonlinear, { 45, 45 });
    // The framework still names the knob after the leave, so its answer alone can't tell the strip
    // that the pointer has gone.
    EXPECT_EQ(juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse(), &knob);
    EXPECT_EQ(strip->helpUnderMouse(), nullptr);
    familytest::pumpMessages(150);
    EXPECT_EQ(strip->getShownTitle(), "");

    crossings.cross(root, true, NotifyNonlinear, { 40, 140 });
    EXPECT_EQ(strip->helpUnderMouse(), &silentBadge) << "back on the editor's window";

    // This detail says the pointer went into a child window of the editor's, so it is still inside
    // and the help must stay. The strip has to tell the kinds of leave apart.
    crossings.cross(root, false, NotifyInferior, { 40, 140 });
    EXPECT_EQ(strip->helpUnderMouse(), &silentBadge) << "into a window inside the editor's";
}
