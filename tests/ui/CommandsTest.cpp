// The content's commands: the message box, the TAIL menu, moon selection, undo, randomise and the view toggle.
#include "UiFixture.h"

#include <gtest/gtest.h>

namespace
{
// Drives the content's commands with its two outlets, the message box and the menu, swapped for
// recorders. No window opens: a test reads what would have been shown and answers a menu by
// calling `menuResult` itself.
struct Commands : uitest::UiFixture
{
    Commands()
    {
        // Both recorders live in this one content object, so a test that calls rebuildContent() is
        // back with the content's own outlets.
        content->showMessageBox = [this](const juce::MessageBoxOptions& o) { boxes.push_back(o); };
        content->showMenu = [this](juce::PopupMenu menu, juce::PopupMenu::Options options,
                                   std::function<void(int)> result) {
            // The menu and its callback are moved into the fixture because the test inspects and
            // answers them after the command has returned.
            shownMenu = std::move(menu);
            menuTarget = options.getTargetComponent();
            menuResult = std::move(result);
        };
    }

    // The bloom knob's caption is pressed.
    void pressTailCaption()
    {
        // The point is in the knob's own space: the middle of its width, 124 px down. Press and
        // release share it, so this is a click and not a drag.
        auto& bloom = *content->knobs[2];
        bloom.mouseDown(uitest::mouseEvent(bloom, { (float) bloom.getWidth() / 2.0f, 124.0f }));
        bloom.mouseUp(uitest::mouseEvent(bloom, { (float) bloom.getWidth() / 2.0f, 124.0f }));
    }

    std::vector<juce::MessageBoxOptions> boxes;
    juce::PopupMenu shownMenu;
    // Not owned, and dangling once the content is reset, so it serves for comparing addresses
    // while the content lives.
    juce::Component* menuTarget = nullptr;
    // Empty until a menu has been asked for, which is how a test tells that one was.
    std::function<void(int)> menuResult;
};

// The parts of a menu item that the tests compare, with equality so that whole menus can be
// checked in one go.
struct MenuLine
{
    juce::String text;
    int id;
    bool ticked, header;
    bool operator==(const MenuLine& o) const
    {
        return text == o.text && id == o.id && ticked == o.ticked && header == o.header;
    }
};

std::vector<MenuLine> linesOf(const juce::PopupMenu& menu)
{
    std::vector<MenuLine> lines;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        lines.push_back({ item.text, item.itemID, item.isTicked, item.isSectionHeader });
    }
    return lines;
}
} // namespace

TEST_F(Commands, MessageBoxShowsTheTextAsItIs)
{
    for (const juce::String& text : { juce::String("That sound is silent."), juce::String() })
    {
        // Emptied for each text, so a size of 1 means this call opened exactly one box. The empty
        // text must still open one.
        boxes.clear();
        content->showMessage(text);
        ASSERT_EQ(boxes.size(), 1u) << text;
        const auto& box = boxes.front();
        EXPECT_EQ(box.getTitle(), "VARELIN");
        EXPECT_EQ(box.getMessage(), text);
        EXPECT_EQ(box.getIconType(), juce::MessageBoxIconType::InfoIcon);
        EXPECT_EQ(box.getNumButtons(), 1);
        EXPECT_EQ(box.getButtonText(0), "OK");
        EXPECT_EQ(box.getAssociatedComponent(), content.get());
    }
}

TEST_F(Commands, MessageBoxReallyOpensOneAlert)
{
    // Declared before the message is shown because the alert window is built by the default look
    // and feel. Being a local, it dismisses the alert and restores the default before the
    // fixture's content is destroyed.
    uitest::AlertRecorder alerts;
    rebuildContent(); // with the real message box
    content->showMessage("Nothing came in while recording.");
    // The alert is waited for on the message loop, not expected as soon as showMessage returns.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return ! alerts.boxes.empty(); }));
    ASSERT_EQ(alerts.boxes.size(), 1u);
    EXPECT_EQ(alerts.boxes[0].title, "VARELIN");
    EXPECT_EQ(alerts.boxes[0].message, "Nothing came in while recording.");
    EXPECT_EQ(alerts.boxes[0].icon, juce::MessageBoxIconType::InfoIcon);
}

TEST_F(Commands, TailMenuFromTheBloomCaption)
{
    setPlain("tail", 1.0f);
    pressTailCaption();
    ASSERT_TRUE(menuResult);
    EXPECT_EQ(menuTarget, content->knobs[2].get());
    const std::vector<MenuLine> expected = { { "TAIL", 0, false, true },
                                             { "Short", 1, false, false },
                                             { "Normal (as BLOOM sets it)", 2, true, false },
                                             { "Endless", 3, false, false } };
    EXPECT_EQ(linesOf(shownMenu), expected);

    // The callback gets the item's id, which is the tail value plus one: id 3 gives tail 2. Id 0
    // means the menu was dismissed. Neither that nor choosing the present tail may write anything.
    const struct
    {
        const char* what;
        int id;
        float tailAfter;
        const char* writes;
    } results[] = {
        { "dismissed", 0, 1.0f, "" },
        { "the tail in force", 2, 1.0f, "" },
        { "Endless", 3, 2.0f, "tail=2" },
        { "Short", 1, 0.0f, "tail=0" },
    };
    for (const auto& r : results)
    {
        // Set before the log starts listening, so the log holds just what the choice wrote. Each
        // row starts from tail 1 whatever the row before left behind.
        setPlain("tail", 1.0f);
        uitest::ParameterLog log(processor);
        menuResult(r.id);
        EXPECT_EQ(log.writes.joinIntoString(" "), r.writes) << r.what;
        EXPECT_EQ(plain("tail"), r.tailAfter) << r.what;
    }

    // The result needs only the parameter: it still works once the editor is gone.
    content.reset();
    // The last row left the tail at 0, so reading 2 afterwards proves that this call wrote it.
    menuResult(3);
    EXPECT_EQ(plain("tail"), 2.0f);
}

TEST_F(Commands, TheTickFollowsTheTailInForce)
{
    for (int tail = 0; tail < 3; ++tail)
    {
        setPlain("tail", (float) tail);
        content->showTailMenu();
        const auto lines = linesOf(shownMenu);
        ASSERT_EQ(lines.size(), 4u);
        for (int i = 1; i < 4; ++i)
            EXPECT_EQ(lines[(size_t) i].ticked, i - 1 == tail) << "tail " << tail << ", item " << i;
    }
}

TEST_F(Commands, MoonSelectionIsHeldToTheListAndGivesTheHelp)
{
    // Indices are held to 0..3: 7 becomes 3 and -1 becomes 0. Each row ends on a different moon
    // from the row before, so a selection that failed to move would show.
    const struct
    {
        int asked, held;
        const char* helpStart;
    } cases[] = {
        { 7, 3, "GHOST: a backwards swell" }, { -1, 0, "ECHO: echoes of your sound" },
        { 1, 1, "SHIMMER: your sound" },      { 2, 2, "DEEP: your sound an octave down" },
    };
    for (const auto& c : cases)
    {
        content->selectMoonFromScene(c.asked);
        EXPECT_EQ(content->moonsPanel->selected, c.held) << c.asked;
        EXPECT_EQ(processor.selectedMoon, c.held) << c.asked;
        const auto& properties = content->moonsPanel->getProperties();
        EXPECT_EQ(properties["tuloHelpName"].toString(), "Moons");
        EXPECT_EQ(properties["tuloHelpDescription"].toString(), NimbetContent::moonHelp(c.held));
        EXPECT_TRUE(properties["tuloHelpDescription"].toString().startsWith(c.helpStart)) << c.asked;
    }
    EXPECT_EQ(NimbetContent::moonHelp(3),
              "GHOST: a backwards swell into each word. While it's on, VARELIN plays 1 second late.");
    // moonHelp holds its index to the range by itself, without relying on the caller.
    EXPECT_EQ(NimbetContent::moonHelp(-4), NimbetContent::moonHelp(0));
}

TEST_F(Commands, TheMoonsPanelStartsWithTheProcessorsMoonHeld)
{
    // Written before the rebuild because the panel takes its selection when the content is built.
    // The held value, 3 for 9, must also be written back to the processor.
    processor.selectedMoon = 9;
    rebuildContent();
    EXPECT_EQ(content->moonsPanel->selected, 3);
    EXPECT_EQ(processor.selectedMoon, 3);
    EXPECT_EQ(content->moonsPanel->getProperties()["tuloHelpDescription"].toString(), NimbetContent::moonHelp(3));

    // A press on the panel's list is remembered the same way.
    auto& panel = *content->moonsPanel;
    // No release is sent: the press alone has to select.
    panel.mouseDown(uitest::mouseEvent(panel, panel.row(1).getCentre()));
    EXPECT_EQ(processor.selectedMoon, 1);
}

TEST_F(Commands, TheMoonsPanelSitsAtTheRightOfTheControlRowInTheSceneViewOnly)
{
    EXPECT_EQ(content->moonsPanel->getBounds(), juce::Rectangle<int>(954, 614, 330, 160));
    EXPECT_TRUE(content->moonsPanel->isVisible());
    content->toggleView();
    EXPECT_FALSE(content->moonsPanel->isVisible());
}

TEST_F(Commands, UndoWithNothingToTakeBackChangesNothing)
{
    ASSERT_FALSE(processor.canUndo());
    // Enabled by hand, so that finding it disabled below shows the command refreshed the button
    // even with nothing undone.
    content->undoButton.setEnabled(true);
    uitest::ParameterLog log(processor);
    content->undoLastChange();
    EXPECT_TRUE(log.writes.isEmpty());
    EXPECT_FALSE(content->undoButton.isEnabled());
}

TEST_F(Commands, RandomiseKeepsTheKeyAndContinuesOneSequence)
{
    const char* kept[] = { "keyRoot", "keyScale", "keyAuto", "freeze", "ghostOn", "output" };
    std::map<juce::String, float> before;
    for (auto* id : kept)
        before[id] = normalised(id);

    content->randomiseSound();
    const float first = normalised("glitter");
    // A generator restarted on each click would give the same glitter again. The kept parameters
    // are compared after both rolls.
    content->randomiseSound();
    EXPECT_NE(normalised("glitter"), first) << "the next click rolls on";
    for (auto* id : kept)
        EXPECT_EQ(normalised(id), before[id]) << id;
}

TEST_F(Commands, TheViewToggleFlipsPedalViewAndTheEditorFollows)
{
    content.reset();
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    auto& shown = *dynamic_cast<NimbetContent*>(editor->getChildComponent(0));
    // The zoom is taken while the editor is in the 1300 px wide scene view. At a zoom of 0.8, for
    // example, the pedal view's 460 x 830 would give an editor of 368 x 664. The tolerance of 1
    // allows for rounding to whole pixels.
    const double zoom = editor->getWidth() / 1300.0;

    shown.toggleView();
    EXPECT_TRUE((bool) processor.parameters.state.getProperty("pedalView"));
    EXPECT_EQ(shown.getWidth(), 460);
    EXPECT_NEAR(editor->getWidth(), 460 * zoom, 1.0);
    EXPECT_NEAR(editor->getHeight(), 830 * zoom, 1.0);

    shown.toggleView();
    EXPECT_FALSE((bool) processor.parameters.state.getProperty("pedalView"));
    EXPECT_EQ(shown.getWidth(), 1300);
    EXPECT_NEAR(editor->getWidth(), 1300 * zoom, 1.0);
}

TEST_F(Commands, TheScenesBottomRowSelectsTheMoonInThePanel)
{
    auto& hero = content->hero;
    // Cells are 116 px wide from x = 344, so the middle of cell 3 is 344 + 348 + 58 = 750.
    const juce::Point<float> ghostCell { 344.0f + 116.0f * 3.0f + 58.0f, 506.0f };
    hero.mouseDown(uitest::mouseEvent(hero, ghostCell));
    hero.mouseUp(uitest::mouseEvent(hero, ghostCell));
    EXPECT_EQ(plain("ghostOn"), 1.0f);
    EXPECT_EQ(content->moonsPanel->selected, 3);
    EXPECT_TRUE(content->moonsPanel->moons[3]->knob.isVisible());
    EXPECT_EQ(processor.selectedMoon, 3);
    EXPECT_EQ(content->moonsPanel->getProperties()["tuloHelpDescription"].toString(), NimbetContent::moonHelp(3));
}

TEST_F(Commands, TheSampleStripsErrorsShowInTheMessageBox)
{
    // Checked first because calling an empty std::function throws.
    ASSERT_TRUE(content->hero.strip.onError);
    content->hero.strip.onError("Nothing came in while recording. Is VARELIN hearing a sound (the IN meter)?");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].getTitle(), "VARELIN");
    EXPECT_EQ(boxes[0].getMessage(), "Nothing came in while recording. Is VARELIN hearing a sound (the IN meter)?");
    EXPECT_EQ(boxes[0].getButtonText(0), "OK");
}
