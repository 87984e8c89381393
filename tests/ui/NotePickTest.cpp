// A click on a note dot: the key it fixes and the picks it hands the processor.
#include "NotePick.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
namespace pick = NimbetUI::notePick;

// Writes each call down as text in the order it arrives, so one comparison checks the calls, their
// arguments and their sequence.
struct Recorder : pick::Actions
{
    void fixKey(int root, int scale) override
    {
        calls.push_back("key " + std::to_string(root) + " " + std::to_string(scale));
    }
    void setNotePicks(int mask, int scale) override
    {
        calls.push_back("picks " + std::to_string(mask) + " " + std::to_string(scale));
    }
    std::vector<std::string> calls;
};

// Bit n stands for the note n semitones above the root.
constexpr int major = 0xab5; // 0 2 4 5 7 9 11
} // namespace

TEST(NotePick, Table)
{
    struct Case
    {
        const char* what;
        // The first two values are root and scale. Of the last two, the stored mask counts only
        // when the number before it is the scale plus 1: with scale 1, a 2 is used and a 3
        // ignored.
        pick::State state;
        // Counted from C, not from the root: note 3 in D, root 2, toggles bit 1.
        int note;
        // A mask of -1 hands back the whole scale. The Auto case needs the key fixed before the
        // picks are set.
        std::vector<std::string> calls;
        // False goes with an empty call list: a refused click must change nothing.
        bool picked;
    };
    const Case cases[] = {
        { "a note outside D major is added", { 2, 1, false, false, 0, 0 }, 3,
          { "picks " + std::to_string(major | 2) + " 1" }, true },
        { "a scale note is taken away", { 0, 1, false, false, 0, 0 }, 4,
          { "picks " + std::to_string(major & ~(1 << 4)) + " 1" }, true },
        { "back to exactly the scale: the whole key", { 0, 1, false, false, 2, major & ~(1 << 4) }, 4,
          { "picks -1 1" }, true },
        { "picks stored for another scale are ignored", { 0, 1, false, false, 3, 1 }, 1,
          { "picks " + std::to_string(major | 2) + " 1" }, true },
        { "the last note stays", { 0, 1, false, false, 2, 1 << 7 }, 7, {}, false },
        { "the last note of All notes stays too", { 5, 0, false, false, 1, 1 }, 5, {}, false },
        { "All notes with no picks drops one", { 0, 0, false, false, -1, 0 }, 11, { "picks 2047 0" }, true },
        { "Auto still listening: nothing", { 4, 2, true, false, 0, 0 }, 4, {}, false },
        { "Auto found a key: fixed, then toggled", { 9, 2, true, true, 0, 0 }, 10,
          { "key 9 2", "picks " + std::to_string(0x5ad | 2) + " 2" }, true },
    };
    for (const auto& c : cases)
    {
        Recorder recorder;
        EXPECT_EQ(pick::pick(c.state, c.note, recorder), c.picked) << c.what;
        EXPECT_EQ(recorder.calls, c.calls) << c.what;
    }
}

TEST(NotePick, ScaleMasks)
{
    // Scale 0 has all twelve notes, and numbers outside the table, such as -1 and 9, fall back to
    // the same full mask.
    const std::pair<int, int> cases[] = { { 0, 0xfff }, { 1, major }, { 2, 0x5ad }, { 6, 0x295 },
                                          { 8, 0x4e9 }, { 9, 0xfff }, { -1, 0xfff } };
    for (const auto& [scale, mask] : cases)
        EXPECT_EQ(pick::scaleMask(scale), mask) << scale;
}
