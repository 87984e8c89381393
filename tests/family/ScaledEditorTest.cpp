// The zoomable editor base: opening zoom, fitting to the display, the size menu, saving, and scaling the content.
#include "FamilyTestSupport.h"
#include "ScaledEditor.h"
#include "Settings.h"
#include "StubProcessor.h"

#include <gtest/gtest.h>

namespace
{
using SilentProcessor = StubProcessor;

// Counts its own layouts and paints a filled block in its top-left quarter.
class Content : public juce::Component
{
public:
    Content(int w, int h) { setSize(w, h); }
    void resized() override { ++layouts; }
    void paint(juce::Graphics& g) override
    {
        g.setColour(juce::Colours::red);
        g.fillRect(0, 0, getWidth() / 2, getHeight() / 2);
    }
    int layouts = 0;
};

class Editor : public tulo::ScaledEditor
{
public:
    Editor(juce::AudioProcessor& p, juce::Component& c, const juce::String& id, double lo = 0.6, double hi = 1.6)
        : tulo::ScaledEditor(p, c, id, lo, hi)
    {
    }
    int baseW() const { return baseWidth; }
    int baseH() const { return baseHeight; }
    const juce::ComponentBoundsConstrainer& limits() const { return constrainer; }
};

bool hasMainDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

struct MenuEntry
{
    juce::String text;
    bool ticked;
    std::function<void()> action;
};

std::vector<MenuEntry> entriesOf(const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        EXPECT_TRUE(item.isEnabled);
        entries.push_back({ item.text, item.isTicked, item.action });
    }
    return entries;
}
} // namespace

TEST(FitZoom, StepsDownUntilTheBaseFitsTheUserArea)
{
    struct Case { double wanted; int w, h; juce::Rectangle<int> area; double expected; };
    const juce::Rectangle<int> laptop(0, 0, 1440, 900); // fits 1368 x 820
    const std::vector<Case> cases {
        { 0.9, 1000, 700, laptop, 0.9 },   // 900 x 630 fits as it is
        { 1.6, 1000, 700, laptop, 1.0 },   // 1600 does not fit, 1000 x 700 does
        { 1.6, 1000, 850, laptop, 0.9 },   // 1.6 and 1.0 do not fit, 0.9 (765 high) does
        { 1.2, 1000, 950, laptop, 0.85 },  // 1.0 and 0.9 too tall, 0.85 (807.5 high) fits
        { 0.7, 1000, 700, laptop, 0.7 },   // a fitting zoom below the steps is kept
        { 1.6, 4000, 3000, laptop, 0.6 },  // nothing fits: the smaller of the wanted zoom and 0.6
        { 0.5, 4000, 3000, laptop, 0.5 },
        { 1.0, 100, 100, { 0, 0, 100, 60 }, 0.6 }, // user area less 80 is below 0: nothing fits
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.wanted) + " " + juce::String(c.w) + "x" + juce::String(c.h));
        EXPECT_DOUBLE_EQ(tulo::detail::fitZoom(c.wanted, c.w, c.h, c.area), c.expected);
    }
}

TEST(ScaledEditor, OpensAtTheDefaultZoomWithoutSavingIt)
{
    SilentProcessor processor;
    Content content(400, 300);
    Editor editor(processor, content, "Opens Default");

    EXPECT_EQ(editor.getWidth(), 360);
    EXPECT_EQ(editor.getHeight(), 270);
    EXPECT_DOUBLE_EQ(tulo::settings::zoomFor("Opens Default", -1.0), hasMainDisplay() ? -1.0 : 0.9);

    EXPECT_EQ(editor.limits().getMinimumWidth(), 240);
    EXPECT_EQ(editor.limits().getMaximumWidth(), 640);
    EXPECT_EQ(editor.limits().getMaximumHeight(), 480);
    EXPECT_DOUBLE_EQ(editor.limits().getFixedAspectRatio(), 400.0 / 300.0);
    EXPECT_TRUE(editor.isResizable());
}

TEST(ScaledEditor, ASavedZoomSurvivesAFittedOpeningAndAViewSwitch)
{
    if (! hasMainDisplay())
        GTEST_SKIP() << "no main display to fit to";

    // Far larger than any display: every fitting ends at 0.6.
    tulo::settings::saveZoom("Fitted", 1.5);
    SilentProcessor processor;
    Content content(4000, 3000);
    Editor editor(processor, content, "Fitted");

    EXPECT_EQ(editor.getWidth(), 2400);
    EXPECT_EQ(editor.getHeight(), 1800);
    EXPECT_DOUBLE_EQ(tulo::settings::zoomFor("Fitted", -1.0), 1.5);

    // The view switch changes the size, so the resize that applies the fitted zoom runs and then the
    // direct layout runs again: neither may store the zoom chosen for the screen.
    editor.setBaseSize(4000, 2800);
    EXPECT_EQ(editor.getHeight(), 1680);
    EXPECT_EQ(content.getBounds(), juce::Rectangle<int>(0, 0, 4000, 2800));
    EXPECT_DOUBLE_EQ(tulo::settings::zoomFor("Fitted", -1.0), 1.5);

    editor.setBaseSize(4000, 2800); // same size again: still laid out, still not saved
    EXPECT_DOUBLE_EQ(tulo::settings::zoomFor("Fitted", -1.0), 1.5);
}

TEST(ScaledEditor, AViewSwitchTakesTheSavedZoomForTheNewBase)
{
    SilentProcessor processor;
    Content content(400, 300);
    Editor editor(processor, content, "Switches");

    editor.setSize(440, 330); // the user's zoom 1.1
    EXPECT_DOUBLE_EQ(tulo::settings::zoomFor("Switches", -1.0), 1.1);

    editor.setBaseSize(200, 300);
    EXPECT_EQ(editor.baseW(), 200);
    EXPECT_EQ(editor.getWidth(), 220);
    EXPECT_EQ(editor.getHeight(), 330);
    EXPECT_EQ(content.getBounds(), juce::Rectangle<int>(0, 0, 200, 300));
    EXPECT_EQ(editor.limits().getMinimumWidth(), 120);
    EXPECT_DOUBLE_EQ(editor.limits().getFixedAspectRatio(), 200.0 / 300.0);
    EXPECT_DOUBLE_EQ(tulo::settings::zoomFor("Switches", -1.0), 1.1);
}

TEST(ScaledEditor, AUserResizeSavesTheZoomToTheHundredth)
{
    SilentProcessor processor;
    Content content(1000, 500);
    Editor editor(processor, content, "Resized");

    editor.setSize(1127, 564);
    EXPECT_DOUBLE_EQ(tulo::settings::zoomFor("Resized", -1.0), 1.13);
}

TEST(ScaledEditor, TheContentIsScaledNotLaidOutAgain)
{
    SilentProcessor processor;
    Content content(400, 300);
    Editor editor(processor, content, "Scaled");
    const int layouts = content.layouts;

    editor.setSize(600, 450);
    EXPECT_EQ(content.layouts, layouts);
    EXPECT_EQ(content.getBounds(), juce::Rectangle<int>(0, 0, 400, 300));
    EXPECT_FLOAT_EQ(content.getTransform().mat00, 1.5f);
    EXPECT_FLOAT_EQ(content.getTransform().mat01, 0.0f);
    EXPECT_FLOAT_EQ(content.getTransform().mat02, 0.0f);
    EXPECT_FLOAT_EQ(content.getTransform().mat11, 1.5f);

    // The content's quarter block fills the editor's top-left quarter at the new size.
    const auto image = familytest::paintInto(editor, 600, 450);
    const auto isRed = [&](int x, int y) { return image.getPixelAt(x, y) == juce::Colours::red; };
    EXPECT_TRUE(isRed(0, 0));
    EXPECT_TRUE(isRed(298, 223));
    EXPECT_FALSE(isRed(302, 100));
    EXPECT_FALSE(isRed(100, 227));
}

TEST(ScaledEditor, SizeMenuListsTheStepsInRangeWithThePresentOneTicked)
{
    SilentProcessor processor;
    Content content(1000, 500);
    Editor editor(processor, content, "Menu");

    editor.setSize(1004, 502);
    auto entries = entriesOf(editor.buildSizeMenu());
    std::vector<juce::String> texts;
    for (const auto& e : entries)
        texts.push_back(e.text);
    EXPECT_EQ(texts, (std::vector<juce::String> { "60%", "75%", "85%", "100%", "115%", "125%", "150%" }));
    for (const auto& e : entries)
        EXPECT_EQ(e.ticked, e.text == "100%") << e.text;

    editor.setSize(1006, 503);
    for (const auto& e : entriesOf(editor.buildSizeMenu()))
        EXPECT_FALSE(e.ticked) << e.text;

    // Choosing 115% resizes the editor and the resize stores the zoom.
    for (const auto& e : entries)
        if (e.text == "115%")
            e.action();
    EXPECT_EQ(editor.getWidth(), 1150);
    EXPECT_EQ(editor.getHeight(), 575);
    EXPECT_DOUBLE_EQ(tulo::settings::zoomFor("Menu", -1.0), 1.15);
}

TEST(ScaledEditor, SizeMenuHonoursTheRangeAndOutlivesNoEditor)
{
    SilentProcessor processor;
    Content content(100, 100);
    std::vector<MenuEntry> entries;
    {
        Editor editor(processor, content, "Range", 0.75, 2.0);
        entries = entriesOf(editor.buildSizeMenu());
        ASSERT_EQ(entries.size(), 8u);
        EXPECT_EQ(entries.front().text, "75%");
        EXPECT_EQ(entries.back().text, "200%");
    }
    // The editor is gone: choosing an item does nothing.
    for (const auto& e : entries)
        e.action();
    SUCCEED();
}
