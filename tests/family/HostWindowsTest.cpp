// The host-window watcher nudges a covered editor by one pixel and back, at most twice a second.
#include "FamilyTestSupport.h"
#include "HostWindows.h"

#include <gtest/gtest.h>

// The watcher takes its cover test and its clock as lambdas over these locals, so assigning
// `covered` or `now` steers it without real waiting. Only the posted restore needs the message
// loop. With the clock standing still during a pump, a tick that runs in it falls within 500 ms of
// the last nudge and changes nothing.
TEST(KeepClickable, NudgesOnlyWhileCoveredAndAtMostEvery500Milliseconds)
{
    juce::Component editor;
    editor.setBounds(10, 20, 300, 200);
    bool covered = false;
    juce::uint32 now = 10000;
    tulo::hostwindows::KeepClickable watcher(editor, [&](juce::Component&) { return covered; }, [&] { return now; });

    watcher.tick();
    EXPECT_EQ(editor.getHeight(), 200) << "not covered: no nudge";

    covered = true;
    watcher.tick();
    EXPECT_EQ(editor.getBounds(), juce::Rectangle<int>(10, 20, 300, 201));
    familytest::pumpMessages(50);
    EXPECT_EQ(editor.getBounds(), juce::Rectangle<int>(10, 20, 300, 200)) << "the posted restore";

    now += 499;
    watcher.tick();
    EXPECT_EQ(editor.getHeight(), 200) << "within 500 ms of the last nudge";

    // The limit is inclusive: nudged at 10000, the watcher refuses at 10499 and nudges again at
    // 10500.
    now += 1;
    watcher.tick();
    EXPECT_EQ(editor.getHeight(), 201);
    familytest::pumpMessages(50);
    EXPECT_EQ(editor.getHeight(), 200);
}

// Watcher and editor are both destroyed while the restore still waits in the queue, and the pump
// then delivers it. The restore must therefore not rely on either object being alive; reaching the
// end is the whole check.
TEST(KeepClickable, TheRestoreDoesNothingOnceTheEditorIsGone)
{
    auto editor = std::make_unique<juce::Component>();
    editor->setSize(100, 100);
    {
        tulo::hostwindows::KeepClickable watcher(*editor, [](juce::Component&) { return true; },
                                                 [] { return (juce::uint32) 5000; });
        watcher.tick();
        EXPECT_EQ(editor->getHeight(), 101);
    }
    editor.reset();
    familytest::pumpMessages(50);
    SUCCEED();
}

TEST(KeepClickable, AnOrdinaryWindowIsNeverCovered)
{
    // Never added to the desktop, this component has no native window that could be covered.
    juce::Component editor;
    editor.setSize(100, 100);
    EXPECT_FALSE(tulo::hostwindows::isCovered(editor));
}

TEST(KeepClickable, WatchesOnlyWhereAWindowCanBeCoveredAndRestsWhilePaused)
{
    juce::Component editor;
    editor.setBounds(0, 0, 100, 100);

    // Elsewhere than on macOS the plain cover test never finds a window: nothing to watch.
    tulo::hostwindows::KeepClickable plain(editor);
#if JUCE_MAC
    EXPECT_TRUE(plain.isWatching());
#else
    EXPECT_FALSE(plain.isWatching());
#endif

    bool covered = false;
    juce::uint32 now = 10000;
    // A cover test passed in makes the watcher run on every platform, unlike the plain one above.
    tulo::hostwindows::KeepClickable watcher(editor, [&](juce::Component&) { return covered; }, [&] { return now; });
    EXPECT_TRUE(watcher.isWatching());

    watcher.setPaused(true);
    EXPECT_FALSE(watcher.isWatching());
    covered = true;
    familytest::pumpMessages(120);
    EXPECT_EQ(editor.getHeight(), 100) << "a paused watch nudged";

    // Resumed, it looks at once.
    watcher.setPaused(false);
    EXPECT_TRUE(watcher.isWatching());
    // Read without pumping first: resuming runs the check inside setPaused itself. Only the
    // restore waits for the queue.
    EXPECT_EQ(editor.getHeight(), 101);
    familytest::pumpMessages(50);
    EXPECT_EQ(editor.getHeight(), 100);
}
