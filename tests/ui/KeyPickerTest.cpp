// The key picker: where its box sits, what each click writes and in which order, closing, and its drawing.
#include "UiFixture.h"
#include "KeyPicker.h"
#include "NimbetColours.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
using F = juce::Rectangle<float>;
using uitest::mouseEvent;

// The content's KEY panel at the scene view's size.
const F keyPanel(582.0f, 614.0f, 226.0f, 160.0f);

// Tests that check writes call open() first and start their log after it, so the set-up writes
// stay out of the expected list.
struct KeyPickerTest : ::testing::Test
{
    // Takes the value in the parameter's own units, such as 7 for "keyRoot", and converts it
    // because setValueNotifyingHost expects 0 to 1. The id must name an existing parameter: the
    // pointer is used unchecked.
    void setPlain(const char* id, float value)
    {
        auto* p = processor.parameters.getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(value));
    }

    // Reads back in the same units setPlain takes, so the two can be compared directly.
    float plain(const char* id) { return processor.parameters.getRawParameterValue(id)->load(); }

    // Sets the key, then opens a picker over a 1300 x 830 content that counts its close requests.
    NimbetUI::KeyPicker& open(int root, int scale, bool autoOn)
    {
        // The key goes in before the picker is built, since an open picker does not follow later
        // changes to it.
        setPlain("keyRoot", (float) root);
        setPlain("keyScale", (float) scale);
        setPlain("keyAuto", autoOn ? 1.0f : 0.0f);
        // This destroys the picker of an earlier open(), so a reference returned by that call must
        // not be used afterwards. The close count is left as it was.
        picker = std::make_unique<NimbetUI::KeyPicker>(processor.parameters, keyPanel);
        picker->setBounds(0, 0, 1300, 830);
        // Counting is all that happens on a close request. The picker stays alive, so a test can
        // go on clicking after one.
        picker->onClose = [this] { ++closes; };
        return *picker;
    }

    // Hands the picker a mouse release directly, at a point in its own coordinates, with no press
    // before it.
    void clickAt(juce::Point<float> p) { picker->mouseUp(mouseEvent(*picker, p)); }

    // Declared before the picker so that it is destroyed after it: the picker works on this
    // processor's parameters.
    NimbetProcessor processor;
    std::unique_ptr<NimbetUI::KeyPicker> picker;
    int closes = 0;
};
} // namespace

// The box is centred on the anchor, 8 above it, and kept 8 from the content's edges. For the scene
// view's panel, x is 582 + 113 - 232 = 463 and y is 614 - 8 - 250 = 356.
TEST(KeyPickerPlacement, BoxSitsAboveTheKeyPanelAndStaysInside)
{
    NimbetProcessor processor;
    // The right limit is the content's width - 464 - 8, which gives 828 at 1300. At 400 it gives
    // -72, and there it wins over the left limit of 8, so a content too narrow for the box cuts
    // off its left side. The high anchor would put y at 100 - 258 = -158, which is raised to 8.
    const struct
    {
        const char* what;
        int width;
        F anchor;
        F box;
    } cases[] = {
        { "the scene view's KEY panel", 1300, keyPanel, { 463.0f, 356.0f, 464.0f, 250.0f } },
        { "near the left edge", 1300, { 0.0f, 400.0f, 100.0f, 160.0f }, { 8.0f, 142.0f, 464.0f, 250.0f } },
        { "near the right edge", 1300, { 1200.0f, 400.0f, 100.0f, 160.0f }, { 828.0f, 142.0f, 464.0f, 250.0f } },
        { "a narrow content", 400, { 300.0f, 400.0f, 100.0f, 100.0f }, { -72.0f, 142.0f, 464.0f, 250.0f } },
        { "a high anchor", 1300, { 582.0f, 100.0f, 226.0f, 160.0f }, { 463.0f, 8.0f, 464.0f, 250.0f } },
    };
    for (const auto& c : cases)
    {
        NimbetUI::KeyPicker picker(processor.parameters, c.anchor);
        picker.setBounds(0, 0, c.width, 830);
        EXPECT_EQ(picker.box, c.box) << c.what;
        EXPECT_TRUE(picker.getWantsKeyboardFocus()) << c.what;
    }
}

TEST_F(KeyPickerTest, ReadsTheKeyOnceWhenItOpens)
{
    auto& p = open(7, 2, true);
    EXPECT_EQ(p.root, 7);
    EXPECT_EQ(p.scaleKind, 2);
    EXPECT_TRUE(p.autoOn);
    EXPECT_FALSE(p.rootPicked);

    // A change from elsewhere while the picker is open must leave its own copy alone.
    setPlain("keyScale", 5.0f);
    EXPECT_EQ(p.scaleKind, 2);
}

TEST_F(KeyPickerTest, ARootClickWritesOnlyTheRootAndStaysOpen)
{
    auto& p = open(0, 1, true);
    uitest::ParameterLog log(processor);
    clickAt(p.rootCell(9).getTopLeft()); // the cell's top-left corner is inside it
    EXPECT_EQ(log.writes, juce::StringArray("keyRoot=9"));
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(p.root, 9);
    EXPECT_TRUE(p.rootPicked);
    EXPECT_EQ(plain("keyAuto"), 1.0f); // Auto stays on until a scale is chosen

    // The right edge of a cell belongs to the next one.
    clickAt({ p.rootCell(3).getRight(), p.rootCell(3).getCentreY() });
    // Cells are 36 wide and touch, starting 16 inside the box: cell 3 ends at 16 + 4 * 36 = 160,
    // exactly where cell 4 begins.
    EXPECT_EQ(p.root, 4);
}

TEST_F(KeyPickerTest, ChoicesWriteInOrderEachInItsOwnGestureThenClose)
{
    // "picksFor=0" comes first, and only where the choice differs from the scale at opening. A
    // scale then writes root, scale and auto, with the root written even though it is still 4. All
    // notes leaves the root out, and Auto touches nothing but "keyAuto".
    const struct
    {
        const char* what;
        int scale;      // "keyScale" at opening
        int choice;     // 1..8 a scale, 0 all notes, -1 auto
        const char* writes;
    } cases[] = {
        { "Major from Minor", 2, 1, "picksFor=0 keyRoot=4 keyScale=1 keyAuto=0" },
        { "Minor again", 2, 2, "keyRoot=4 keyScale=2 keyAuto=0" },
        { "Blues from Major", 1, 8, "picksFor=0 keyRoot=4 keyScale=8 keyAuto=0" },
        { "All notes from Minor", 2, 0, "picksFor=0 keyScale=0 keyAuto=0" },
        { "All notes again", 0, 0, "keyScale=0 keyAuto=0" },
        { "Auto", 2, -1, "keyAuto=1" },
    };
    for (const auto& c : cases)
    {
        // Zeroed for each row because open() does not do it.
        closes = 0;
        auto& p = open(4, c.scale, false);
        // Bits 0, 4 and 7 are set, and "pick4" is the one read back after the click.
        processor.setNotePicks(0b10010001, c.scale - 1);
        const auto picksBefore = plain("picksFor");

        uitest::ParameterLog log(processor);
        const auto area = c.choice > 0 ? p.scaleChoice(c.choice) : c.choice == 0 ? p.allNotesChoice() : p.autoChoice();
        clickAt(area.getCentre());

        EXPECT_EQ(log.writes.joinIntoString(" "), c.writes) << c.what;
        EXPECT_EQ(closes, 1) << c.what;
        if (! juce::String(c.writes).contains("picksFor"))
        {
            EXPECT_EQ(plain("picksFor"), picksBefore) << c.what; // the same scale keeps its picks
        }
        EXPECT_EQ(plain("pick4"), 1.0f) << c.what;             // the picks themselves always stay
    }
}

// Scales 1 to 4 fill the left column and 5 to 8 the right, in rows 26 high: scale 8 is in the
// fourth row, at 92 + 3 * 26 = 170. Two columns of 216 and a margin of 16 on each side make up the
// box's 464.
TEST_F(KeyPickerTest, TheScaleChoicesSitInTwoColumns)
{
    auto& p = open(0, 1, false);
    const float bx = p.box.getX(), by = p.box.getY();
    EXPECT_EQ(p.scaleChoice(1), F(bx + 16.0f, by + 92.0f, 216.0f, 26.0f));
    EXPECT_EQ(p.scaleChoice(4), F(bx + 16.0f, by + 170.0f, 216.0f, 26.0f));
    EXPECT_EQ(p.scaleChoice(5), F(bx + 232.0f, by + 92.0f, 216.0f, 26.0f));
    EXPECT_EQ(p.scaleChoice(8), F(bx + 232.0f, by + 170.0f, 216.0f, 26.0f));
    EXPECT_EQ(p.rootCell(11), F(bx + 412.0f, by + 40.0f, 36.0f, 34.0f));
    EXPECT_EQ(p.autoChoice(), F(bx + 232.0f, by + 208.0f, 216.0f, 26.0f));
}

TEST_F(KeyPickerTest, ClicksOutsideTheBoxCloseWithoutWritingAndGapsInsideDoNothing)
{
    auto& p = open(2, 1, false);
    uitest::ParameterLog log(processor);
    const auto b = p.box;
    // The root cells start 40 below the box's top, so 36 falls just short of them.
    clickAt({ b.getCentreX(), b.getY() + 36.0f }); // between the title and the root cells
    clickAt({ b.getX() + 4.0f, b.getCentreY() });  // the left margin
    EXPECT_EQ(closes, 0);

    // The right and bottom edges already count as outside, as with the cells, while the last point
    // misses the left edge by one pixel.
    for (const auto at : { juce::Point<float>(10.0f, 10.0f), { b.getRight(), b.getCentreY() },
                           { b.getCentreX(), b.getBottom() }, { b.getX() - 1.0f, b.getY() } })
        clickAt(at);
    EXPECT_EQ(closes, 4);
    EXPECT_TRUE(log.writes.isEmpty());
}

TEST_F(KeyPickerTest, EscapeWithoutModifiersCloses)
{
    auto& p = open(0, 1, false);
    const struct
    {
        const char* what;
        juce::KeyPress key;
        bool used;
    } cases[] = {
        { "Escape", juce::KeyPress(juce::KeyPress::escapeKey), true },
        { "Shift+Escape", juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0), false },
        { "Ctrl+Escape", juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0), false },
        { "Return", juce::KeyPress(juce::KeyPress::returnKey), false },
        { "a letter", juce::KeyPress('a'), false },
    };
    for (const auto& c : cases)
    {
        // All rows share one picker, so the count starts afresh for each key.
        closes = 0;
        EXPECT_EQ(p.keyPressed(c.key), c.used) << c.what;
        EXPECT_EQ(closes, c.used ? 1 : 0) << c.what;
    }

    p.onClose = nullptr; // with nobody to ask, Escape still counts as used
    EXPECT_TRUE(p.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    // A click outside the box must also get by without a callback.
    clickAt({ 1.0f, 1.0f });
}

TEST_F(KeyPickerTest, PaintShowsTheChosenRootAndScale)
{
    // Paints straight into a cleared, transparent image of the picker's size, so a pixel's alpha
    // comes from the picker alone.
    const auto render = [](NimbetUI::KeyPicker& p) {
        juce::Image image(juce::Image::ARGB, 1300, 830, true);
        juce::Graphics g(image);
        p.paint(g);
        return image;
    };
    // Allows three levels per channel for rounding in the blends, and ignores alpha.
    const auto near = [](juce::Colour a, juce::Colour b) {
        return std::abs(a.getRed() - b.getRed()) <= 3 && std::abs(a.getGreen() - b.getGreen()) <= 3
               && std::abs(a.getBlue() - b.getBlue()) <= 3;
    };
    // A point inside root cell j's fill, away from its name, and the box's own background at the same height.
    const auto cellPoint = [](NimbetUI::KeyPicker& p, int j) {
        return p.rootCell(j).getTopLeft().translated(6.0f, 6.0f).toInt();
    };
    // Eight pixels in from the box's left edge lies within the 16 pixel margin, where no cell or
    // choice is drawn.
    const auto backgroundBeside = [](NimbetUI::KeyPicker& p, int j) {
        return juce::Point<int>((int) p.box.getX() + 8, (int) p.rootCell(j).getY() + 6);
    };
    const auto at = [](const juce::Image& image, juce::Point<int> q) { return image.getPixelAt(q.x, q.y); };

    // Auto off, D major: cell D is tinted in its own colour, the others are plain buttons.
    {
        auto& p = open(2, 1, false);
        const auto image = render(p);
        EXPECT_EQ(image.getPixelAt(2, 2).getAlpha(), 0x59); // the veil
        // The expected colour is blended from the background found in the same picture, with the
        // pitch colour at 0x38, about 22% alpha, so the test does not depend on the box's exact
        // background.
        const auto tinted = at(image, backgroundBeside(p, 2)).overlaidWith(NimbetUI::colours::pitch(2).withAlpha((juce::uint8) 0x38));
        EXPECT_TRUE(near(at(image, cellPoint(p, 2)), tinted)) << at(image, cellPoint(p, 2)).toString();
        EXPECT_TRUE(near(at(image, cellPoint(p, 5)), NimbetUI::colours::button)) << at(image, cellPoint(p, 5)).toString();

        // Both points sit at the same offset in their rows, and only their blue is compared, which
        // leaves the exact tint open.
        const auto major = at(image, p.scaleChoice(1).getTopLeft().translated(5.0f, 5.0f).toInt());
        const auto minor = at(image, p.scaleChoice(2).getTopLeft().translated(5.0f, 5.0f).toInt());
        EXPECT_GT(major.getBlue(), minor.getBlue()) << "the chosen scale is tinted blue";
    }

    // Auto on: no root is shown chosen until one is clicked, and the auto choice is the chosen one.
    {
        auto& p = open(2, 1, true);
        const auto before = render(p);
        // The key's root is 2 here as well, yet its cell must look like a plain button while Auto
        // is on.
        EXPECT_TRUE(near(at(before, cellPoint(p, 2)), NimbetUI::colours::button));
        EXPECT_GT(at(before, p.autoChoice().getTopLeft().translated(5.0f, 5.0f).toInt()).getBlue(),
                  at(before, p.scaleChoice(1).getTopLeft().translated(5.0f, 5.0f).toInt()).getBlue());

        // Auto stays on after this click, so the tint on cell 7 comes from the root having been
        // picked.
        clickAt(p.rootCell(7).getCentre());
        const auto after = render(p);
        const auto tinted = at(after, backgroundBeside(p, 7)).overlaidWith(NimbetUI::colours::pitch(7).withAlpha((juce::uint8) 0x38));
        EXPECT_TRUE(near(at(after, cellPoint(p, 7)), tinted)) << at(after, cellPoint(p, 7)).toString();
        EXPECT_TRUE(near(at(after, cellPoint(p, 2)), NimbetUI::colours::button));
    }
}
