// The main controls: drags, resets, caption presses, switches and their gestures, painted states, and
// where the content places them.
#include "Deck9.h"
#include "Help.h"
#include "Snowflake.h"
#include "UiFixture.h"

namespace
{
using uitest::dragBy;
using uitest::mouseEvent;
using uitest::ParameterLog;
using R = juce::Rectangle<int>;

// Drives the scene view's controls with made-up mouse events, then checks normalised parameter
// values, logged gestures, painted pixels and bounds. The constructor puts the content in the
// scene view, and the helpers find a control by its parameter id. Where a test checks the log, it
// sets the start value before it creates the ParameterLog, so the entries hold what the gesture
// wrote and not the setup. Painting tests set a parameter, paint the control to an image and count
// or sample pixels at fixed places.
struct Controls : uitest::UiFixture
{
    Controls()
    {
        // The property alone moves nothing. The tick that follows makes the content take up the
        // view, and the sizes and visibility that the tests rely on come from that.
        processor.parameters.state.setProperty("pedalView", false, nullptr);
        content->tick();
    }

    // Takes a value from 0 to 1 and sends it without a begin or end of gesture, so it can't be
    // mistaken for a drag. The id must exist, because the looked-up pointer is used at once.
    void setNormalised(const char* id, float v) { processor.parameters.getParameter(id)->setValueNotifyingHost(v); }

    // Matches by parameter pointer and not by position, so tests that use ids survive a reordering
    // of the knobs.
    NimbetUI::BigKnob& knob(const char* id)
    {
        for (auto& k : content->knobs)
            if (k->parameter == processor.parameters.getParameter(id))
                return *k;
        // Ends the test with an error, as there is no knob to return a reference to. The output
        // knob also lands here, because it is kept outside `knobs`.
        throw std::runtime_error("no knob");
    }

    // The knob types that follow the drag rule, by the parameter they carry.
    juce::Component& dragged(const juce::String& id)
    {
        // The output knob has its own member, so it must be picked out before the search in
        // knob(), which would throw for it.
        if (id == "output")
            return *content->outputKnob;
        return knob(id.toRawUTF8());
    }
};

// True when green leads red by more than 30. The channels are widened to int before subtracting,
// so a reddish colour gives a negative number and fails. A grey gives 0 and fails too.
bool greenish(juce::Colour c)
{
    return c.getGreen() - c.getRed() > 30;
}
} // namespace

TEST_F(Controls, DragsMoveTheValueByPixelsWithFineDragClampingAndRounding)
{
    const struct
    {
        // Positive pixelsDown moves down the screen and lowers the value: 0.3 with 40 px down
        // gives 0.3 - 40/200 = 0.1. For 0.8 with 200 px up the sum is 1.8, which is held at 1.
        float start, pixelsDown;
        bool shift;
        float expected;
    } drags[] = {
        { 0.3f, -100.0f, false, 0.8f },  // 200 px cover the range, dragging up raises it
        { 0.3f, -100.0f, true, 0.4f },   // 1000 px with Shift
        { 0.8f, -200.0f, false, 1.0f },  // held at the top
        { 0.3f, 100.0f, false, 0.0f },   // held at the bottom
        { 0.3f, -0.5f, false, 0.3f },    // half a pixel rounds to none
        { 0.3f, -1.5f, false, 0.31f },   // 1.5 px counts as 2
        { 0.3f, -2.5f, false, 0.31f },   // halves go to the even pixel
        { 0.3f, 40.0f, false, 0.1f },
    };
    // One plain knob, one bipolar knob and the separate output knob must all obey the same table.
    for (const juce::String id : { "glitter", "tone", "output" })
        for (const auto& d : drags)
        {
            setNormalised(id.toRawUTF8(), d.start);
            // Read back instead of using d.start, so that the check below for a change compares
            // with what the parameter really holds.
            const float before = normalised(id.toRawUTF8());
            auto& c = dragged(id);
            ParameterLog log(processor);
            // x stays at 20, so the vertical distance alone decides the result. The press at y 40
            // is well above the caption area.
            dragBy(c, { 20.0f, 40.0f }, { 20.0f, 40.0f + d.pixelsDown }, d.shift ? juce::ModifierKeys::shiftModifier : juce::ModifierKeys());
            const auto where = id + " from " + juce::String(d.start) + " by " + juce::String(d.pixelsDown)
                               + (d.shift ? " with Shift" : "");
            // One pixel without Shift is 1/200 = 0.005, so a tolerance of 0.002 still catches a
            // drag that rounds to the wrong pixel.
            EXPECT_NEAR(normalised(id.toRawUTF8()), d.expected, 0.002f) << where;

            juce::StringArray expected { "begin " + id };
            // A drag that changes nothing still logs its begin and end but no set, as with the
            // half-pixel row. Any other row must log exactly one set between them.
            if (std::abs(d.expected - before) > 0.0001f)
                expected.add("set " + id + " " + juce::String(normalised(id.toRawUTF8()), 3));
            expected.add("end " + id);
            EXPECT_EQ(log.entries, expected) << where;
        }
}

TEST_F(Controls, DoubleClicksResetToTheDefaultOrZeroDecibelsAsOneGesture)
{
    const struct
    {
        const char* id;
        // For the output, 24/36 is about 0.667, the normalised place of 0 dB. Its second row
        // starts there, so that reset has nothing to do.
        float from, to; // normalised
    } resets[] = {
        { "glitter", 0.9f, 0.6f },
        { "bloom", 0.1f, 0.6f },
        { "tone", 0.9f, 0.5f },   // neutral
        { "mix", 0.4f, 0.4f },    // already there: nothing written
        { "output", 0.1f, 24.0f / 36.0f },
        { "output", 24.0f / 36.0f, 24.0f / 36.0f },
    };
    for (const auto& r : resets)
    {
        setNormalised(r.id, r.from);
        const float before = normalised(r.id);
        auto& c = dragged(r.id);
        ParameterLog log(processor);
        // Calls the handler directly, with no press before it. y 120 lies below the output knob,
        // which is 36 px high, so the reset can't depend on where the click lands.
        c.mouseDoubleClick(mouseEvent(c, { 20.0f, 120.0f }, juce::ModifierKeys::leftButtonModifier, 2));
        EXPECT_NEAR(normalised(r.id), r.to, 0.0005f) << r.id;
        // A reset that changes nothing must log no gesture at all, unlike a drag that doesn't
        // move, which still logs its begin and end.
        if (std::abs(before - r.to) > 0.0005f)
            EXPECT_EQ(log.gestures(), juce::StringArray(juce::String("begin ") + r.id, juce::String("end ") + r.id)) << r.id;
        else
            EXPECT_TRUE(log.entries.isEmpty()) << r.id;
    }
}

TEST_F(Controls, ACaptionPressRunsItsActionAndLeavesTheValueAlone)
{
    auto& bloom = knob("bloom");
    int runs = 0;
    // The lambda refers to the local `runs`, while the knob belongs to the fixture and outlives
    // this test body. The action is cleared further down, before `runs` goes away.
    bloom.onCaptionClick = [&] { ++runs; };
    setNormalised("bloom", 0.5f);

    ParameterLog log(processor);
    // Starts on the first caption row, y 114, and moves 100 px up. As an ordinary drag this would
    // add 0.5 and reach 1, so an unchanged 0.5 shows that the press was kept from dragging.
    dragBy(bloom, { 30.0f, 114.0f }, { 30.0f, 14.0f });
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(log.entries.isEmpty());
    EXPECT_EQ(normalised("bloom"), 0.5f);

    // 20 px up is 20/200 = 0.1, so 0.5 becomes 0.6, and the caption action must not run again.
    dragBy(bloom, { 30.0f, 113.0f }, { 30.0f, 93.0f }); // just above the caption: an ordinary drag
    EXPECT_EQ(runs, 1);
    EXPECT_NEAR(normalised("bloom"), 0.6f, 0.0001f);

    // A knob without a caption action drags from the same place.
    setNormalised("glitter", 0.5f);
    dragBy(knob("glitter"), { 30.0f, 120.0f }, { 30.0f, 100.0f });
    EXPECT_NEAR(normalised("glitter"), 0.6f, 0.0001f);

    // The caption shows only while an action is set.
    bloom.caption = "tail: endless";
    const auto withCaption = uitest::paintImage(bloom);
    // The caption text stays set and just the action goes, so the strip painted empty below shows
    // that the action decides whether the text is drawn.
    bloom.onCaptionClick = nullptr;
    const auto without = uitest::paintImage(bloom);
    // Leaves out nearly transparent pixels, so the count answers to clearly drawn text.
    const auto visible = [](juce::Colour c) { return c.getAlpha() > 0x40; };
    EXPECT_GT(uitest::countPixels(withCaption, { 0, 121, bloom.getWidth(), 14 }, visible), 20);
    EXPECT_EQ(uitest::countPixels(without, { 0, 121, bloom.getWidth(), 14 }, visible), 0);
}

TEST_F(Controls, SwitchesToggleOnEveryPressAsOneCompleteGesture)
{
    const struct
    {
        const char* id;
        juce::Component* control;
    } switches[] = {
        { "freeze", content->freezeSwitch.get() },
        { "bypass", content->bypassButton.get() },
        { "mixLock", content->lockButton.get() },
    };
    for (const auto& s : switches)
    {
        // Each switch starts from off, so the left press must give 1 and the right press 0.
        setNormalised(s.id, 0.0f);
        ParameterLog log(processor);
        s.control->mouseDown(mouseEvent(*s.control, { 5.0f, 5.0f }));
        s.control->mouseUp(mouseEvent(*s.control, { 5.0f, 5.0f }));
        EXPECT_EQ(normalised(s.id), 1.0f) << s.id;
        // No release follows this press, so the whole gesture, including its end, must come from
        // the press itself. The release after the first press must add no entry either.
        s.control->mouseDown(mouseEvent(*s.control, { 5.0f, 5.0f }, juce::ModifierKeys::rightButtonModifier));
        EXPECT_EQ(normalised(s.id), 0.0f) << s.id << ": any button";
        const juce::String id(s.id);
        juce::StringArray expected;
        // Builds six entries: begin, set and end for the change to 1, then the same three for the
        // change to 0.
        for (const char* value : { " 1.000", " 0.000" })
            expected.addArray(juce::StringArray("begin " + id, "set " + id + value, "end " + id));
        EXPECT_EQ(log.entries, expected) << s.id;
    }
}

TEST_F(Controls, TheFreezeSnowflakeAndRingLightWhenFrozen)
{
    auto& freeze = *content->freezeSwitch;
    const int w = freeze.getWidth();
    // With the 130 px wide switch, w / 2 is 65, so this box covers x 54 to 76 and y 59 to 81,
    // centred on (65, 70). ringLeft covers x 35 to 41 at the same height, clear of the icon.
    const R iconBox(w / 2 - 11, 59, 22, 22);
    const R ringLeft(w / 2 - 30, 60, 6, 20);

    setNormalised("freeze", 0.0f);
    const auto off = uitest::paintImage(freeze);
    setNormalised("freeze", 1.0f);
    const auto on = uitest::paintImage(freeze);

    EXPECT_EQ(uitest::countPixels(off, iconBox, greenish), 0);
    EXPECT_GT(uitest::countPixels(on, iconBox, greenish), 20) << "the snowflake in the accent towards white";
    EXPECT_EQ(uitest::countPixels(off, ringLeft, greenish), 0);
    EXPECT_GT(uitest::countPixels(on, ringLeft, greenish), 10) << "the lit ring";
    // The snowflake is drawn in both states, grey at rest.
    EXPECT_GT(uitest::countPixels(off, iconBox, [](juce::Colour c) { return c.getRed() > 0x70; }), 20);

    // The icon: nine open sub-paths, the first arm vertical, the second turned by 60 degrees.
    const auto flake = NimbetUI::makeSnowflake();
    int subPaths = 0;
    std::vector<juce::Point<float>> starts;
    for (juce::Path::Iterator it(flake); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
        {
            ++subPaths;
            starts.emplace_back(it.x1, it.y1);
        }
    // Stops here on a wrong count, because starts[3] below would otherwise read past the end of
    // the vector.
    ASSERT_EQ(subPaths, 9);
    EXPECT_NEAR(starts[0].x, 0.0f, 1e-4f);
    EXPECT_NEAR(starts[0].y, 10.0f, 1e-4f);
    // Sub-path 3 opens the second arm. Turning (0, 10) by 60 degrees gives x = -10 sin 60 = -8.66
    // and y = 10 cos 60 = 5.
    EXPECT_NEAR(starts[3].x, -8.660254f, 1e-4f);
    EXPECT_NEAR(starts[3].y, 5.0f, 1e-4f);
}

TEST_F(Controls, TheBypassLedLightsOnlyWhileBypassed)
{
    auto& bypass = *content->bypassButton;
    // Samples a single pixel: x 11 at half the height, which is y 13 for the 26 px high button.
    const int ledX = 11, ledY = bypass.getHeight() / 2;
    setNormalised("bypass", 0.0f);
    EXPECT_FALSE(greenish(uitest::paintImage(bypass).getPixelAt(ledX, ledY)));
    setNormalised("bypass", 1.0f);
    EXPECT_TRUE(uitest::near(uitest::paintImage(bypass).getPixelAt(ledX, ledY), NimbetUI::look::deck9::accent, 30));
    EXPECT_EQ(NimbetUI::BypassButton::amber.getARGB(), 0xffffb54au);
}

TEST_F(Controls, ThePadlockSitsOnAnAccentDiscWhileLocked)
{
    auto& lock = *content->lockButton;
    setNormalised("mixLock", 0.0f);
    const auto open = uitest::paintImage(lock);
    setNormalised("mixLock", 1.0f);
    const auto closed = uitest::paintImage(lock);
    // Picks out the translucent disc by its low but non-zero alpha. The more opaque strokes of the
    // padlock and the empty background both fail this test.
    const auto disc = [](juce::Colour c) { return c.getAlpha() > 0 && c.getAlpha() < 0x40 && c.getGreen() - c.getRed() > 0x40; };
    EXPECT_GT(uitest::countPixels(closed, { 0, 0, 20, 20 }, disc), 20);
    EXPECT_EQ(uitest::countPixels(open, { 0, 0, 20, 20 }, disc), 0);
    EXPECT_GT(uitest::countPixels(closed, { 0, 0, 20, 20 }, greenish), 10);
}

TEST_F(Controls, ViewUndoAndRandomButtonsRunTheirCommands)
{
    NimbetUI::ViewButton lone;
    // Calling an empty std::function throws, so this passes only if the button checks for an
    // action first.
    lone.mouseDown(mouseEvent(lone, { 1.0f, 1.0f })); // no onClick: nothing happens

    auto& view = content->viewButton;
    view.mouseDown(mouseEvent(view, { 5.0f, 5.0f }));
    EXPECT_TRUE(processor.isPedalView());
    // No tick comes between the press and this check, so the press itself must resize the content.
    EXPECT_EQ(content->getWidth(), 460);
    EXPECT_TRUE(view.showingPedal);
    view.mouseDown(mouseEvent(view, { 5.0f, 5.0f }));
    EXPECT_FALSE(processor.isPedalView());
    EXPECT_EQ(content->getWidth(), 1300);

    // Kept from before the roll, to show that it leaves these two parameters alone while glitter
    // changes.
    const float freeze = normalised("freeze"), output = normalised("output");
    setNormalised("glitter", 0.123f);
    content->randomButton.onClick();
    EXPECT_NE(normalised("glitter"), 0.123f);
    EXPECT_EQ(normalised("freeze"), freeze);
    EXPECT_EQ(normalised("output"), output);

    // A knob gesture leaves a snapshot; undo takes the drag back and the button follows.
    setNormalised("duck", 0.2f);
    // Replaces the processor's clock with a constant reading for the gesture and the undo that
    // follow.
    processor.clock = [] { return 1.0e9; };
    dragBy(knob("duck"), { 30.0f, 40.0f }, { 30.0f, 0.0f });
    // Both conditions must hold before the undo. If the drag had done nothing, duck would already
    // be at 0.2 and the check after the undo would pass without proving anything. The drag is 40
    // px up, so 0.2 + 40/200 = 0.4.
    ASSERT_NEAR(normalised("duck"), 0.4f, 0.0001f);
    ASSERT_TRUE(processor.canUndo());
    content->undoButton.onClick();
    EXPECT_NEAR(normalised("duck"), 0.2f, 0.0001f);
    // Compared with canUndo() and not with a fixed value, because the earlier steps of this test
    // may have left more to undo.
    EXPECT_EQ(content->undoButton.isEnabled(), processor.canUndo());
}

TEST_F(Controls, DisabledUndoDrawsFaintWithoutHover)
{
    auto& undo = content->undoButton;
    undo.setEnabled(false);
    const auto image = uitest::drawImage(undo.getWidth(), undo.getHeight(), [&](juce::Graphics& g) {
        // An opaque black ground gives every pixel a known start, so the brightness found below
        // comes from the button alone.
        g.fillAll(juce::Colours::black);
        // Claims that the mouse is over the button while it is disabled. The corner pixel must
        // still show the plain button colour.
        undo.paintButton(g, true, false);
    });
    EXPECT_TRUE(uitest::near(image.getPixelAt(undo.getWidth() - 6, 6), NimbetUI::look::deck9::button, 2));
    int brightest = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 6; x < image.getWidth() - 6; ++x)
            brightest = std::max(brightest, (int) image.getPixelAt(x, y).getRed());
    EXPECT_LE(brightest, 0x4a) << "text in faint";
}

TEST_F(Controls, TheContentPlacesEveryControlAndShowsItOnlyInTheSceneView)
{
    // Pairs the actual bounds, read while the scene view is up, with the expected ones. The knobs
    // stand edge to edge: bloom starts at 170 and is 103 wide, so massive starts at 273.
    const std::vector<std::pair<const char*, std::pair<R, R>>> table = {
        { "randomise", { content->randomButton.getBounds(), R(346, 16, 92, 26) } },
        { "output", { content->outputKnob->getBounds(), R(1070, 11, 168, 36) } },
        { "undo", { content->undoButton.getBounds(), R(978, 16, 78, 26) } },
        { "bypass", { content->bypassButton->getBounds(), R(865, 16, 108, 26) } },
        { "freeze", { content->freezeSwitch->getBounds(), R(816, 614, 130, 160) } },
        { "view", { content->viewButton.getBounds(), R(1192, 784, 92, 24) } },
        { "glitter", { content->knobs[0]->getBounds(), R(22, 626, 74, 136) } },
        { "swirl", { content->knobs[1]->getBounds(), R(96, 626, 74, 136) } },
        { "bloom", { content->knobs[2]->getBounds(), R(170, 626, 103, 136) } },
        { "massive", { content->knobs[3]->getBounds(), R(273, 626, 74, 136) } },
        { "mix", { content->knobs[4]->getBounds(), R(347, 626, 74, 136) } },
        { "duck", { content->knobs[5]->getBounds(), R(421, 626, 74, 136) } },
        { "tone", { content->knobs[6]->getBounds(), R(495, 626, 74, 136) } },
        { "padlock", { content->lockButton->getBounds(), R(410, 628, 20, 20) } },
    };
    for (const auto& [what, rects] : table)
        EXPECT_EQ(rects.first, rects.second) << what;
    EXPECT_TRUE(content->knobs[2]->large);
    EXPECT_TRUE(content->knobs[6]->bipolar);

    // The first and last knob stand for the row. The view button is left out because it stays
    // visible in both views.
    const std::vector<juce::Component*> sceneOnly = { content->knobs[0].get(), content->knobs[6].get(),
                                                      content->lockButton.get(), &content->undoButton,
                                                      &content->randomButton, content->bypassButton.get(),
                                                      content->outputKnob.get(), content->freezeSwitch.get() };
    for (auto* c : sceneOnly)
        EXPECT_TRUE(c->isVisible()) << c->getTitle();
    EXPECT_TRUE(content->viewButton.isVisible());

    processor.parameters.state.setProperty("pedalView", true, nullptr);
    // The change of view takes effect in this tick, so the checks below must come after it.
    content->tick();
    for (auto* c : sceneOnly)
        EXPECT_FALSE(c->isVisible());
    EXPECT_TRUE(content->viewButton.isVisible());
    // The button keeps 16 px from the right edge in both views: 460 - 16 - 92 = 352 here, and 1300
    // - 16 - 92 = 1192 in the scene.
    EXPECT_EQ(content->viewButton.getBounds(), R(352, 784, 92, 24));
}

TEST_F(Controls, EveryControlCarriesItsHelp)
{
    // The knobs are taken by index, so this table also fixes their order, from Glitter at 0 to
    // Tone at 6.
    const struct
    {
        juce::Component* control;
        const char* title;
        const char* text;
    } table[] = {
        { content->knobs[0].get(), "Glitter", "Sparkle: from a smooth glow to bright, high glints." },
        { content->knobs[1].get(), "Swirl", "Movement: from a gentle shimmer to a wide, swirling cloud." },
        { content->knobs[2].get(), "Bloom", "How big it grows, and how long it rings on after you stop (2 to 18 s)." },
        { content->knobs[3].get(), "Massive", "Makes the nimbet and moons wider, deeper and heavier. Your own sound stays as it is." },
        { content->knobs[4].get(), "Mix", "Your sound on its own, through to all nimbet. On an aux track, set it to 100% and lock it." },
        { content->knobs[5].get(), "Duck", "The nimbet backs off while you play, and swells up in the gaps." },
        { content->knobs[6].get(), "Tone", "The nimbet's sound, darker or brighter. Double-click for neutral." },
        { content->lockButton.get(), "Mix Lock", "Keeps MIX where it is while you try presets." },
        { &content->undoButton, "Undo", "Takes back your last change. Click again to go further back." },
        { &content->randomButton, "Randomise", "Rolls a new sound. Your KEY, FREEZE, GHOST and OUTPUT stay as they are." },
        { content->bypassButton.get(), "Bypass", "Your sound passes through untouched." },
        { content->outputKnob.get(), "Output", "VARELIN's level out. Double-click for 0 dB." },
        { content->freezeSwitch.get(), "Freeze", "Holds the nimbet's sound as an endless pad. Click again to let go." },
        { &content->viewButton, "Pedal", "Shows VARELIN as its pedal: six knobs, three switches. Same sound." },
    };
    for (const auto& row : table)
    {
        // The help is read from the component's properties by key. A missing property reads as an
        // empty string, so a control without help fails here instead of being passed over.
        EXPECT_EQ(row.control->getProperties()["tuloHelpName"].toString(), juce::String(row.title));
        EXPECT_EQ(row.control->getProperties()["tuloHelpDescription"].toString(), juce::String(row.text)) << row.title;
    }
    EXPECT_EQ(content->knobs[2]->name, "BLOOM");
}
