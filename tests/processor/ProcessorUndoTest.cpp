// The processor's own writes to its parameters: undo steps, randomise and note picks.

#include "ProcessorTestRig.h"

#include "Params.h"

#include <map>
#include <thread>

namespace
{
// A processor whose undo window runs on a clock the test moves.
struct Clocked
{
    // The clock is installed in the body, once now holds 1000.0, although p is declared first. The
    // lambda captures this, so a moved Clocked would leave its processor reading the old object's
    // time.
    Clocked() : p(rig::makeProcessor(0.0)) { p->clock = [this] { return now; }; }

    // Sets the clock before the write, so the processor sees the write happen at exactly ms.
    void at(double ms, const char* id, float plainValue)
    {
        now = ms;
        rig::setPlain(*p, id, plainValue);
    }

    // The values are normalised to 0..1 and stand in parameter order, so two results compare index
    // by index.
    std::vector<float> values() const
    {
        std::vector<float> v;
        for (auto* parameter : p->getParameters())
            v.push_back(parameter->getValue());
        return v;
    }

    std::unique_ptr<NimbetProcessor> p;
    double now = 1000.0;
};

void expectSameValues(const std::vector<float>& expected, const std::vector<float>& actual, const char* what)
{
    // A failed ASSERT leaves only this helper, not the calling test, but it keeps the loop from
    // reading past the shorter vector.
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1.0e-6f) << what << ": parameter " << i;
}
} // namespace

// The window runs from the latest gesture, not from the first of the step, so a long unbroken run
// of gestures stays one step. A gap of exactly 200 ms still joins.
TEST(ProcessorUndo, GesturesWithinTwoHundredMillisecondsOfTheLastOneShareAStep)
{
    struct Case
    {
        const char* name;
        std::vector<double> gestureTimes;
        // How many undo calls lead back to the initial value.
        int steps;
    };
    std::vector<double> every100ms;
    for (double t = 1000.0; t <= 4000.0; t += 100.0)
        every100ms.push_back(t);
    // In "three runs" the gaps are 100, 400, 500 and 150 ms. Only the two middle ones exceed 200
    // ms, so the steps start at 1000, 1500 and 2000.
    const Case cases[] = {
        { "150 ms apart", { 1000.0, 1150.0 }, 1 },
        { "exactly 200 ms apart", { 1000.0, 1200.0 }, 1 },
        { "250 ms apart", { 1000.0, 1250.0 }, 2 },
        { "every 100 ms for 3 s", every100ms, 1 },
        { "three runs", { 1000.0, 1100.0, 1500.0, 2000.0, 2150.0 }, 3 },
    };

    for (const auto& c : cases)
    {
        Clocked t;
        const float initial = rig::plain(*t.p, "glitter");
        // Each gesture writes a new value, from 0.1 up to 0.4 for the 31 gestures of the long run.
        // None equals the initial 0.6, because a step equal to the present sound would be skipped
        // by undo.
        for (size_t i = 0; i < c.gestureTimes.size(); ++i)
            t.at(c.gestureTimes[i], "glitter", 0.1f + 0.01f * (float) i);

        for (int step = 1; step <= c.steps; ++step)
        {
            ASSERT_TRUE(t.p->canUndo()) << c.name << " before step " << step;
            EXPECT_NE(rig::plain(*t.p, "glitter"), initial) << c.name << " before step " << step;
            t.p->undo();
        }
        EXPECT_NEAR(rig::plain(*t.p, "glitter"), initial, 1.0e-6f) << c.name;
        EXPECT_FALSE(t.p->canUndo()) << c.name;
    }
}

TEST(ProcessorUndo, KeepsTheNewestFiftySteps)
{
    Clocked t;
    // Runs from 0.05 to 0.86 over the 55 gestures, without repeats, so a value tells which gesture
    // it came from.
    auto valueOf = [](int i) { return 0.05f + 0.015f * (float) i; };
    // 300 ms between gestures is more than the window, so each one starts a step of its own.
    for (int i = 0; i < 55; ++i)
        t.at(1000.0 + 300.0 * i, "swirl", valueOf(i));

    for (int i = 0; i < 50; ++i)
    {
        ASSERT_TRUE(t.p->canUndo()) << "undo " << i;
        t.p->undo();
    }
    // Step 50 restored the sound from before gesture 5; the five older steps are gone.
    EXPECT_NEAR(rig::plain(*t.p, "swirl"), valueOf(4), 1.0e-5f);
    EXPECT_FALSE(t.p->canUndo());
    // An undo with no steps left must leave the sound alone.
    t.p->undo();
    EXPECT_NEAR(rig::plain(*t.p, "swirl"), valueOf(4), 1.0e-5f);
}

TEST(ProcessorUndo, BypassFreezeMixLockAndGhostAreOutsideUndo)
{
    for (const char* excluded : { "bypass", "freeze", "mixLock", "ghostOn" })
    {
        Clocked t;
        t.at(1000.0, "glitter", 0.9f);
        // Does not record and does not restart the window: the knob 350 ms after the first gesture is a new step.
        t.at(1300.0, excluded, 1.0f);
        // This comes only 50 ms after the excluded write. Had that write restarted the window,
        // this change would join the first step, and one undo would go straight to 0.6 instead of
        // 0.9.
        t.at(1350.0, "glitter", 0.2f);

        t.p->undo();
        EXPECT_NEAR(rig::plain(*t.p, "glitter"), 0.9f, 1.0e-6f) << excluded;
        // This undo goes back past the time of the excluded write, so here a snapshot that covered
        // the switch would turn it back.
        t.p->undo();
        EXPECT_NEAR(rig::plain(*t.p, "glitter"), 0.6f, 1.0e-6f) << excluded;
        EXPECT_EQ(rig::plain(*t.p, excluded), 1.0f) << excluded << " is never undone";
        EXPECT_FALSE(t.p->canUndo()) << excluded;

        // Alone it leaves nothing to undo.
        Clocked alone;
        alone.at(1000.0, excluded, 1.0f);
        EXPECT_FALSE(alone.p->canUndo()) << excluded;
    }
}

// canUndo asks for a step that differs from the present sound, not merely for a recorded one.
TEST(ProcessorUndo, AKnobTurnedBackIsSkippedForAnOlderDifference)
{
    Clocked t;
    t.at(1000.0, "glitter", 0.9f);
    t.at(1100.0, "glitter", 0.6f); // back to where it was, same step
    EXPECT_FALSE(t.p->canUndo());
    t.p->undo();
    EXPECT_NEAR(rig::plain(*t.p, "glitter"), 0.6f, 1.0e-6f);

    Clocked u;
    // The steps hold mix 0.4 with glitter 0.6, then mix 0.8 with glitter 0.6. After the knob
    // returns to 0.6 the newer step equals the present sound, so a single undo has to reach the
    // older one.
    u.at(1000.0, "mix", 0.8f);
    u.at(2000.0, "glitter", 0.9f);
    u.at(2100.0, "glitter", 0.6f);
    ASSERT_TRUE(u.p->canUndo());
    u.p->undo(); // drops the step equal to the present sound and undoes the mix
    EXPECT_NEAR(rig::plain(*u.p, "mix"), 0.4f, 1.0e-6f);
    EXPECT_NEAR(rig::plain(*u.p, "glitter"), 0.6f, 1.0e-6f);
    EXPECT_FALSE(u.p->canUndo());
}

TEST(ProcessorUndo, UndoRestoresThePresetMarkersWithTheValues)
{
    Clocked t;
    auto& state = t.p->parameters.state;
    const auto defaults = t.values();

    t.now = 1000.0;
    t.p->setCurrentProgram(3);
    const auto preset3 = t.values();
    // Without a difference here, the last undo below would have nothing to restore and would be
    // skipped.
    ASSERT_NE(preset3, defaults) << "preset 3 must change something";
    // Written straight into the state, this makes no step. The snapshot taken at the next gesture,
    // at 2000 ms, picks it up.
    state.setProperty("userPreset", "Mine", nullptr);

    t.at(2000.0, "glitter", 0.123f);
    const auto edited = t.values();
    t.now = 3000.0;
    // Choosing a program clears the user preset marker, so the first undo has to bring "Mine"
    // back.
    t.p->setCurrentProgram(5);
    EXPECT_EQ(state.getProperty("userPreset").toString(), "");

    struct Expect
    {
        const std::vector<float>& values;
        int program;
        const char* userPreset;
    };
    // Newest first: undoing program 5 gives the edited sound, undoing the knob gives preset 3 as
    // loaded, and undoing program 3 gives the defaults with program 0 and no user preset.
    const Expect steps[] = { { edited, 3, "Mine" }, { preset3, 3, "Mine" }, { defaults, 0, "" } };
    for (const auto& e : steps)
    {
        t.now += 1000.0;
        t.p->undo();
        expectSameValues(e.values, t.values(), "undo");
        EXPECT_EQ(t.p->getCurrentProgram(), e.program);
        EXPECT_EQ(state.getProperty("presetName").toString(), t.p->getProgramName(e.program));
        EXPECT_EQ(state.getProperty("userPreset").toString(), e.userPreset);
    }
    EXPECT_FALSE(t.p->canUndo());
}

TEST(ProcessorUndo, UndoWritesNeverRecordASnapshot)
{
    Clocked t;
    t.at(1000.0, "glitter", 0.9f);
    t.at(5000.0, "mix", 0.9f);
    // Far outside the window, so if undo's own writes were recorded they would form a new step.
    // The second undo would then bring mix back to 0.9 instead of undoing glitter.
    t.now = 100000.0;
    t.p->undo();
    t.now = 200000.0;
    t.p->undo();
    EXPECT_FALSE(t.p->canUndo());
    EXPECT_NEAR(rig::plain(*t.p, "glitter"), 0.6f, 1.0e-6f);
    EXPECT_NEAR(rig::plain(*t.p, "mix"), 0.4f, 1.0e-6f);
}

TEST(ProcessorUndo, GesturesOffTheMessageThreadRecordNothing)
{
    Clocked t;
    // Joined before the check, so the write is over when canUndo looks. The same write made on the
    // test's own thread would leave a step.
    std::thread host([&] { rig::setPlain(*t.p, "glitter", 0.9f); });
    host.join();
    EXPECT_FALSE(t.p->canUndo());
}

//==============================================================================
TEST(ProcessorRandomise, RollsStayInTheirRangesAndLeaveEverythingElse)
{
    auto p = rig::makeProcessor(0.0);
    const char* untouched[] = { "freeze", "drumsIn", "keyAuto", "keyRoot", "keyScale", "chords", "picksFor", "pick3",
                                "output", "mixLock", "bypass", "play", "position", "glide", "grainSize",
                                "grainShape", "grainReverse", "grainColour", "grainDrift", "glideSpeed",
                                "noteAttack", "noteRelease", "tail", "ghostOn", "ghost", "ghostSwell" };
    // Set before the values are noted, so a roll that resets a parameter shows up. pick3, for one,
    // starts switched on and is off here.
    rig::setPlain(*p, "keyRoot", 5.0f);
    rig::setPlain(*p, "keyScale", 3.0f);
    rig::setPlain(*p, "output", -6.0f);
    rig::setPlain(*p, "tail", 2.0f);
    rig::setPlain(*p, "ghost", 0.7f);
    rig::setPlain(*p, "pick3", 0.0f);
    rig::setPlain(*p, "grainSize", 2.0f);
    std::map<std::string, float> before;
    for (const char* id : untouched)
        before[id] = rig::plain(*p, id);

    // The small slack allows for rounding between normalised and plain values.
    auto within = [](float v, float lo, float hi) { return v >= lo - 1.0e-5f && v <= hi + 1.0e-5f; };
    // The rolls follow one another on the same processor, so each starts from the sound the
    // previous seed left.
    for (int seed = 1; seed <= 300; ++seed)
    {
        juce::Random random(seed);
        p->randomise(random);
        auto v = [&](const char* id) { return rig::plain(*p, id); };

        EXPECT_TRUE(within(v("glitter"), 0.2f, 0.9f)) << seed;
        EXPECT_TRUE(within(v("swirl"), 0.15f, 0.8f)) << seed;
        EXPECT_TRUE(within(v("bloom"), 0.3f, 0.95f)) << seed;
        // Either exactly off or clearly audible: a value such as 0.05, between 0 and 0.15, fails.
        // duck follows the same pattern with its own range.
        EXPECT_TRUE(v("massive") == 0.0f || within(v("massive"), 0.15f, 0.8f)) << seed;
        EXPECT_TRUE(within(v("tone"), -0.4f, 0.4f)) << seed;
        EXPECT_TRUE(v("duck") == 0.0f || within(v("duck"), 0.1f, 0.5f)) << seed;
        EXPECT_TRUE(within(v("mix"), 0.25f, 0.55f)) << seed;

        const bool echo = v("echoOn") > 0.5f, shimmer = v("shimmerOn") > 0.5f, deep = v("deepOn") > 0.5f;
        const int moons = (int) echo + (int) shimmer + (int) deep;
        // The more of the three are on, the lower each may go. With echo and deep on, moons is 2
        // and both must stay at or below 0.45. The level of one that is off is not checked.
        const float top = moons <= 1 ? 0.55f : (moons == 2 ? 0.45f : 0.35f);
        if (echo)
        {
            EXPECT_TRUE(within(v("echo"), 0.15f, top)) << seed;
        }
        if (shimmer)
        {
            EXPECT_TRUE(within(v("shimmer"), 0.15f, top)) << seed;
        }
        if (deep)
        {
            EXPECT_TRUE(within(v("deep"), 0.15f, top)) << seed;
        }
        const int echoTime = (int) std::lrint(v("echoTime"));
        EXPECT_NE(echoTime, 0) << seed;
        EXPECT_NE(echoTime, 6) << seed;

        // Compared exactly, against values noted once before the first roll, so even a small drift
        // over 300 rolls would show.
        for (const char* id : untouched)
            EXPECT_EQ(v(id), before[id]) << id << " after seed " << seed;
    }
}

// Holds only while randomise draws all its chance from the Random it is given.
TEST(ProcessorRandomise, TheSameSeedRollsTheSameSound)
{
    auto a = rig::makeProcessor(0.0), b = rig::makeProcessor(0.0);
    juce::Random ra(424242), rb(424242);
    a->randomise(ra);
    b->randomise(rb);
    for (int i = 0; i < a->getParameters().size(); ++i)
        EXPECT_EQ(a->getParameters()[i]->getValue(), b->getParameters()[i]->getValue()) << i;
}

TEST(ProcessorRandomise, MixLockKeepsTheMix)
{
    auto p = rig::makeProcessor(0.0);
    // 0.9 lies outside the 0.25 to 0.55 that a roll gives the mix, so a rolled value cannot pass
    // by luck.
    rig::setPlain(*p, "mix", 0.9f);
    rig::setPlain(*p, "mixLock", 1.0f);
    for (int seed = 1; seed <= 50; ++seed)
    {
        juce::Random random(seed);
        p->randomise(random);
        EXPECT_NEAR(rig::plain(*p, "mix"), 0.9f, 1.0e-6f) << seed;
    }
}

TEST(ProcessorRandomise, OneUndoRestoresTheWholeRoll)
{
    Clocked t;
    t.at(1000.0, "echo", 0.77f);
    t.at(2000.0, "deepTail", 3.0f);
    const auto before = t.values();
    for (int seed : { 7, 8, 9 })
    {
        // Puts the roll outside the window of the last write. Otherwise it could join the deepTail
        // step, and one undo would go back too far.
        t.now += 1000.0;
        juce::Random random(seed);
        t.p->randomise(random);
        EXPECT_NE(t.values(), before);
        t.p->undo();
        expectSameValues(before, t.values(), "after one undo");
    }
}

//==============================================================================
namespace
{
// Bit n is set when switch n is on, so switches 0 and 2 alone give 5.
int pickSwitches(NimbetProcessor& p)
{
    int mask = 0;
    for (int n = 0; n < 12; ++n)
        if (rig::plain(p, Params::pickId(n)) >= 0.5f)
            mask |= 1 << n;
    return mask;
}
} // namespace

TEST(ProcessorNotePicks, WritesOnlyWhatChangesEachInItsOwnGesture)
{
    struct Step
    {
        // A mask with picks sets picksFor to kind + 1, so kind 2 gives 3. A zero or negative mask
        // sets it to 0 and leaves the switches alone.
        int mask, kind;
        int switches, picksFor, gestures;
    };
    // Each row starts from what the row before left. The seventh turns switch 2 off and 11 on and
    // moves picksFor from 0 to 9: three gestures.
    const Step steps[] = {
        { 5, 2, 0b101, 3, 11 },                       // ten switches off, then picksFor
        { 5, 2, 0b101, 3, 0 },                        // the same again writes nothing
        { -1, 0, 0b101, 0, 1 },                       // no picks: switches stay
        { 5, 2, 0b101, 3, 1 },
        { 0, 5, 0b101, 0, 1 },
        { -2, 4, 0b101, 0, 0 },                       // any negative mask means no picks
        { 0b100000000001, 8, 0b100000000001, 9, 3 },  // top of the range
        { 0x7005, 2, 0b101, 3, 3 },                   // bits above 11 are not read
    };

    auto p = rig::makeProcessor(0.0);
    EXPECT_EQ(pickSwitches(*p), 0xFFF);
    for (const auto& s : steps)
    {
        rig::GestureCounter counter(*p);
        p->setNotePicks(s.mask, s.kind);
        EXPECT_EQ(pickSwitches(*p), s.switches) << "mask " << s.mask << " kind " << s.kind;
        EXPECT_EQ(rig::plain(*p, "picksFor"), (float) s.picksFor) << "mask " << s.mask << " kind " << s.kind;
        EXPECT_EQ(counter.begun, s.gestures) << "mask " << s.mask << " kind " << s.kind;
    }
}

TEST(ProcessorNotePicks, ApplyOnlyWhileTheScaleTheyWereMadeForIsSelected)
{
    auto p = rig::makeProcessor(48000.0, 512);
    p->editorOpen = true;
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    // Parameter changes show in the picture only after a block has run, so each reading processes
    // a silent one first. The result is the mask in use, or -1 when every note is allowed.
    auto picksInForce = [&] {
        buffer.clear();
        p->processBlock(buffer, midi);
        const juce::SpinLock::ScopedLockType lock(p->pictureLock);
        return p->picture.picksInForce;
    };

    rig::setPlain(*p, "keyScale", 2.0f);
    p->setNotePicks(5, 2);
    EXPECT_EQ(picksInForce(), 5);
    // Another scale suspends the picks without erasing them: going back to 2 below brings 5 back
    // with no new setNotePicks call.
    rig::setPlain(*p, "keyScale", 1.0f);
    EXPECT_EQ(picksInForce(), -1);
    rig::setPlain(*p, "keyScale", 2.0f);
    EXPECT_EQ(picksInForce(), 5);

    // Mask 5 is switches 0 and 2, so this turns off the last two while the scale still matches.
    rig::setPlain(*p, "pick0", 0.0f);
    rig::setPlain(*p, "pick2", 0.0f);
    EXPECT_EQ(picksInForce(), -1) << "every pick off means every note";

    p->setNotePicks(0b10010001, 2);
    EXPECT_EQ(picksInForce(), 0b10010001);
    p->setNotePicks(-1, 0);
    EXPECT_EQ(picksInForce(), -1);
}
