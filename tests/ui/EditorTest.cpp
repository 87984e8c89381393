// The editor: its zoom when it opens, the editor-open flag, and the view following "pedalView".
#include "NimbetContent.h"
#include "NimbetEditor.h"
#include "PluginProcessor.h"
#include "ScaledEditor.h"
#include "Settings.h"

#include <gtest/gtest.h>

namespace
{
// The content is taken to be the editor's first child. A missing one throws instead of using
// ASSERT_NE, which needs a function returning void; the test framework turns the exception into a
// failure of the running test. The reference is good only while the editor lives.
NimbetContent& contentOf(juce::Component& editor)
{
    auto* content = dynamic_cast<NimbetContent*>(editor.getChildComponent(0));
    if (content == nullptr)
        throw std::runtime_error("the editor holds no content");
    return *content;
}

// The zoom the editor should open at for a wanted zoom and base size on this display.
double expectedZoom(double wanted, int baseWidth, int baseHeight)
{
    double z = wanted;
    // With no primary display there is nothing to fit to, and the wanted zoom goes straight to the
    // clamp.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        z = tulo::detail::fitZoom(wanted, baseWidth, baseHeight, display->userArea);
    // The clamp comes after the fit, so a display that would need 0.5 still gives 0.6.
    return juce::jlimit(0.6, 1.6, z);
}

struct EditorTest : ::testing::Test
{
    std::unique_ptr<juce::AudioProcessorEditor> open()
    {
        return std::unique_ptr<juce::AudioProcessorEditor>(processor.createEditor());
    }

    // A member of the fixture, so it outlives the editors, which the tests hold as locals.
    NimbetProcessor processor;
};
} // namespace

TEST_F(EditorTest, OpensAtTheSavedOrDefaultZoomFittedToTheDisplay)
{
    // Without a saved zoom (unless an earlier test in this run saved one) the editor wants 0.9.
    std::vector<double> savedZooms { 0.75, 1.5 };
    // The fallback -1.0 marks "nothing saved". That case must run first, because the later rounds
    // save a zoom and it could not be reached again.
    if (tulo::settings::zoomFor("VARELIN", -1.0) < 0.0)
        savedZooms.insert(savedZooms.begin(), -1.0);

    for (const double saved : savedZooms)
    {
        if (saved > 0.0)
            tulo::settings::saveZoom("VARELIN", saved);
        const double wanted = saved > 0.0 ? saved : 0.9;

        auto editor = open();
        ASSERT_NE(dynamic_cast<NimbetEditor*>(editor.get()), nullptr);
        const double z = expectedZoom(wanted, 1300, 830);
        EXPECT_EQ(editor->getWidth(), juce::roundToInt(1300 * z)) << "saved " << saved;
        EXPECT_EQ(editor->getHeight(), juce::roundToInt(830 * z));
        // The percentage follows the width after fitting and rounding: at zoom 0.75 the width is
        // 975 and the button holds 75.
        EXPECT_EQ(contentOf(*editor).footer.size.percent, juce::roundToInt(100.0 * editor->getWidth() / 1300.0));
        EXPECT_EQ(contentOf(*editor).getWidth(), 1300) << "the content keeps its base size";

        if (saved > 0.0)
        {
            EXPECT_EQ(tulo::settings::zoomFor("VARELIN", 0.0), saved) << "fitting does not overwrite the saved zoom";
        }
    }
}

TEST_F(EditorTest, TheEditorOpenFlagFollowsTheEditorsLife)
{
    EXPECT_FALSE(processor.editorOpen.load());
    // The second round shows that the flag is set again on reopening, not just once per processor.
    for (int round = 0; round < 2; ++round)
    {
        auto editor = open();
        EXPECT_TRUE(processor.editorOpen.load());
        editor.reset();
        EXPECT_FALSE(processor.editorOpen.load());
    }
}

TEST_F(EditorTest, TheViewFollowsPedalViewWithinOneFrameAndResizesTheEditor)
{
    auto editor = open();
    auto& content = contentOf(*editor);
    const auto setView = [&](bool pedal) { processor.parameters.state.setProperty("pedalView", pedal, nullptr); };
    // Saves the state with the wanted view, then flips the property before restoring. Without the
    // flip the property would already hold the wanted value and a restore that did nothing would
    // pass.
    const auto restoreWithView = [&](bool pedal) {
        setView(pedal);
        juce::MemoryBlock blob;
        processor.getStateInformation(blob);
        setView(! pedal);
        processor.setStateInformation(blob.getData(), (int) blob.getSize());
    };

    // The order matters: the views alternate, so each entry after the first has to leave the view
    // the one before it set.
    const struct
    {
        const char* how;
        std::function<void()> change;
        bool pedal;
    } switches[] = {
        { "property", [&] { setView(true); }, true },
        { "property", [&] { setView(false); }, false },
        { "restored state", [&] { restoreWithView(true); }, true },
        { "restored state", [&] { restoreWithView(false); }, false },
    };

    for (const auto& s : switches)
    {
        s.change();
        content.tick(); // one frame
        const int base = s.pedal ? 460 : 1300;
        EXPECT_EQ(content.pedalShown, s.pedal) << s.how;
        EXPECT_EQ(content.getWidth(), base) << s.how;
        EXPECT_EQ(content.getHeight(), 830);
        // The zoom is worked back from the width, and whole-pixel sizes leave the height up to a
        // pixel off. At 0.9 the pedal view is 414 by 747, and 414 / 460 gives 0.9 again.
        const double z = editor->getWidth() / (double) base;
        EXPECT_NEAR(editor->getHeight(), 830 * z, 1.0) << "the editor takes the new view's aspect";
        EXPECT_EQ(content.footer.size.percent, juce::roundToInt(100.0 * z));
    }
}

TEST_F(EditorTest, AViewChosenBeforeOpeningIsTheOneItOpensWith)
{
    // Set before the editor exists and with no tick afterwards, so opening alone has to pick the
    // view.
    processor.parameters.state.setProperty("pedalView", true, nullptr);
    auto editor = open();
    // An earlier test may have left a saved zoom, so it is read here instead of assuming 0.9, then
    // fitted with the pedal view's narrower base.
    const double z = expectedZoom(tulo::settings::zoomFor("VARELIN", 0.9), 460, 830);
    EXPECT_EQ(contentOf(*editor).getWidth(), 460);
    EXPECT_EQ(editor->getWidth(), juce::roundToInt(460 * z));
    EXPECT_TRUE(contentOf(*editor).pedalPill.isVisible());
    EXPECT_FALSE(contentOf(*editor).header.isVisible());
}

TEST_F(EditorTest, IsOpaqueAndPaintsEveryPixelAtAnyZoom)
{
    // Opaque, so nothing behind it is painted under the content; so every pixel is its own to paint, the
    // sliver that a scaled content covers only in part included.
    auto editor = open();
    EXPECT_TRUE(editor->isOpaque());
    // For a content of 1300 by 830, 0.77 gives a height of 639.1 and 1.13 gives 937.9, so the
    // content's edge falls inside a pixel row.
    for (const double zoom : { 0.9, 1.0, 0.77, 1.13 })
    {
        SCOPED_TRACE(zoom);
        editor->setSize(juce::roundToInt(NimbetContent::sceneWidth * zoom),
                        juce::roundToInt(NimbetContent::viewHeight * zoom));
        // Starts fully transparent, so a pixel left out or only partly covered ends with alpha
        // below 255 and is counted.
        juce::Image image(juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        {
            // The inner scope ends the graphics context before the pixels are read, so its drawing
            // is complete in the image.
            juce::Graphics g(image);
            editor->paintEntireComponent(g, false);
        }
        const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
        int unpainted = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                unpainted += pixels.getPixelColour(x, y).getAlpha() < 255 ? 1 : 0;
        EXPECT_EQ(unpainted, 0);
    }
}
