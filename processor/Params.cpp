// The plug-in's host parameters and the naming functions for notes, keys and chords.
#include "Params.h"

#include "Edition.h"
#include "FiniteParameters.h"
#include "ParamTexts.h"
#include "ScaleNames.h"
#include "SnappedBool.h"

#include <cmath>

namespace Params
{
namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using FloatAttributes = juce::AudioParameterFloatAttributes;

juce::ParameterID idOf(const juce::String& id)
{
    // The 1 is JUCE's version hint for the parameter, the same for all of them.
    return { id, 1 };
}

void addFloat(Layout& layout,
              const juce::String& id,
              const juce::String& name,
              juce::NormalisableRange<float> range,
              float defaultValue,
              const FloatAttributes& attributes)
{
    layout.add(std::make_unique<tulo::FiniteFloat>(idOf(id), name, range, defaultValue, attributes));
}

void addAmount(Layout& layout, const juce::String& id, const juce::String& name, float defaultValue,
               const FloatAttributes& percent)
{
    addFloat(layout, id, name, { 0.0f, 1.0f }, defaultValue, percent);
}

void addSwitch(Layout& layout, const juce::String& id, const juce::String& name, bool defaultState)
{
    layout.add(std::make_unique<tulo::SnappedBool>(idOf(id), name, defaultState));
}

void addChoice(Layout& layout, const juce::String& id, const juce::String& name, const juce::StringArray& choices,
               int defaultIndex)
{
    layout.add(std::make_unique<tulo::FiniteChoice>(idOf(id), name, choices, defaultIndex));
}

// A range whose middle is the given centre. The mapping is worked out in double precision, so the centre and
// the normalised 0.5 map onto each other exactly (in single precision 0.5 would give 0.99999994 for a centre of 1).
juce::NormalisableRange<float> skewedRange(float start, float end, float centre)
{
    // Solves proportion ^ skew = 0.5 for the centre's proportion. For 0.25 to 4 with centre 1 that
    // proportion is 0.75 / 3.75 = 0.2, so the skew is about 0.43. The centre must lie strictly
    // between start and end, or the logarithms give no usable skew.
    const double skew = std::log(0.5) / std::log(((double) centre - start) / ((double) end - start));
    juce::NormalisableRange<float> range(
        start, end,
        [skew](float low, float high, float normalised)
        {
            const double proportion = juce::jlimit(0.0, 1.0, (double) normalised);
            // Raises the proportion to 1 / skew, the inverse of the lambda below. With the range
            // 0.25 to 4 around 1, a normalised 0.25 becomes 0.04 and then the plain value 0.4.
            // Zero is handled apart because its logarithm is not finite.
            const double shaped = proportion > 0.0 ? std::exp(std::log(proportion) / skew) : 0.0;
            return (float) (low + ((double) high - low) * shaped);
        },
        [skew](float low, float high, float plain)
        {
            // Holding the proportion to 0..1 keeps a plain value below the start from giving `pow`
            // a negative base, which would return NaN.
            const double proportion = juce::jlimit(0.0, 1.0, ((double) plain - low) / ((double) high - low));
            return (float) std::pow(proportion, skew);
        });
    // Kept for whatever reads the range's shape rather than calling it (the conversions above decide).
    range.skew = (float) skew;
    return range;
}

juce::String utf8(const char* text)
{
    // A juce::String made straight from a char pointer expects plain ASCII, so texts with sharp or
    // flat signs have to name their encoding.
    return juce::String(juce::CharPointer_UTF8(text));
}
} // namespace

juce::String pickId(int index)
{
    static const char* const ids[12] = { "pick0", "pick1", "pick2", "pick3", "pick4",  "pick5",
                                         "pick6", "pick7", "pick8", "pick9", "pick10", "pick11" };
    return (index >= 0 && index < 12) ? juce::String(ids[index]) : juce::String();
}

// The order of the add calls is the order the host sees. The ids are looked up again as strings in
// `NimbetProcessor::fillParameterCache` and listed in `factoryIgnoredIds`, so renaming one here
// alone leaves its cache pointer null or its preset exclusion without effect.
juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    Layout layout;

    const auto percent = FloatAttributes()
                             .withStringFromValueFunction(percentText)
                             .withValueFromStringFunction(percentFromText);
    const auto time = FloatAttributes().withStringFromValueFunction(timeText).withValueFromStringFunction(timeFromText);

    addAmount(layout, "glitter", "Glitter", 0.6f, percent);
    addAmount(layout, "swirl", "Swirl", 0.4f, percent);
    addAmount(layout, "bloom", "Bloom", 0.6f, percent);
    addAmount(layout, "massive", "Massive", 0.0f, percent);
    addAmount(layout, "mix", "Mix", 0.4f, percent);
    addSwitch(layout, "freeze", "Freeze", false);
    addSwitch(layout, "echoOn", "Echo On", true);
    addAmount(layout, "echo", "Echo", 0.3f, percent);
    addChoice(layout, "echoTime", "Echo Time",
              { "1/16", "1/8", "1/8 dotted", "1/4", "1/4 dotted", "1/2", "1 bar", "Unwind" }, 3);
    addSwitch(layout, "shimmerOn", "Shimmer On", false);
    addAmount(layout, "shimmer", "Shimmer", 0.4f, percent);
    addChoice(layout, "shimmerHeight", "Shimmer Height", { "1 octave", "2 octaves", "Climb" }, 0);
    addSwitch(layout, "deepOn", "Deep On", false);
    addAmount(layout, "deep", "Deep", 0.4f, percent);
    addChoice(layout, "deepTail", "Deep Tail", { "Short", "Long", "Sub", "Rumble", "Two octaves" }, 0);
    addSwitch(layout, "ghostOn", "Ghost On", false);
    addAmount(layout, "ghost", "Ghost", 0.45f, percent);
    addChoice(layout, "ghostSwell", "Ghost Swell", { "Short", "Long", "Dark" }, 1);
    addSwitch(layout, "drumsIn", "Drums In", false);
    addSwitch(layout, "keyAuto", "Key Auto", false);
    addChoice(layout, "keyRoot", "Key", noteNames(), 0);
    juce::StringArray scales;
    // The choice index equals the kind given to `scaleName`, so the kinds must be added in
    // ascending order without gaps.
    for (int kind = 0; kind < 9; ++kind)
        scales.add(Nimbet::scaleName(kind));
    addChoice(layout, "keyScale", "Scale", scales, 0);

    // These thirteen parameters are the whole difference between the editions. In the pedal
    // edition their cache pointers stay null, so code that reads them must test for that.
    if constexpr (! pedalEdition)
    {
        addSwitch(layout, pickId(0), "Bloom Root", true);
        for (int index = 1; index < 12; ++index)
            addSwitch(layout, pickId(index), "Bloom +" + juce::String(index), true);
        layout.add(std::make_unique<tulo::FiniteInt>(idOf("picksFor"), "Note Picks", 0, 9, 0));
    }

    addAmount(layout, "duck", "Duck", 0.0f, percent);
    addFloat(layout, "tone", "Tone", { -1.0f, 1.0f }, 0.0f,
             FloatAttributes().withStringFromValueFunction(toneText).withValueFromStringFunction(toneFromText));
    addFloat(layout, "output", "Output", { -24.0f, 12.0f }, 0.0f, FloatAttributes().withStringFromValueFunction(levelText));
    addSwitch(layout, "mixLock", "Mix Lock", false);
    addSwitch(layout, "chords", "Chords", false);
    addSwitch(layout, "play", "Play", false);
    addAmount(layout, "position", "Sample Position", 0.25f, percent);
    addSwitch(layout, "glide", "Sample Glide", false);
    // With 1 as the centre, the default size sits exactly at the normalised 0.5, and the lower
    // half of the travel covers 0.25 to 1.
    addFloat(layout, "grainSize", "Grain Size", skewedRange(0.25f, 4.0f, 1.0f), 1.0f,
             FloatAttributes().withStringFromValueFunction(sizeText).withValueFromStringFunction(sizeFromText));
    addFloat(layout, "grainShape", "Grain Shape", { 0.0f, 1.0f }, 0.5f,
             FloatAttributes().withStringFromValueFunction(shapeText).withValueFromStringFunction(shapeFromText));
    addAmount(layout, "grainReverse", "Grain Reverse", 0.0f, percent);
    addAmount(layout, "grainColour", "Grain Colour", 0.0f, percent);
    addAmount(layout, "grainDrift", "Grain Drift", 0.0f, percent);
    addFloat(layout, "glideSpeed", "Glide Speed", { -2.0f, 2.0f }, 1.0f,
             FloatAttributes().withStringFromValueFunction(speedText).withValueFromStringFunction(speedFromText));
    // Both note times are in seconds. Half the travel reaches only 0.2 s here and 0.8 s for the
    // release, which leaves fine control over short times.
    addFloat(layout, "noteAttack", "Note Attack", skewedRange(0.001f, 4.0f, 0.2f), 0.015f, time);
    addFloat(layout, "noteRelease", "Note Release", skewedRange(0.02f, 8.0f, 0.8f), 0.5f, time);
    // The order matters to `getTailLengthSeconds`, which takes an index above 1.5, that is
    // "Endless", as the longer tail.
    addChoice(layout, "tail", "Tail", { "Short", "Normal", "Endless" }, 1);
    addSwitch(layout, "bypass", "Bypass", false);

    return layout;
}

const juce::StringArray& noteNames()
{
    // Built once on the first call and then shared by reference. The index is the pitch class,
    // with C as 0, and `createLayout` also uses the list as the choices of "keyRoot", so
    // reordering it would change what a stored key means.
    static const juce::StringArray names { "C",
                                           utf8("C\xe2\x99\xaf"),
                                           "D",
                                           utf8("E\xe2\x99\xad"),
                                           "E",
                                           "F",
                                           utf8("F\xe2\x99\xaf"),
                                           "G",
                                           utf8("A\xe2\x99\xad"),
                                           "A",
                                           utf8("B\xe2\x99\xad"),
                                           "B" };
    return names;
}

juce::String keyTitle(int root, int scale)
{
    if (scale == 0)
        return "ALL NOTES";
    // A root outside 0..11 is held to the nearest end, so 14 is named "B" and does not wrap round
    // to "D".
    return noteNames()[juce::jlimit(0, 11, root)] + " " + Nimbet::scaleName(scale).toUpperCase();
}

// Tries each held pitch class as the root, starting with the lowest note, and takes the first
// whose intervals equal a known shape exactly. An extra or missing note therefore rules a shape
// out.
juce::String chordTitle(int mask, int lowest)
{
    struct Shape
    {
        int mask;
        const char* suffix;
    };
    // Bit k stands for the note k semitones above the root: 0x091 has bits 0, 4 and 7, a major
    // triad. Bit 0 must be set in every entry, because the root tried is itself held. The masks
    // are all different, so their order does not affect the result.
    static constexpr Shape shapes[] = {
        { 0x091, "MAJOR" },   { 0x089, "MINOR" },      { 0x491, "7" },        { 0x891, "MAJOR 7" },
        { 0x489, "MINOR 7" }, { 0x291, "6" },          { 0x289, "MINOR 6" },  { 0x085, "SUS2" },
        { 0x0A1, "SUS4" },    { 0x4A1, "7 SUS4" },     { 0x095, "ADD9" },     { 0x08D, "MINOR ADD9" },
        { 0x495, "9" },       { 0x895, "MAJOR 9" },    { 0x48D, "MINOR 9" },  { 0x049, "DIM" },
        { 0x249, "DIM 7" },   { 0x449, "HALF-DIM" },   { 0x111, "AUG" },      { 0x081, "5" },
        { 0x001, "" },
    };

    // Bits above the twelve pitch classes are dropped, so a mask of 0x1000 counts as nothing held
    // and gives an empty title.
    const int held = mask & 0xFFF;
    if (held == 0)
        return {};

    const bool lowestKnown = lowest >= 0 && lowest <= 11;
    const auto sounds = [held](int pitchClass) { return (held >> pitchClass) & 1; };

    // Turns the mask round so that the root becomes bit 0. C, E and G are 0x091 seen from C, but
    // 0x109 seen from E, which matches no shape.
    const auto shapeFor = [held](int root) -> const Shape* {
        int intervals = 0;
        for (int k = 0; k < 12; ++k)
            if ((held >> ((root + k) % 12)) & 1)
                intervals |= 1 << k;
        for (const auto& shape : shapes)
            if (shape.mask == intervals)
                return &shape;
        return nullptr;
    };

    // Thirteen places, because the lowest note can be entered once in front and again among the
    // twelve. The repeat does no harm: it is reached only after the same root has already failed.
    int candidates[13];
    int candidateCount = 0;
    // Going first settles chords that fit more than one root: C, E, G and A give "A MINOR 7" with
    // A lowest, but "C 6" with C lowest or with the lowest note unknown.
    if (lowestKnown && sounds(lowest))
        candidates[candidateCount++] = lowest;
    for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
        if (sounds(pitchClass))
            candidates[candidateCount++] = pitchClass;

    for (int i = 0; i < candidateCount; ++i)
    {
        const int root = candidates[i];
        if (const auto* shape = shapeFor(root))
        {
            // `auto` makes a copy here, so the appends below do not alter the shared name table.
            auto title = noteNames()[root];
            if (*shape->suffix != 0)
                title << " " << shape->suffix;
            // The lowest note need not be in the mask: 0x091 with lowest 2 gives "C MAJOR / D".
            if (lowestKnown && lowest != root)
                title << " / " << noteNames()[lowest];
            return title;
        }
    }

    // The names run upwards from C, whatever the lowest note is: a mask of 0x007 lists C, C♯ and
    // D.
    juce::StringArray names;
    for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
        if (sounds(pitchClass))
            names.add(noteNames()[pitchClass]);
    return names.joinIntoString("  ");
}
} // namespace Params
