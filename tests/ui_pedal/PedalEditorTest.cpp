// The pedal edition's editor: always the pedal view, its own zoom, and the footer that fills the width.
#include "NimbetContent.h"
#include "NimbetEditor.h"
#include "PluginProcessor.h"
#include "ScaledEditor.h"
#include "Settings.h"

#include <gtest/gtest.h>

namespace
{
// Creates editors through the processor and inspects the content component inside them, with the
// state or the saved zoom put in place before open() is called. The processor is declared before
// the editor, so the editor is destroyed first, while its processor still exists. The content
// pointer owns nothing: it points into the current editor and is valid until that editor is reset
// or replaced.
struct PedalEditorTest : ::testing::Test
{
    void open()
    {
        // On a second call the new editor is built before reset() deletes the old one, so both
        // exist for a moment.
        editor.reset(processor.createEditor());
        content = dynamic_cast<NimbetContent*>(editor->getChildComponent(0));
        ASSERT_NE(content, nullptr);
    }

    NimbetProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    NimbetContent* content = nullptr;
};

// Computes the zoom to expect on the machine running the test: fitted to the primary display if
// there is one, then held to 0.6..1.6. Without a display 1.25 stays 1.25, which makes the editor
// 575 px wide.
double fittedZoom(double wanted)
{
    double z = wanted;
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        z = tulo::detail::fitZoom(wanted, 460, 830, display->userArea);
    return juce::jlimit(0.6, 1.6, z);
}
} // namespace

TEST_F(PedalEditorTest, AlwaysShowsThePedalViewWhateverTheStateSays)
{
    // The void value stands for a state in which the property is missing.
    for (const juce::var& stored : { juce::var(), juce::var(false), juce::var(true) })
    {
        if (stored.isVoid())
            processor.parameters.state.removeProperty("pedalView", nullptr);
        else
            processor.parameters.state.setProperty("pedalView", stored, nullptr);
        open();

        int applied = 0;
        // Hooked in after open(), so a view size applied while opening is not counted.
        content->onViewSize = [&](int, int) { ++applied; };
        processor.parameters.state.setProperty("pedalView", false, nullptr);
        content->tick();

        EXPECT_TRUE(content->pedalShown);
        EXPECT_EQ(applied, 0) << "the frame never re-applies the view";
        EXPECT_EQ(content->getLocalBounds(), juce::Rectangle<int>(0, 0, 460, 830));
        EXPECT_EQ(content->footer.getBounds(), juce::Rectangle<int>(16, 776, 428, 40));
        EXPECT_EQ(content->pedalPill.getBounds(), juce::Rectangle<int>(30, 734, 400, 34));
        EXPECT_TRUE(content->pedalPill.isVisible());
        EXPECT_TRUE(content->pedalView.isVisible());
        // The view starts 44 px above the content and ends at 730, 4 px before the pill at 734.
        EXPECT_EQ(content->pedalView.getBounds(), juce::Rectangle<int>(0, -44, 460, 774));
        EXPECT_FALSE(content->viewButton.isVisible());
        EXPECT_TRUE(content->viewButton.showingPedal);

        // The property was set to false above, so a click that stored true would show up below.
        content->viewButton.onClick();
        EXPECT_TRUE(content->pedalShown);
        EXPECT_EQ(processor.parameters.state.getProperty("pedalView"), juce::var(false)) << "never written";
        EXPECT_FALSE(content->header.isVisible());
    }
}

TEST_F(PedalEditorTest, KeepsAZoomOfItsOwnAndRaisesTheEditorOpenFlag)
{
    // The two names get different zooms, so reading or overwriting the wrong entry changes a
    // checked number.
    tulo::settings::saveZoom("VARELIN", 0.6);
    tulo::settings::saveZoom("VARELIN Pedal", 1.25);
    open();
    EXPECT_TRUE(processor.editorOpen.load());
    EXPECT_EQ(editor->getWidth(), juce::roundToInt(460 * fittedZoom(1.25)));
    EXPECT_EQ(content->footer.size.percent, juce::roundToInt(100.0 * editor->getWidth() / 460.0));
    EXPECT_EQ(tulo::settings::zoomFor("VARELIN", 0.0), 0.6);

    editor.reset();
    EXPECT_FALSE(processor.editorOpen.load());
}

TEST_F(PedalEditorTest, NotePicksChangeNothing)
{
    struct Writes : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { ++count; }
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++count; }
        int count = 0;
    } writes;
    processor.addListener(&writes);
    // The masks cover bits 0 and 2, the value -1, and all twelve low bits.
    for (const auto& [mask, kind] : { std::pair { 0x5, 1 }, std::pair { -1, 0 }, std::pair { 0xfff, 8 } })
        processor.setNotePicks(mask, kind);
    // The listener is a local object and the processor outlives it, so it has to be taken off
    // before the test returns.
    processor.removeListener(&writes);

    EXPECT_EQ(writes.count, 0);
    EXPECT_EQ(processor.parameters.getParameter("picksFor"), nullptr);
    EXPECT_EQ(processor.parameters.getParameter("pick0"), nullptr);
}
