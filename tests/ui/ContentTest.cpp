// The content of the full edition: layouts of both views, the KEY panel's clicks, and the help of every zone.
#include "Help.h"
#include "NimbetContent.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
using R = juce::Rectangle<int>;

// Runs a real processor and content without a window. Tests set parameters or the view, call
// tick() so the content catches up, then read its rectangles and zones or press on it.
struct ContentTest : ::testing::Test
{
    // Sends a press at `p`, in the content's space, straight to the content's mouseDown. This
    // skips the search for the component under the mouse, so a test that cares about zones
    // covering the content has to check that separately. No release follows.
    void click(juce::Point<int> p)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent e(source, p.toFloat(), juce::ModifierKeys::leftButtonModifier,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &content, &content,
                                 now, p.toFloat(), now, 1, false);
        content.mouseDown(e);
    }

    float plain(const char* id) { return processor.parameters.getRawParameterValue(id)->load(); }

    void setPlain(const char* id, float value)
    {
        // setValueNotifyingHost takes a value from 0 to 1, so the plain value is converted through
        // the parameter's own range.
        auto* p = processor.parameters.getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(value));
    }

    // The title of the help found at a point of the content, or "(none)" when nothing there
    // carries help, so a failed comparison prints something readable.
    juce::String helpTitleAt(juce::Point<int> p)
    {
        auto* carrier = tulo::detail::helpAt(content, p);
        return carrier != nullptr ? carrier->getProperties()["tuloHelpName"].toString() : juce::String("(none)");
    }

    // The view is a property of the saved state, and the content takes it up in tick(). Without
    // that call the old layout would still be in place.
    void showView(bool pedal)
    {
        processor.parameters.state.setProperty("pedalView", pedal, nullptr);
        content.tick();
    }

    // Declared before the content, which is built on it, so that it is also destroyed after it.
    NimbetProcessor processor;
    NimbetContent content { processor };
};

// Keeps the order of gesture begins and ends by parameter name and ignores the value changes
// between them.
struct GestureLog : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor* p, int index) override
    {
        log.add("begin " + p->getParameters()[index]->getName(64));
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor* p, int index) override
    {
        log.add("end " + p->getParameters()[index]->getName(64));
    }
    juce::StringArray log;
};
} // namespace

TEST_F(ContentTest, SceneViewLayout)
{
    showView(false);
    const auto pill = content.header.pill.getBounds();
    const auto info = content.header.info.getBounds();
    // Each row pairs the actual rectangle with the expected one. Chips are in the content's space,
    // but their zones are in the key zone's, grown by 3 px: AUTO at (740, 623) less the panel's
    // (582, 614) is (158, 9), so its zone starts at (155, 6) and is 58 x 26. DRUMS ends at 87 + 68
    // = 155, just where AUTO begins. PLAY is the exception, starting at its chip's left edge and
    // reaching further right.
    const std::vector<std::pair<const char*, std::pair<R, R>>> table = {
        { "size", { content.getLocalBounds(), R(0, 0, 1300, 830) } },
        { "header", { content.header.getBounds(), R(16, 0, 1268, 58) } },
        { "header pill", { pill, R(434, 12, 400, 34) } },
        { "header info", { info, R(1238, 14, 30, 30) } },
        { "knob panel", { content.knobPanel, R(16, 614, 558, 160) } },
        { "KEY panel", { content.headerArea, R(582, 614, 226, 160) } },
        { "key zone", { content.keyZone.getBounds(), R(582, 614, 226, 160) } },
        { "footer", { content.footer.getBounds(), R(16, 782, 1168, 28) } },
        { "AUTO", { content.autoChip, R(740, 623, 52, 20) } },
        { "DRUMS", { content.drumsChip, R(672, 623, 62, 20) } },
        { "title", { content.titleArea, R(602, 669, 186, 26) } },
        { "CHORDS", { content.chordsChip, R(602, 734, 70, 20) } },
        { "PLAY", { content.playChip, R(678, 734, 50, 20) } },
        { "ALL ON", { content.allOnChip, R(730, 697, 58, 18) } },
        { "auto zone", { content.autoZone.getBounds(), R(155, 6, 58, 26) } },
        { "drums zone", { content.drumsZone.getBounds(), R(87, 6, 68, 26) } },
        { "chords zone", { content.chordsZone.getBounds(), R(17, 117, 76, 26) } },
        { "play zone", { content.playZone.getBounds(), R(96, 117, 118, 26) } },
        { "all-on zone", { content.allOnZone.getBounds(), R(145, 80, 64, 24) } },
    };
    for (const auto& [what, rects] : table)
        EXPECT_EQ(rects.first, rects.second) << what;
    EXPECT_EQ(content.dividerX, 421);
    EXPECT_EQ(content.header.style, 0);

    // Each flag is true when the part is as the scene view wants it, hence the negated pedal pill.
    const std::vector<std::pair<const char*, bool>> shown = { { "header", content.header.isVisible() },
                                                              { "key zone", content.keyZone.isVisible() },
                                                              { "footer", content.footer.isVisible() },
                                                              { "pedal pill", ! content.pedalPill.isVisible() } };
    for (const auto& [what, ok] : shown)
        EXPECT_TRUE(ok) << what;
}

TEST_F(ContentTest, PedalViewLayout)
{
    showView(true);
    const std::vector<std::pair<const char*, std::pair<R, R>>> table = {
        { "size", { content.getLocalBounds(), R(0, 0, 460, 830) } },
        { "pedal pill", { content.pedalPill.getBounds(), R(30, 734, 400, 34) } },
        { "footer", { content.footer.getBounds(), R(16, 776, 328, 40) } },
    };
    for (const auto& [what, rects] : table)
        EXPECT_EQ(rects.first, rects.second) << what;
    EXPECT_EQ(content.pedalPill.style, 1);
    EXPECT_TRUE(content.pedalPill.isVisible());
    EXPECT_FALSE(content.header.isVisible());
    EXPECT_FALSE(content.keyZone.isVisible());
    EXPECT_EQ(content.footer.strip.lineColour, juce::Colours::transparentBlack);

    // Going back has to restore the line colour that the pedal view made transparent.
    showView(false);
    EXPECT_EQ(content.footer.strip.lineColour, content.palette.edge);
}

TEST_F(ContentTest, ApplyingAViewTellsTheNewSize)
{
    std::vector<std::pair<int, int>> told;
    // Set after the content is built, so its first layout is not among the sizes told.
    content.onViewSize = [&](int w, int h) { told.emplace_back(w, h); };
    showView(true);
    content.tick(); // nothing changed: no second call
    showView(false);
    EXPECT_EQ(told, (std::vector<std::pair<int, int>> { { 460, 830 }, { 1300, 830 } }));
}

TEST_F(ContentTest, ChipClicksToggleTheirSwitchAsOneGesture)
{
    showView(false);
    setPlain("keyAuto", 0.0f);
    content.tick();

    const auto autoChip = content.autoChip;
    const auto left = autoChip.getX(), top = autoChip.getY(), midY = autoChip.getCentreY();
    // The presses probe the edges of the AUTO zone, which spans x from 737 and y from 620. Three
    // px left of the chip is 737, still AUTO; four px left is 736, already DRUMS. Four px above is
    // 619, outside both.
    const struct
    {
        const char* where;
        juce::Point<int> at;
        const char* id; // null: nothing changes
    } presses[] = {
        { "AUTO", autoChip.getCentre(), "keyAuto" },
        { "2 px left of AUTO", { left - 2, midY }, "keyAuto" },
        { "3 px left of AUTO", { left - 3, midY }, "keyAuto" },
        { "4 px left of AUTO", { left - 4, midY }, "drumsIn" },
        { "4 px above AUTO", { autoChip.getCentreX(), top - 4 }, nullptr },
        { "CHORDS", content.chordsChip.getCentre(), "chords" },
        { "PLAY", content.playChip.getCentre(), "play" },
        { "DRUMS", content.drumsChip.getCentre(), "drumsIn" },
        { "ALL ON without picks", content.allOnChip.getCentre(), nullptr },
        { "knob panel", content.knobPanel.getCentre(), nullptr },
    };
    // All four switches are compared after each press, so one that also flipped a neighbour would
    // fail.
    const char* ids[] = { "keyAuto", "drumsIn", "chords", "play" };

    for (const auto& press : presses)
    {
        std::map<juce::String, float> before;
        // Read afresh for each press, because the switches keep what earlier presses did to them.
        for (auto* id : ids)
            before[id] = plain(id);

        GestureLog gestures;
        // Listening covers the press alone. The listener has to be removed before it goes out of
        // scope, as the processor keeps a plain pointer to it.
        processor.addListener(&gestures);
        click(press.at);
        processor.removeListener(&gestures);
        content.tick(); // the chip shows its new state on the next frame

        for (auto* id : ids)
        {
            const bool pressed = press.id != nullptr && juce::String(press.id) == id;
            // The switches are 0 or 1, so 1 - before is the flipped state.
            EXPECT_EQ(plain(id), pressed ? 1.0f - before[id] : before[id]) << press.where << ": " << id;
        }
        if (press.id != nullptr)
        {
            const auto name = processor.parameters.getParameter(press.id)->getName(64);
            // The whole log is compared, so a second gesture or an unfinished one fails as well.
            EXPECT_EQ(gestures.log, juce::StringArray(juce::String("begin ") + name, juce::String("end ") + name)) << press.where;
        }
        else
        {
            EXPECT_TRUE(gestures.log.isEmpty()) << press.where;
        }
    }
}

TEST_F(ContentTest, AllOnAppearsWithNotePicksAndLetsTheWholeKeyRing)
{
    showView(false);
    setPlain("keyAuto", 0.0f);
    setPlain("chords", 0.0f);
    setPlain("keyScale", 1.0f);
    // The mask has bits 0, 2 and 4 set, which the subtitle counts as 3 notes.
    processor.setNotePicks(0b10101, 1);
    content.tick();
    ASSERT_TRUE(content.picksActive);
    EXPECT_TRUE(content.allOnZone.isVisible());
    EXPECT_EQ(content.subtitle, "your picks: 3 notes");
    EXPECT_EQ(helpTitleAt(content.allOnChip.getCentre()), "All on");

    click(content.allOnChip.getCentre());
    // The parameter changes with the press itself, while `picksActive` and the zone follow on the
    // next tick.
    EXPECT_EQ(plain("picksFor"), 0.0f);
    content.tick();
    EXPECT_FALSE(content.picksActive);
    EXPECT_FALSE(content.allOnZone.isVisible());
}

TEST_F(ContentTest, EveryZoneCarriesItsHelpAndLetsClicksThrough)
{
    showView(false);
    // Turns an offset within the KEY panel into a point of the content: (20, 100) becomes (602,
    // 714), which lies on the panel but in none of the chips' zones.
    const auto inKey = [&](int x, int y) { return content.headerArea.getPosition() + juce::Point<int>(x, y); };
    const struct
    {
        const char* where;
        juce::Point<int> at;
        const char* title;
    } table[] = {
        { "KEY panel", inKey(20, 100), "Key" },
        { "AUTO", content.autoChip.getCentre(), "Auto" },
        { "DRUMS", content.drumsChip.getCentre(), "Drums" },
        { "CHORDS", content.chordsChip.getCentre(), "Chords" },
        { "PLAY", content.playChip.getCentre(), "Play" },
        { "MIDI light", { content.playChip.getRight() + 20, content.playChip.getCentreY() }, "Play" },
        { "ALL ON hidden", content.allOnChip.getCentre(), "Key" },
        { "header pill", content.header.getPosition() + content.header.pill.getBounds().getCentre(), "Presets" },
    };
    for (const auto& row : table)
        EXPECT_EQ(helpTitleAt(row.at), juce::String(row.title)) << row.where;

    EXPECT_EQ(content.header.pill.getProperties()["tuloHelpDescription"].toString(),
              "Ready-made sounds. They leave your KEY alone. A * means you've changed something.");
    EXPECT_EQ(content.pedalPill.getProperties()["tuloHelpDescription"].toString(),
              "The full VARELIN's presets. They leave your KEY alone.");
    EXPECT_EQ(content.playZone.getProperties()["tuloHelpDescription"].toString(),
              "Plays your sound from MIDI (drop one in, or REC). With none in, plays a frozen nimbet.");

    for (auto* zone : { &content.keyZone, &content.autoZone, &content.drumsZone, &content.chordsZone,
                        &content.playZone, &content.allOnZone })
    {
        // Both start as true so that the call has to clear them. A zone that took clicks would
        // keep the press from the content, which handles the chips itself.
        bool self = true, children = true;
        zone->getInterceptsMouseClicks(self, children);
        EXPECT_FALSE(self || children);
    }
    // getComponentAt finds nothing in an invisible component, and a component starts out
    // invisible.
    content.setVisible(true);
    EXPECT_EQ(content.getComponentAt(content.autoChip.getCentre()), &content) << "the press reaches the content";
}

TEST_F(ContentTest, PressesInThePedalViewDoNothing)
{
    showView(true);
    const float before = plain("keyAuto");
    // Both points lie inside the 460 x 830 pedal view, so the presses land on the content and
    // still must leave AUTO as it was.
    click({ 300, 630 });
    click({ 100, 100 });
    EXPECT_EQ(plain("keyAuto"), before);
}
