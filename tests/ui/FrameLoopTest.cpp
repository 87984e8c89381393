// The content's frame loop: the picture copy and its fade, the two views' branches, the frame-cost valve,
// the tail caption, the undo button and the KEY panel's strings.
#include "Params.h"
#include "UiFixture.h"

#include <cmath>

namespace
{
using FrameLoop = uitest::ClockedSceneFixture;
} // namespace

// Each row writes a picture, sets the age of the last audio block and runs one frame. The levels
// stay whole for 0.15 s and then fall by a factor of e every 1.2 s: at 1.35 s, exp(-(1.35 - 0.15)
// / 1.2) = exp(-1), so a level of 0.8 shows as about 0.294.
TEST_F(FrameLoop, TheSceneCopiesThePictureAndFadesItWhenBlocksStopComing)
{
    const struct
    {
        double secondsSinceBlock;
        float remains; // share of the levels left; 1 = untouched
    } table[] = {
        { 0.0, 1.0f },
        { 0.15, 1.0f },                          // within the grace time
        { 1.35, std::exp(-1.0f) },               // about 37 %
        { 2.55, std::exp(-2.0f) },
    };
    for (const auto& row : table)
    {
        // The picture is written again for each row, and the four activities get different values
        // so that one copied into another's place would show.
        writePicture([](Nimbet::EnginePicture& p) {
            p.inputLevel = 0.4f;
            p.pitch = 61.5f;
            p.loudestDegree = 3;
            p.keyRoot = 7;
            p.levels[3] = 0.8f;
            p.echoActivity = 0.5f;
            p.shimmerActivity = 0.6f;
            p.deepActivity = 0.7f;
            p.ghostActivity = 0.9f;
            p.scope[0] = -0.25f;
            p.scope[191] = 0.5f;
        });
        // The frame below moves the clock on by 33 ms, so that step is added here to make the
        // block exactly secondsSinceBlock old when the frame looks at it.
        processor.lastBlockTime.store(now + 33.0 - row.secondsSinceBlock * 1000.0);
        frameAfter(33.0);

        const auto& shown = content->hero.picture;
        const bool faded = row.remains < 1.0f;
        const auto where = juce::String(row.secondsSinceBlock) + " s";
        EXPECT_EQ(shown.keyRoot, 7) << where;
        EXPECT_NEAR(shown.levels[3], 0.8f * row.remains, 1e-4f) << where;
        EXPECT_NEAR(shown.echoActivity, 0.5f * row.remains, 1e-4f) << where;
        EXPECT_NEAR(shown.shimmerActivity, 0.6f * row.remains, 1e-4f) << where;
        EXPECT_NEAR(shown.deepActivity, 0.7f * row.remains, 1e-4f) << where;
        EXPECT_NEAR(shown.ghostActivity, 0.9f * row.remains, 1e-4f) << where;
        // A negative scope sample must shrink towards zero and keep its sign, as the levels do.
        EXPECT_NEAR(shown.scope[0], -0.25f * row.remains, 1e-4f) << where;
        EXPECT_NEAR(shown.scope[191], 0.5f * row.remains, 1e-4f) << where;
        // These three are not scaled: once the fade has begun they drop at once to their resting
        // values, 0 for the input and -1 for no pitch and no degree. The key root above stays as
        // it was.
        EXPECT_EQ(shown.inputLevel, faded ? 0.0f : 0.4f) << where;
        EXPECT_EQ(shown.pitch, faded ? -1.0f : 61.5f) << where;
        EXPECT_EQ(shown.loudestDegree, faded ? -1 : 3) << where;

        // The processor's own picture is only read.
        EXPECT_EQ(processor.picture.levels[3], 0.8f);
    }
}

TEST_F(FrameLoop, ThePedalViewLeavesTheScenePictureAloneButEndsTheFrame)
{
    // The block time is set only once. The four frames that follow add up to 132 ms, still inside
    // the 0.15 s before fading, which is why the levels can be compared exactly; a fifth frame
    // would pass that limit.
    processor.lastBlockTime.store(now);
    writePicture([](Nimbet::EnginePicture& p) { p.levels[0] = 0.3f; });
    frameAfter(33.0);
    ASSERT_EQ(content->hero.picture.levels[0], 0.3f);

    processor.parameters.state.setProperty("pedalView", true, nullptr);
    frameAfter(33.0);
    ASSERT_TRUE(content->pedalShown);
    writePicture([](Nimbet::EnginePicture& p) { p.levels[0] = 0.9f; });
    // The tail is changed while the pedal view is up: its caption can only follow if the frame
    // carries on past the view's own branch, though the scene's picture stays at 0.3.
    setPlain("tail", 2.0f);
    frameAfter(33.0);
    EXPECT_EQ(content->hero.picture.levels[0], 0.3f);
    EXPECT_EQ(content->knobs[2]->caption, "tail: endless");

    processor.parameters.state.setProperty("pedalView", false, nullptr);
    // The frame that switches back already copies the picture, so the 0.9 written in the meantime
    // appears without a further frame.
    frameAfter(33.0);
    EXPECT_FALSE(content->pedalShown);
    EXPECT_EQ(content->hero.picture.levels[0], 0.9f);
}

TEST_F(FrameLoop, TheValveSkipsEveryOtherFrameWhileFramesCostTooMuch)
{
    // A skipped frame leaves lastTick at an earlier time, so comparing it with the new clock tells
    // whether the callback did its work.
    const auto timerFrame = [this] {
        now += 33.0;
        content->timerCallback();
        return content->lastTick == now; // whether the frame ran
    };

    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(timerFrame()) << "cheap frames all run";

    // The bound of 100 only ends the loop if the valve never engages; the assertion after it then
    // fails.
    for (int i = 0; i < 100 && ! content->frameValve.isEngaged(); ++i)
    {
        content->frameValve.addPaintTime(40.0);
        timerFrame();
    }
    ASSERT_TRUE(content->frameValve.isEngaged());

    juce::String pattern;
    for (int i = 0; i < 8; ++i)
    {
        // The high cost is reported on every turn, skipped frames included, so that the valve
        // stays engaged while the pattern is recorded.
        content->frameValve.addPaintTime(40.0);
        pattern << (timerFrame() ? "x" : ".");
    }
    // Either phase is right, since the loop above may stop just after a frame that ran or one that
    // was skipped.
    EXPECT_TRUE(pattern == "x.x.x.x." || pattern == ".x.x.x.x") << pattern;

    // No paint times are added here, so the valve has to let go through the timer frames alone.
    for (int i = 0; i < 400 && content->frameValve.isEngaged(); ++i)
        timerFrame();
    ASSERT_FALSE(content->frameValve.isEngaged());
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(timerFrame());
}

TEST_F(FrameLoop, TheBloomCaptionNamesTheTail)
{
    const struct
    {
        float tail;
        const char* caption;
    } table[] = { { 0.0f, "tail: short" }, { 1.0f, "tail: normal" }, { 2.0f, "tail: endless" } };
    for (const auto& row : table)
    {
        setPlain("tail", row.tail);
        frameAfter(33.0);
        EXPECT_EQ(content->knobs[2]->caption, juce::String(row.caption)) << row.tail;
    }
}

TEST_F(FrameLoop, TheUndoButtonFollowsWhetherThereIsSomethingToTakeBack)
{
    frameAfter(33.0);
    EXPECT_FALSE(content->undoButton.isEnabled());

    auto* glitter = processor.parameters.getParameter("glitter");
    // The host value is normalised to 0..1, and the gesture calls must stay paired around it. The
    // button changes only with the next frame, hence a frame before each check.
    glitter->beginChangeGesture();
    glitter->setValueNotifyingHost(0.95f);
    glitter->endChangeGesture();
    frameAfter(33.0);
    EXPECT_TRUE(content->undoButton.isEnabled());

    processor.undo();
    frameAfter(33.0);
    EXPECT_FALSE(content->undoButton.isEnabled());
}

TEST_F(FrameLoop, TheKeyPanelNamesTheKeyAndWhatRingsIt)
{
    struct Row
    {
        const char* name;
        std::function<void()> setUp;
        juce::String title, subtitle;
    };
    const auto picture = [this](int root, int scale, bool found, bool frozenPlay, int restNote, bool sample) {
        writePicture([=](Nimbet::EnginePicture& p) {
            p.keyRoot = root;
            p.keyScale = scale;
            p.keyFound = found;
            p.freezeVoicesOn = frozenPlay;
            p.baseNote = restNote;
            p.hasSample = sample;
        });
    };
    // Turning keyAuto off makes the title come from these parameters, not from the picture's key:
    // the play rows write root 0 and scale 0 there and still expect D MAJOR.
    const auto key = [this](int root, int scale) {
        setPlain("keyAuto", 0.0f);
        setPlain("keyRoot", (float) root);
        setPlain("keyScale", (float) scale);
    };
    // 0x91 has bits 0, 4 and 7 set, a major triad on the lowest note; the row below holds the same
    // mask and lowest pitch.
    const auto triad = juce::String(Params::chordTitle(0x91, 0)).toUpperCase();
    // Picks count as set bits, 0b10001 being two notes, and apply only while the key's scale
    // equals the one they were made for. Rest notes are held to 0..127 before naming: 48 is C3, -4
    // becomes 0 or C-1, and 500 becomes 127 or G9.
    const std::vector<Row> table = {
        { "listening", [&] { setPlain("keyAuto", 1.0f); picture(2, 1, false, false, -1, false); }, "D MAJOR", "listening for the key..." },
        { "found", [&] { setPlain("keyAuto", 1.0f); picture(9, 2, true, false, -1, false); }, "A MINOR", "found from what's playing" },
        { "all notes ignore the root", [&] { key(5, 0); }, "ALL NOTES", "every note rings: click to choose a key" },
        { "by hand", [&] { key(9, 2); }, "A MINOR", "notes outside it are left out" },
        { "one pick", [&] { key(2, 1); processor.setNotePicks(0b1, 1); }, "D MAJOR", "your picks: 1 note" },
        { "picks", [&] { key(2, 1); processor.setNotePicks(0b10001, 1); }, "D MAJOR", "your picks: 2 notes" },
        { "picks of another scale", [&] { key(2, 2); processor.setNotePicks(0b10001, 1); }, "D MINOR", "notes outside it are left out" },
        { "chords, none held", [&] { key(2, 1); setPlain("chords", 1.0f); processor.midiMask.store(0); }, "D MAJOR", "play a chord on MIDI (the KEY rings till then)" },
        { "chords, a triad held", [&] { key(2, 1); setPlain("chords", 1.0f); processor.midiMask.store(0x91); processor.lowestHeldPitch.store(0); }, triad, "the chord you're playing rings" },
        { "play, own sound", [&] { key(2, 1); setPlain("play", 1.0f); picture(0, 0, false, true, 48, true); }, "D MAJOR", "your keys play your sound (SAMPLE)" },
        { "play, frozen", [&] { key(2, 1); setPlain("play", 1.0f); picture(0, 0, false, true, 48, false); }, "D MAJOR", "play the frozen nimbet from MIDI: it's C3 at rest" },
        { "play, frozen low", [&] { key(2, 1); setPlain("play", 1.0f); picture(0, 0, false, true, -4, false); }, "D MAJOR", "play the frozen nimbet from MIDI: it's C-1 at rest" },
        { "play, frozen high", [&] { key(2, 1); setPlain("play", 1.0f); picture(0, 0, false, true, 500, false); }, "D MAJOR", "play the frozen nimbet from MIDI: it's G9 at rest" },
        { "play, nothing frozen", [&] { key(2, 1); setPlain("play", 1.0f); picture(0, 0, false, false, -1, false); }, "D MAJOR", "FREEZE, then play what's inside from MIDI" },
    };
    for (const auto& row : table)
    {
        // This undoes what an earlier row left behind. keyAuto and midiMask are not reset, so a
        // row that depends on them must set them itself.
        setPlain("chords", 0.0f);
        setPlain("play", 0.0f);
        processor.setNotePicks(-1, 0);
        picture(0, 0, false, false, -1, false);
        row.setUp();
        frameAfter(33.0);
        EXPECT_EQ(content->title, row.title) << row.name;
        EXPECT_EQ(content->subtitle, row.subtitle) << row.name;
    }
}

TEST_F(FrameLoop, TheMidiChipStaysLitForHalfASecond)
{
    // The note is 100 ms old at the first frame and 550 ms at the second, either side of the half
    // second.
    processor.lastNoteTime.store(now - 100.0);
    frameAfter(0.0);
    EXPECT_TRUE(content->midiRecent);
    frameAfter(450.0);
    EXPECT_FALSE(content->midiRecent);
}
