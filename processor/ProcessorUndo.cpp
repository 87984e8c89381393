// Undo snapshots, randomise and note picks: the processor's own writes to its parameters.
#include "PluginProcessor.h"

#include "ParameterGesture.h"
#include "Params.h"

#include <cmath>

namespace
{
// Gestures that begin within this many milliseconds of the previous one share one undo step.
constexpr double undoWindowMs = 200.0;
constexpr float undoCompareTolerance = 1.0e-5f;
// Finer than the compare tolerance: a difference too small to make a snapshot worth undoing is
// still written back once another parameter makes that snapshot count.
constexpr float writeTolerance = 1.0e-6f;
} // namespace

void NimbetProcessor::writeNormalised (juce::AudioProcessorParameter& parameter, float normalised)
{
    tulo::setAsGesture (parameter, juce::jlimit (0.0f, 1.0f, normalised));
}

// Parameters are matched by address against the cached pointers. These four neither open an undo
// step, count as a difference, nor get restored.
bool NimbetProcessor::isExcludedFromUndo (const juce::AudioProcessorParameter* parameter) const
{
    return parameter != nullptr
           && (parameter == cache.bypass || parameter == cache.freeze || parameter == cache.mixLock
               || parameter == cache.ghostOn);
}

// Values are stored by position in getParameters(), so differsFromSnapshot and undo rely on that
// order staying the same.
NimbetProcessor::Snapshot NimbetProcessor::snapshotNow() const
{
    Snapshot s;
    const auto& all = getParameters();
    s.values.reserve ((size_t) all.size());
    for (auto* p : all)
        s.values.push_back (p->getValue());
    s.preset = presets.getCurrent();
    s.userPreset = parameters.state.getProperty ("userPreset").toString();
    return s;
}

// Compares parameter values only: snapshots that differ just in preset, user preset name or an
// excluded parameter count as equal.
bool NimbetProcessor::differsFromSnapshot (const Snapshot& stored, const Snapshot& now) const
{
    const auto& all = getParameters();
    const size_t n = std::min (stored.values.size(), now.values.size());
    for (size_t i = 0; i < n; ++i)
    {
        if (i < (size_t) all.size() && isExcludedFromUndo (all[(int) i]))
            continue;
        if (std::abs (stored.values[i] - now.values[i]) > undoCompareTolerance)
            return true;
    }
    return false;
}

void NimbetProcessor::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex)
{
    // undo() raises restoring around its own writes, so the gestures they start add no snapshots.
    if (restoring.load() || ! onMessageThread())
        return;

    const auto& all = getParameters();
    // Returning here also leaves lastGestureTime alone, so an excluded parameter cannot stretch
    // the window.
    if (juce::isPositiveAndBelow (parameterIndex, all.size()) && isExcludedFromUndo (all[parameterIndex]))
        return;

    const double now = clock();
    // The window slides, because lastGestureTime moves on even when nothing is stored. Gestures at
    // 0, 150 and 300 ms make one snapshot, although the last is 300 ms after the first. An empty
    // list stores one whatever the time.
    if (now - lastGestureTime > undoWindowMs || snapshots.empty())
    {
        snapshots.push_back (snapshotNow());
        if ((int) snapshots.size() > maxSnapshots)
            snapshots.erase (snapshots.begin());
    }
    lastGestureTime = now;
}

// Looks through the whole list, not just the newest entry, because undo() discards entries equal
// to the present state until it finds one that differs.
bool NimbetProcessor::canUndo() const
{
    if (snapshots.empty())
        return false;
    const auto now = snapshotNow();
    for (const auto& stored : snapshots)
        if (differsFromSnapshot (stored, now))
            return true;
    return false;
}

void NimbetProcessor::undo()
{
    // Must come before the snapshot below, so that the comparisons see the parameters as this call
    // leaves them.
    applyPendingState();
    // Taken once for the whole loop: nothing is written until a differing entry is found, and the
    // loop ends right after that.
    const auto now = snapshotNow();
    const auto& all = getParameters();

    while (! snapshots.empty())
    {
        const Snapshot stored = std::move (snapshots.back());
        snapshots.pop_back();

        if (! differsFromSnapshot (stored, now))
            continue;

        // The earlier flag value is kept and put back, so an undo inside another restore does not
        // end that one's protection.
        const bool wasRestoring = restoring.exchange (true);

        for (size_t j = 0; j < stored.values.size() && j < (size_t) all.size(); ++j)
        {
            auto* parameter = all[(int) j];
            if (isExcludedFromUndo (parameter))
                continue;
            if (std::abs (parameter->getValue() - stored.values[j]) > writeTolerance)
                writeNormalised (*parameter, stored.values[j]);
        }

        presets.remember (juce::jlimit (0, (int) presets.presets.size(), stored.preset));
        setStateProperty ("userPreset", stored.userPreset);
        restoring.store (wasRestoring);
        break;
    }
}

//==============================================================================
void NimbetProcessor::randomise (juce::Random& random)
{
    auto write = [this] (const char* id, float normalised)
    {
        if (auto* p = parameters.getParameter (id))
            writeNormalised (*p, normalised);
    };
    // Takes a choice index; convertTo0to1 turns it into the 0..1 value the parameter stores.
    auto writeChoice = [this] (const char* id, int index)
    {
        if (auto* p = parameters.getParameter (id))
            writeNormalised (*p, p->convertTo0to1 ((float) index));
    };

    write ("glitter", 0.2f + 0.7f * random.nextFloat());
    write ("swirl", 0.15f + 0.65f * random.nextFloat());
    write ("bloom", 0.3f + 0.65f * random.nextFloat());

    // A 45% chance of exactly zero, otherwise 0.15 up to 0.8.
    if (random.nextFloat() < 0.45f)
        write ("massive", 0.0f);
    else
        write ("massive", 0.15f + 0.65f * random.nextFloat());

    write ("tone", 0.3f + 0.4f * random.nextFloat());

    if (random.nextFloat() < 0.5f)
        write ("duck", 0.0f);
    else
        write ("duck", 0.1f + 0.4f * random.nextFloat());

    if (! isOn (cache.mixLock))
        write ("mix", 0.25f + 0.3f * random.nextFloat());

    // All three switches are drawn before any is written, since the chance of the third and the
    // level ceiling depend on the others.
    const bool echoOn = random.nextFloat() < 0.6f;
    const bool shimmerOn = random.nextFloat() < 0.45f;
    const float deepLimit = (echoOn && shimmerOn) ? 0.15f : 0.35f;
    const bool deepOn = random.nextFloat() < deepLimit;

    const int moons = (int) echoOn + (int) shimmerOn + (int) deepOn;
    // The more of the three are on, the lower each one's ceiling. With two on, top is 0.45, so a
    // level is 0.15 + 0.3 * random, between 0.15 and 0.45.
    const float top = moons <= 1 ? 0.55f : (moons == 2 ? 0.45f : 0.35f);

    write ("echoOn", echoOn ? 1.0f : 0.0f);
    write ("shimmerOn", shimmerOn ? 1.0f : 0.0f);
    write ("deepOn", deepOn ? 1.0f : 0.0f);

    // When a switch is off, its level and choice keep their previous values.
    if (echoOn)
    {
        // Repeated entries weight the draw: 2 and 3 each come up twice in eight, the others once.
        static constexpr int times[] = { 1, 2, 2, 3, 3, 4, 5, 7 };
        write ("echo", 0.15f + (top - 0.15f) * random.nextFloat());
        writeChoice ("echoTime", times[random.nextInt (8)]);
    }
    if (shimmerOn)
    {
        write ("shimmer", 0.15f + (top - 0.15f) * random.nextFloat());
        writeChoice ("shimmerHeight", random.nextInt (3));
    }
    if (deepOn)
    {
        write ("deep", 0.15f + (top - 0.15f) * random.nextFloat());
        writeChoice ("deepTail", random.nextInt (5));
    }
}

//==============================================================================
void NimbetProcessor::setNotePicks (int mask, int scaleKind)
{
    if (cache.picksFor == nullptr)
        return;

    auto writePlain = [this] (const juce::String& id, float plain)
    {
        auto* parameter = parameters.getParameter (id);
        if (parameter == nullptr)
            return;
        const float target = parameter->convertTo0to1 (plain);
        // A value already in place is not written, so it starts no gesture and no undo step.
        if (std::abs (parameter->getValue() - target) >= writeTolerance)
            writeNormalised (*parameter, target);
    };

    // Bit n of the mask sets pick n: mask 145 (1 + 16 + 128) turns on 0, 4 and 7 and turns the
    // other nine off. A mask of zero or less leaves all twelve as they are.
    if (mask > 0)
        for (int n = 0; n < 12; ++n)
            writePlain (Params::pickId (n), (mask >> n) & 1 ? 1.0f : 0.0f);

    // Stored as kind plus one, so that 0 can mean no picks and kind 0 is still told apart as 1.
    writePlain ("picksFor", mask > 0 ? (float) (scaleKind + 1) : 0.0f);
}
