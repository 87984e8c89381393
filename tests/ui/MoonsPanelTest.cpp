// The moons panel: layout, the list's hit bands, the ON/OFF button, kind texts and hints, the kind menu.
#include "Deck9.h"
#include "UiFixture.h"
#include "MoonsPanel.h"
#include "PluginProcessor.h"
#include "RepaintLog.h"

#include <gtest/gtest.h>

namespace
{
using F = juce::Rectangle<float>;
using uitest::mouseEvent;

// Drives a real panel on a real processor without a window: presses go straight to the mouse
// handlers, and painting goes into an image.
struct MoonsPanelTest : ::testing::Test
{
    MoonsPanelTest()
    {
        // The pixel positions in the tests below all depend on this size.
        panel->setBounds(0, 0, 330, 160);
        // Set after construction, so nothing the panel selects while it is being built is
        // recorded.
        panel->onSelect = [this](int m) { selections.push_back(m); };
        // Menus are captured instead of shown.
        panel->showMenu = [this](juce::PopupMenu menu, std::function<void(int)> result) {
            // The callback is kept with the menu so that a test can play the user's choice later,
            // by calling menuResult with an item id or with 0 for a dismissed menu.
            shownMenu = std::move(menu);
            menuResult = std::move(result);
        };
    }

    void press(float x, float y) { panel->mouseDown(mouseEvent(*panel, { x, y })); }

    // Takes the value in the parameter's own units. The host call expects 0 to 1, hence the
    // conversion. The id must exist, as the pointer is used unchecked.
    void setPlain(const char* id, float value)
    {
        auto* p = processor.parameters.getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(value));
    }

    float plain(const char* id) { return processor.parameters.getRawParameterValue(id)->load(); }

    // Returns -1 when no knob shows. A second visible knob is reported as a failure here, so each
    // caller also checks that the knobs exclude one another.
    int visibleKnob() const
    {
        int shown = -1;
        for (int i = 0; i < (int) panel->moons.size(); ++i)
            if (panel->moons[(size_t) i]->knob.isVisible())
            {
                EXPECT_EQ(shown, -1) << "only one knob shows";
                shown = i;
            }
        return shown;
    }

    // Calls the panel's own paint, which leaves out child components: the knobs are not in this
    // image, and tests look at their alpha instead.
    juce::Image render()
    {
        juce::Image image(juce::Image::ARGB, 330, 160, true);
        juce::Graphics g(image);
        panel->paint(g);
        return image;
    }

    // Must stay declared before the panel, which is built on its parameters. Members are destroyed
    // in reverse order, so the panel goes first.
    NimbetProcessor processor;
    std::unique_ptr<NimbetUI::MoonsPanel> panel = std::make_unique<NimbetUI::MoonsPanel>(processor.parameters);
    std::vector<int> selections;
    juce::PopupMenu shownMenu;
    std::function<void(int)> menuResult;
};

struct MenuItem
{
    int id;
    juce::String text;
    bool ticked;
    // Lets whole item lists be compared at once, so a missing, extra or reordered item fails as
    // well.
    bool operator==(const MenuItem& o) const { return id == o.id && text == o.text && ticked == o.ticked; }
};

std::vector<MenuItem> itemsOf(const juce::PopupMenu& menu)
{
    std::vector<MenuItem> items;
    // The iterator stays on the top level and does not enter submenus.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        EXPECT_TRUE(item.isEnabled) << item.text;
        items.push_back({ item.itemID, item.text, item.isTicked });
    }
    return items;
}
} // namespace

TEST_F(MoonsPanelTest, LayoutAt330By160)
{
    EXPECT_EQ(panel->listArea, F(0.0f, 0.0f, 104.0f, 160.0f));
    EXPECT_EQ(panel->kindArea, F(224.0f, 46.0f, 98.0f, 84.0f));
    EXPECT_EQ(panel->toggleArea, F(270.0f, 46.0f, 44.0f, 20.0f));
    // All knobs share one place, which is why exactly one may be visible at a time.
    for (const auto& moon : panel->moons)
        EXPECT_EQ(moon->knob.getBounds(), juce::Rectangle<int>(108, 12, 104, 136)) << moon->name;
    // Rows are 18 px high and start every 24 px, from y = 40 for the first to y = 112 for the
    // last. The 6 px between them are shared out by the hit bands.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(panel->row(i), F(18.0f, 40.0f + 24.0f * (float) i, 78.0f, 18.0f)) << i;

    const char* names[] = { "ECHO", "SHIMMER", "DEEP", "GHOST" };
    const char* labels[] = { "TIME", "HEIGHT", "KIND", "SWELL" };
    ASSERT_EQ(panel->moons.size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(panel->moons[(size_t) i]->name, names[i]);
        EXPECT_EQ(panel->moons[(size_t) i]->kindLabel, labels[i]);
        EXPECT_EQ(panel->moons[(size_t) i]->knob.getParentComponent(), panel.get());
    }
    EXPECT_EQ(visibleKnob(), 0);
}

TEST_F(MoonsPanelTest, ListPressesSelectByBand)
{
    // A band reaches 3 px above and below its row, so neighbouring bands meet without a gap: the
    // first covers y from 37 up to but not including 61, the second starts at 61, and the last
    // ends before 133. Across, x runs from 18 up to but not including 96.
    const struct
    {
        const char* what;
        float x, y;
        int selects; // -1: the selection stays
    } cases[] = {
        { "ghost row", 30.0f, 116.0f, 3 },
        { "3 px above the first row", 30.0f, 37.0f, 0 },
        { "4 px above the first row", 30.0f, 36.0f, -1 },
        { "last pixel of the first band", 30.0f, 60.0f, 0 },
        { "first pixel of the second band", 30.0f, 61.0f, 1 },
        { "the list's left margin", 17.0f, 64.0f, -1 },
        { "first pixel of the rows", 18.0f, 88.0f, 2 },
        { "last pixel of the rows", 95.0f, 64.0f, 1 },
        { "right of the rows", 96.0f, 88.0f, -1 },
        { "below the last band", 30.0f, 133.0f, -1 },
        { "last pixel of the last band", 30.0f, 132.0f, 3 },
    };
    for (const auto& c : cases)
    {
        // Starts from a moon other than the expected one, so a press that does nothing cannot
        // pass.
        panel->select(c.selects == 0 ? 2 : 0);
        // select() reports through onSelect too, so its own entry has to go before the press.
        selections.clear();
        const int before = panel->selected;
        press(c.x, c.y);
        if (c.selects < 0)
        {
            EXPECT_EQ(panel->selected, before) << c.what;
            // Needed beside the check above: a stray press that reselected the present moon would
            // leave the index unchanged but still be recorded here.
            EXPECT_TRUE(selections.empty()) << c.what;
        }
        else
        {
            EXPECT_EQ(panel->selected, c.selects) << c.what;
            EXPECT_EQ(selections, std::vector<int> { c.selects }) << c.what;
            EXPECT_EQ(visibleKnob(), c.selects) << c.what;
        }
    }
}

TEST_F(MoonsPanelTest, SelectHoldsTheIndexToTheList)
{
    // The last pair asks for the moon that is already selected, and the callback must still be
    // told.
    const std::pair<int, int> cases[] = { { 2, 2 }, { 3, 3 }, { 7, 3 }, { -1, 0 }, { -50, 0 }, { 0, 0 } };
    for (const auto& [asked, held] : cases)
    {
        selections.clear();
        panel->select(asked);
        EXPECT_EQ(panel->selected, held) << asked;
        // Listeners receive the index after it was held to the list: asking for 7 reports 3.
        EXPECT_EQ(selections, std::vector<int> { held }) << asked;
        EXPECT_EQ(visibleKnob(), held) << asked;
    }
    // Calling an empty std::function throws, so select() has to check for one.
    panel->onSelect = nullptr;
    panel->select(1); // nobody to tell
    EXPECT_EQ(panel->selected, 1);
}

TEST_F(MoonsPanelTest, OnOffTogglesTheSelectedMoonInsideItsGrownArea)
{
    panel->select(1);
    setPlain("shimmerOn", 0.0f);
    // The button's area grows by 4 px on each side, to x from 266 up to 318 and y from 42 up to
    // 70, with the far edges excluded. Hence (317, 69) is the last pixel that toggles.
    const struct
    {
        const char* what;
        float x, y;
        bool toggles;
    } cases[] = {
        { "the button", 290.0f, 55.0f, true },
        { "4 px up and left", 266.0f, 42.0f, true },
        { "3 px outside the right edge", 316.0f, 55.0f, true },
        { "last pixel of the grown bottom", 317.0f, 69.0f, true },
        { "5 px above", 290.0f, 41.0f, false },
        { "right of the grown area", 318.0f, 41.0f, false },
    };
    for (const auto& c : cases)
    {
        // The state carries over from case to case, so the expected value is worked out from the
        // one just before each press.
        const float before = plain("shimmerOn");
        // A new log for each case holds the writes of this press alone.
        uitest::ParameterLog log(processor);
        press(c.x, c.y);
        if (c.toggles)
        {
            EXPECT_EQ(plain("shimmerOn"), 1.0f - before) << c.what;
            // Comparing the whole list demands a single write, and to the selected moon's
            // parameter.
            EXPECT_EQ(log.writes, juce::StringArray(juce::String("shimmerOn=") + (before > 0.5f ? "0" : "1"))) << c.what;
        }
        else
        {
            EXPECT_TRUE(log.writes.isEmpty()) << c.what;
        }
        EXPECT_EQ(plain("echoOn"), 1.0f) << c.what; // the other moons stay
        // The button lies inside the kind block, so a press on it must be taken as a toggle before
        // the block can open its menu.
        EXPECT_FALSE(menuResult) << c.what;
    }
}

TEST_F(MoonsPanelTest, TheShownKindTextIsCutBeforeDotted)
{
    const auto& echo = *panel->moons[0];
    // The hint below already says "dotted", so the large text can drop it. "Two octaves" shows
    // that the cut goes by that word and not by the first space.
    EXPECT_EQ(echo.shownKindText(2), "1/8");
    EXPECT_EQ(echo.shownKindText(4), "1/4");
    EXPECT_EQ(echo.shownKindText(7), "Unwind");
    EXPECT_EQ(panel->moons[2]->shownKindText(4), "Two octaves");
}

TEST_F(MoonsPanelTest, KindMenuListsUncutTextsWithThePresentOneTicked)
{
    setPlain("echoTime", 4.0f);
    press(250.0f, 80.0f); // the kind text
    ASSERT_TRUE(menuResult);
    // Item ids are the kind's index plus 1, because a popup menu returns 0 when it is dismissed.
    // Echo time 4 therefore ticks item 5.
    const std::vector<MenuItem> echo = { { 1, "1/16", false }, { 2, "1/8", false },     { 3, "1/8 dotted", false },
                                         { 4, "1/4", false },  { 5, "1/4 dotted", true }, { 6, "1/2", false },
                                         { 7, "1 bar", false }, { 8, "Unwind", false } };
    EXPECT_EQ(itemsOf(shownMenu), echo);

    uitest::ParameterLog log(processor);
    // Id 7 maps back to index 6.
    menuResult(7); // "1 bar"
    EXPECT_EQ(log.writes, juce::StringArray("echoTime=6"));

    panel->select(3);
    // Cleared so that the callback of the first menu cannot satisfy the next assertion.
    menuResult = nullptr;
    press(230.0f, 50.0f); // the kind label
    ASSERT_TRUE(menuResult);
    const std::vector<MenuItem> ghost = { { 1, "Short", false }, { 2, "Long", true }, { 3, "Dark", false } };
    EXPECT_EQ(itemsOf(shownMenu), ghost);
}

TEST_F(MoonsPanelTest, KindPressAreas)
{
    // The block opens the menu for x from 224 up to 322 and y from 46 up to 102. The area set by
    // the layout reaches down to 130, but the hint in its lower part does not respond.
    const struct
    {
        const char* what;
        float x, y;
        bool opens;
    } cases[] = {
        { "kind label", 224.0f, 46.0f, true },
        { "kind text", 300.0f, 101.0f, true },
        { "the hint below the text", 250.0f, 102.0f, false },
        { "left of the block", 223.0f, 80.0f, false },
        { "right of the block", 322.0f, 80.0f, false },
    };
    for (const auto& c : cases)
    {
        menuResult = nullptr;
        press(c.x, c.y);
        EXPECT_EQ((bool) menuResult, c.opens) << c.what;
    }
}

TEST_F(MoonsPanelTest, KindMenuResultGoesToTheMoonSelectedWhenItOpened)
{
    setPlain("deepTail", 0.0f);
    setPlain("echoTime", 3.0f);
    panel->select(2);
    press(250.0f, 80.0f);
    ASSERT_TRUE(menuResult);

    // The callback has to remember the moon it was opened for. Reading the selection when the
    // result arrives would change echo instead of deep.
    panel->select(0); // the selection moves while the menu is open
    {
        uitest::ParameterLog log(processor);
        menuResult(0); // dismissed
        EXPECT_TRUE(log.writes.isEmpty());
    }
    uitest::ParameterLog log(processor);
    // Id 4 stands for index 3. The log names the parameter, so a write to the wrong moon shows.
    menuResult(4);
    EXPECT_EQ(log.writes, juce::StringArray("deepTail=3"));
    EXPECT_EQ(plain("echoTime"), 3.0f);

    // The editor closes with the menu open: the result comes to a panel that is gone.
    press(250.0f, 80.0f);
    // This menu was opened for echo, so without a check the late result would write echoTime=1.
    // The callback must find out that its panel is gone before using it.
    auto late = menuResult;
    panel.reset();
    log.writes.clear();
    late(2);
    EXPECT_TRUE(log.writes.isEmpty());
}

TEST_F(MoonsPanelTest, AMoonSwitchedOffElsewhereDimsItsKnobAndLed)
{
    namespace deck9 = NimbetUI::look::deck9;
    // The LED's middle is 3 px right of and 9 px below the row's corner: (21, 49) for the first
    // row.
    const auto ledCentre = [this](int i) { return panel->row(i).getTopLeft().translated(3.0f, 9.0f).toInt(); };
    // Measures brightness by green alone, which suits both the accent and the greys.
    const auto brightest = [](const juce::Image& image, juce::Rectangle<int> area) {
        int best = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                best = std::max(best, (int) image.getPixelAt(x, y).getGreen());
        return best;
    };
    // The text box starts at y = 70, below the button's end at 66, so that each can be measured
    // without the other.
    const juce::Rectangle<int> kindTextBox(224, 70, 98, 26), toggleBox(270, 46, 44, 20);

    auto image = render();
    EXPECT_EQ(image.getPixelAt(ledCentre(0).x, ledCentre(0).y), deck9::accent);
    EXPECT_EQ(panel->moons[0]->knob.getAlpha(), 1.0f);
    const int litText = brightest(image, kindTextBox);
    const int litButton = brightest(image, toggleBox);

    setPlain("echoOn", 0.0f); // from the scene, the pedal or the host
    image = render();
    EXPECT_EQ(image.getPixelAt(ledCentre(0).x, ledCentre(0).y), deck9::track.brighter(0.3f));
    // A component stores its alpha in 8 bits, so 0.35 comes back as 89 / 255 = 0.349; the
    // tolerance covers that.
    EXPECT_NEAR(panel->moons[0]->knob.getAlpha(), 0.35f, 0.005f);
    EXPECT_LT(brightest(image, kindTextBox), litText / 2) << "the kind fades";
    // The button's colours change when it goes off, so it is compared with half its lit brightness
    // and not for equality.
    EXPECT_GT(brightest(image, toggleBox), litButton / 2) << "the button keeps its strength";

    setPlain("ghostOn", 1.0f); // an unselected moon lights its LED without a click
    image = render();
    EXPECT_EQ(image.getPixelAt(ledCentre(3).x, ledCentre(3).y), deck9::accent);
}

TEST_F(MoonsPanelTest, MouseMovesRepaintOnlyWhenTheyLightSomethingElse)
{
    // Every repaint the panel asks for, one entry each.
    panel->setVisible(true);
    auto* log = new testing_support::RepaintLog(panel->getLocalBounds());
    panel->setCachedComponentImage(log); // the panel owns it
    // Discards whatever attaching the log recorded, so the counts below start from zero.
    log->areas.clear();
    const auto move = [this](juce::Point<float> p) { panel->mouseMove(mouseEvent(*panel, p)); };

    const auto rowCentre = [this](int i) { return panel->row(i).getCentre(); };
    // The counts add up over the test, so each step either adds one entry or leaves the number as
    // it was.
    move(rowCentre(1));
    EXPECT_EQ(log->areas.size(), 1u) << "onto a row";
    move(rowCentre(1).translated(3.0f, 1.0f));
    EXPECT_EQ(log->areas.size(), 1u) << "within the same row";
    move(panel->toggleArea.getCentre());
    // Leaving the row and lighting the switch must be covered by a single repaint.
    EXPECT_EQ(log->areas.size(), 2u) << "onto the switch";
    move({ 2.0f, 2.0f });
    move({ 3.0f, 150.0f });
    // The first move leaves the switch and repaints. The second goes from one empty spot to
    // another and must add nothing.
    EXPECT_EQ(log->areas.size(), 3u) << "off everything, once";
}
