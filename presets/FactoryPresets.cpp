// The plug-in's 75 factory presets in 10 banks, in program order.
#include "FactoryPresets.h"

#include <cmath>

namespace NimbetPresets
{
// Builds the factory preset list as plain data: each entry has a name, a bank and a list of
// parameter ids with their values. make() holds one row per preset, turns the row's numbers into
// id and value pairs through nimbet() and moons(), and joins these with the row's extras, in that
// order. No state is kept between calls, so the caller gets a fresh vector each time. The order of
// the rows is the program order: inserting, removing or moving a row renumbers the presets after
// it.
Values nimbet(float glitter, float swirl, float bloom, float mix)
{
    return { { "glitter", glitter }, { "swirl", swirl }, { "bloom", bloom }, { "mix", mix } };
}

// Appends three groups one after another, each with its switch first. The switch is written even
// for a moon that is off, so the result holds 3 to 9 pairs, two more for each moon that is on.
// moons(0.2f, 6, 0.5f, 1, 0.0f, 0) gives echoOn 1, echo 0.2, echoTime 6, shimmerOn 1, shimmer
// about 0.758, shimmerHeight 1 and deepOn 0.
Values moons(float echo, int echoTime, float shimmer, int shimmerHeight, float deep, int deepTail)
{
    // Strict tests: 0, a negative amount or NaN stores only the switch, off.
    Values values;

    values.push_back({ "echoOn", echo > 0.0f ? 1.0f : 0.0f });
    if (echo > 0.0f)
    {
        values.push_back({ "echo", echo });
        // The index itself, a whole number, not a position from 0 to 1; the cast is there because
        // Values holds floats.
        values.push_back({ "echoTime", (float) echoTime });
    }

    values.push_back({ "shimmerOn", shimmer > 0.0f ? 1.0f : 0.0f });
    if (shimmer > 0.0f)
    {
        // The exponent 0.4 undoes a power of 2.5: level 0.5 is stored as about 0.758, and
        // 0.758^2.5 is 0.5 again. A change to the engine's curve must be matched here, or the
        // shimmer presets change in level.
        values.push_back({ "shimmer", std::pow(shimmer, 0.4f) });
        values.push_back({ "shimmerHeight", (float) shimmerHeight });
    }

    values.push_back({ "deepOn", deep > 0.0f ? 1.0f : 0.0f });
    if (deep > 0.0f)
    {
        // The same idea with a power of 2.2: level 0.6 is stored as about 0.793. The test above
        // also keeps negative numbers away from std::pow, which gives NaN for them with a
        // fractional exponent.
        values.push_back({ "deep", std::pow(deep, 1.0f / 2.2f) });
        values.push_back({ "deepTail", (float) deepTail });
    }

    return values;
}

std::vector<tulo::Preset> make()
{
    std::vector<tulo::Preset> presets;
    // A capacity, not a limit: with more rows the vector simply grows.
    presets.reserve(75);

    // Takes the core values by copy, so they can be extended in place and then moved into the
    // preset.
    const auto add = [&presets](const juce::String& bank, const char* name, Values core, const Values& moonValues,
                                const Values& extra = {}) {
        // Ids are not compared while joining: an extra that repeats an id from the core or the
        // moons would be stored a second time, not replace the first.
        core.insert(core.end(), moonValues.begin(), moonValues.end());
        core.insert(core.end(), extra.begin(), extra.end());
        // The preset takes its name before its bank, the reverse of this lambda's arguments. The
        // core values are moved from here and must not be used after it.
        presets.push_back({ name, bank, std::move(core) });
    };

    // The rows of a bank share one of these constants, so the bank's text is identical in all of
    // them.
    const juce::String atmospheres { "Sound Design: Atmospheres" };
    const juce::String trailers { "Sound Design: Trailers & FX" };
    const juce::String hugeSound { "Sound Design: Huge & Wide" };
    const juce::String vocals { "Music: Vocals" };
    const juce::String acoustic { "Music: Acoustic & Clean Guitar" };
    const juce::String lead { "Music: Lead Guitar" };
    const juce::String piano { "Music: Piano" };
    const juce::String keys { "Music: Keys & Synths" };
    const juce::String drums { "Music: Drums & Percussion" };
    const juce::String hugeMusic { "Music: Huge & Wide" };

    // bank, name, nimbet(glitter, swirl, bloom, mix),
    // moons(echo, echoTime, shimmer, shimmerHeight, deep, deepTail), then extras (massive, drumsIn, tone)
    add(atmospheres, "Frozen Comet", nimbet(0.7f, 0.6f, 0.9f, 0.7f), moons(0.2f, 6, 0.5f, 1, 0.0f, 0));
    add(atmospheres, "Nebula", nimbet(0.5f, 0.85f, 1.0f, 0.68f), moons(0.0f, 0, 0.4f, 0, 0.35f, 1));
    add(atmospheres, "Crystal Cave", nimbet(0.9f, 0.35f, 0.7f, 0.6f), moons(0.35f, 2, 0.0f, 0, 0.0f, 0));
    add(atmospheres, "Deep Space Drift", nimbet(0.3f, 0.7f, 1.0f, 0.8f), moons(0.25f, 6, 0.0f, 0, 0.6f, 3));
    add(atmospheres, "Aurora", nimbet(0.75f, 0.8f, 0.85f, 0.6f), moons(0.0f, 0, 0.45f, 0, 0.0f, 0));
    // Index 0 is a real choice here because the echo amount is above 0, so echoTime 0 is stored.
    // In the row above the same 0 only fills the argument and is dropped.
    add(atmospheres, "Glass Rain", nimbet(1.0f, 0.5f, 0.65f, 0.55f), moons(0.3f, 0, 0.35f, 0, 0.0f, 0));
    add(atmospheres, "Haunted Halo", nimbet(0.4f, 0.6f, 0.9f, 0.5f), moons(0.0f, 0, 0.25f, 0, 0.3f, 1));
    add(atmospheres, "Choir of Moons", nimbet(0.6f, 0.6f, 0.9f, 0.55f), moons(0.3f, 5, 0.35f, 0, 0.25f, 1));

    // Programs 9 to 18.
    add(trailers, "Monolith", nimbet(0.2f, 0.3f, 1.0f, 0.55f), moons(0.2f, 6, 0.0f, 0, 0.6f, 4));
    add(trailers, "Glitter Riser", nimbet(1.0f, 0.8f, 0.6f, 0.7f), moons(0.0f, 0, 0.7f, 1, 0.0f, 0));
    // The extras come last: four core values, then echoOn, shimmerOn, deepOn, deep and deepTail,
    // then drumsIn as the tenth pair.
    add(trailers, "Impact Bloom", nimbet(0.5f, 0.4f, 0.9f, 0.6f), moons(0.0f, 0, 0.0f, 0, 0.6f, 1), { { "drumsIn", 1.0f } });
    add(trailers, "Satellite Signal", nimbet(0.6f, 0.5f, 0.5f, 0.5f), moons(0.62f, 2, 0.0f, 0, 0.0f, 0));
    add(trailers, "Magic Spell", nimbet(0.95f, 0.7f, 0.7f, 0.6f), moons(0.3f, 0, 0.5f, 1, 0.0f, 0));
    add(trailers, "Time Stands Still", nimbet(0.7f, 0.5f, 1.0f, 0.6f), moons(0.0f, 0, 0.3f, 0, 0.0f, 0));
    // Deep level 1 is the fixed point of the curve: it is stored as 1.
    add(trailers, "Sub Drop Glow", nimbet(0.15f, 0.3f, 0.8f, 0.5f), moons(0.0f, 0, 0.0f, 0, 1.0f, 4), { { "drumsIn", 1.0f } });
    add(trailers, "Alien Transmission", nimbet(0.8f, 0.9f, 0.5f, 0.6f), moons(0.6f, 0, 0.4f, 1, 0.3f, 0));
    add(trailers, "Spiral Down", nimbet(0.7f, 0.6f, 0.6f, 0.45f), moons(0.75f, 7, 0.3f, 0, 0.0f, 0));
    add(trailers, "Creature Breath", nimbet(0.3f, 0.7f, 0.7f, 0.55f), moons(0.0f, 0, 0.0f, 0, 0.5f, 3), { { "drumsIn", 1.0f } });

    // Programs 19 to 28. Each row here sets "massive", from 0.7 to 1; outside this bank only the
    // last one, the other huge bank, sets it.
    add(hugeSound, "Colossus", nimbet(0.3f, 0.5f, 1.0f, 0.65f), moons(0.2f, 6, 0.0f, 0, 0.6f, 4), { { "massive", 1.0f }, { "tone", 0.2f } });
    add(hugeSound, "Cathedral of Light", nimbet(0.7f, 0.6f, 1.0f, 0.6f), moons(0.0f, 0, 0.45f, 1, 0.3f, 1), { { "massive", 0.8f } });
    // The longest entry: 4 core values, 9 for three moons that are on, and 3 extras make 16 pairs.
    add(hugeSound, "Supernova", nimbet(0.9f, 0.8f, 0.9f, 0.5f), moons(0.3f, 6, 0.4f, 2, 0.25f, 1), { { "massive", 0.9f }, { "drumsIn", 1.0f }, { "tone", 0.35f } });
    add(hugeSound, "Event Horizon", nimbet(0.25f, 0.7f, 1.0f, 0.75f), moons(0.25f, 5, 0.0f, 0, 0.6f, 3), { { "massive", 1.0f } });
    add(hugeSound, "Titan Impact", nimbet(0.4f, 0.4f, 0.85f, 0.55f), moons(0.0f, 0, 0.0f, 0, 0.7f, 4), { { "massive", 0.85f }, { "drumsIn", 1.0f } });
    add(hugeSound, "Wide Horizon", nimbet(0.6f, 0.7f, 0.9f, 0.6f), moons(0.3f, 4, 0.35f, 0, 0.0f, 0), { { "massive", 0.7f } });
    add(hugeSound, "Galaxy Swell", nimbet(0.8f, 0.85f, 1.0f, 0.7f), moons(0.0f, 0, 0.5f, 2, 0.3f, 1), { { "massive", 0.9f }, { "tone", 0.15f } });
    add(hugeSound, "Stadium of Stars", nimbet(0.95f, 0.6f, 0.8f, 0.6f), moons(0.35f, 0, 0.4f, 1, 0.0f, 0), { { "massive", 0.75f } });
    add(hugeSound, "Leviathan", nimbet(0.2f, 0.6f, 0.9f, 0.6f), moons(0.0f, 0, 0.0f, 0, 0.55f, 3), { { "massive", 0.9f }, { "drumsIn", 1.0f }, { "tone", 0.15f } });
    add(hugeSound, "Endless Canyon", nimbet(0.5f, 0.5f, 0.8f, 0.5f), moons(0.55f, 6, 0.0f, 0, 0.25f, 1), { { "massive", 0.8f } });

    // Programs 29 to 35.
    add(vocals, "Halo Vocal", nimbet(0.45f, 0.35f, 0.55f, 0.3f), moons(0.25f, 4, 0.3f, 0, 0.0f, 0));
    add(vocals, "Ballad Bloom", nimbet(0.4f, 0.3f, 0.75f, 0.44f), moons(0.2f, 5, 0.0f, 0, 0.0f, 0));
    add(vocals, "Choir in the Glass", nimbet(0.5f, 0.55f, 0.85f, 0.55f), moons(0.0f, 0, 0.45f, 0, 0.0f, 0));
    add(vocals, "Airy Doubles", nimbet(0.7f, 0.6f, 0.45f, 0.42f), moons(0.15f, 0, 0.0f, 0, 0.0f, 0));
    add(vocals, "Dream Pop Vocal", nimbet(0.6f, 0.7f, 0.8f, 0.5f), moons(0.35f, 2, 0.28f, 0, 0.0f, 0));
    // The highest echo amount in the list. Echo has no curve, so 0.8 is stored as 0.8.
    add(vocals, "Unravel", nimbet(0.45f, 0.3f, 0.45f, 0.25f), moons(0.8f, 7, 0.0f, 0, 0.0f, 0));
    add(vocals, "Distant Hymn", nimbet(0.3f, 0.4f, 1.0f, 0.65f), moons(0.0f, 0, 0.3f, 0, 0.25f, 1));

    // Programs 36 to 41.
    add(acoustic, "Fingerpicked Glow", nimbet(0.5f, 0.35f, 0.6f, 0.4f), moons(0.2f, 2, 0.0f, 0, 0.0f, 0));
    add(acoustic, "Strum Shimmer", nimbet(0.65f, 0.45f, 0.5f, 0.3f), moons(0.0f, 0, 0.3f, 0, 0.0f, 0));
    add(acoustic, "Open Tuning", nimbet(0.4f, 0.3f, 0.8f, 0.45f), moons(0.0f, 0, 0.0f, 0, 0.2f, 1));
    add(acoustic, "Clean Arpeggio Sparkle", nimbet(0.8f, 0.5f, 0.45f, 0.35f), moons(0.3f, 1, 0.0f, 0, 0.0f, 0));
    // With all three moons off the entry still has 7 pairs: the four core values and three
    // switches at 0.
    add(acoustic, "Campfire Halo", nimbet(0.35f, 0.25f, 0.65f, 0.38f), moons(0.0f, 0, 0.0f, 0, 0.0f, 0));
    add(acoustic, "Nylon Moonlight", nimbet(0.45f, 0.4f, 0.7f, 0.4f), moons(0.25f, 3, 0.2f, 0, 0.0f, 0));

    // Programs 42 to 47.
    add(lead, "Soaring Lead", nimbet(0.55f, 0.4f, 0.6f, 0.35f), moons(0.4f, 4, 0.25f, 0, 0.0f, 0));
    add(lead, "Cathedral Solo", nimbet(0.45f, 0.5f, 0.9f, 0.45f), moons(0.3f, 5, 0.0f, 0, 0.2f, 1));
    add(lead, "Glass Bends", nimbet(0.75f, 0.6f, 0.5f, 0.38f), moons(0.3f, 2, 0.0f, 0, 0.0f, 0));
    add(lead, "Slow Burn", nimbet(0.35f, 0.3f, 0.75f, 0.4f), moons(0.35f, 3, 0.0f, 0, 0.25f, 0));
    add(lead, "Unwinding Solo", nimbet(0.55f, 0.45f, 0.6f, 0.38f), moons(0.55f, 7, 0.0f, 0, 0.2f, 0));
    add(lead, "Starlit Ambient Lead", nimbet(0.65f, 0.7f, 1.0f, 0.6f), moons(0.3f, 5, 0.5f, 1, 0.0f, 0));

    // Programs 48 to 52.
    add(piano, "Felt Piano Halo", nimbet(0.3f, 0.3f, 0.65f, 0.35f), moons(0.0f, 0, 0.0f, 0, 0.0f, 0));
    add(piano, "Sparkling Grand", nimbet(0.7f, 0.4f, 0.6f, 0.36f), moons(0.0f, 0, 0.25f, 0, 0.0f, 0));
    add(piano, "Lullaby", nimbet(0.5f, 0.35f, 0.75f, 0.4f), moons(0.2f, 3, 0.2f, 0, 0.0f, 0));
    add(piano, "Underwater Piano", nimbet(0.15f, 0.55f, 0.8f, 0.5f), moons(0.0f, 0, 0.0f, 0, 0.35f, 1));
    add(piano, "Film Score Piano", nimbet(0.45f, 0.4f, 0.9f, 0.45f), moons(0.2f, 5, 0.0f, 0, 0.25f, 1));

    // Programs 53 to 59.
    add(keys, "Electric Piano Dust", nimbet(0.65f, 0.5f, 0.6f, 0.48f), moons(0.3f, 2, 0.0f, 0, 0.0f, 0));
    add(keys, "Pad Bloom", nimbet(0.45f, 0.6f, 0.95f, 0.6f), moons(0.0f, 0, 0.3f, 0, 0.0f, 0));
    add(keys, "Pluck Constellation", nimbet(0.85f, 0.55f, 0.5f, 0.48f), moons(0.45f, 1, 0.3f, 1, 0.0f, 0));
    add(keys, "Night Drive", nimbet(0.55f, 0.45f, 0.65f, 0.48f), moons(0.4f, 2, 0.0f, 0, 0.3f, 0));
    // Shares its core and deep values with the row above; the two differ only in echo amount and
    // echo time, so an edit to the shared sound belongs in both.
    add(keys, "Night Drive Unwind", nimbet(0.55f, 0.45f, 0.65f, 0.48f), moons(0.6f, 7, 0.0f, 0, 0.3f, 0));
    add(keys, "Organ Sanctuary", nimbet(0.4f, 0.3f, 0.85f, 0.5f), moons(0.0f, 0, 0.0f, 0, 0.2f, 1));
    add(keys, "Arp Galaxy", nimbet(0.75f, 0.7f, 0.6f, 0.5f), moons(0.4f, 0, 0.3f, 0, 0.0f, 0));

    // Programs 60 to 65. The mix stays between 0.08 and 0.1 in the rows without drumsIn, and is
    // 0.32 and 0.26 in the two that set it.
    add(drums, "Dub Snare Echo", nimbet(0.3f, 0.2f, 0.3f, 0.1f), moons(0.55f, 2, 0.0f, 0, 0.0f, 0));
    add(drums, "Unwind Fill", nimbet(0.3f, 0.2f, 0.3f, 0.1f), moons(0.6f, 7, 0.0f, 0, 0.0f, 0));
    add(drums, "Sub Kick Glow", nimbet(0.2f, 0.2f, 0.3f, 0.08f), moons(0.0f, 0, 0.0f, 0, 0.55f, 2));
    add(drums, "Cymbal Sparkle", nimbet(0.5f, 0.3f, 0.3f, 0.1f), moons(0.0f, 0, 0.55f, 0, 0.0f, 0));
    add(drums, "Tuned Ring", nimbet(0.4f, 0.2f, 0.15f, 0.32f), moons(0.0f, 0, 0.0f, 0, 0.0f, 0), { { "drumsIn", 1.0f } });
    add(drums, "Cavern Kit", nimbet(0.2f, 0.3f, 0.45f, 0.26f), moons(0.2f, 5, 0.0f, 0, 0.3f, 1), { { "drumsIn", 1.0f } });

    // Programs 66 to 75, each with "massive" from 0.6 to 1.
    add(hugeMusic, "Anthem Vocal", nimbet(0.5f, 0.45f, 0.75f, 0.42f), moons(0.3f, 4, 0.3f, 0, 0.0f, 0), { { "massive", 0.6f } });
    add(hugeMusic, "Wall of Voices", nimbet(0.55f, 0.65f, 0.95f, 0.55f), moons(0.0f, 0, 0.4f, 0, 0.2f, 1), { { "massive", 0.9f } });
    add(hugeMusic, "Arena Lead", nimbet(0.55f, 0.45f, 0.7f, 0.4f), moons(0.45f, 4, 0.25f, 0, 0.0f, 0), { { "massive", 0.7f } });
    add(hugeMusic, "Post-Rock Swell", nimbet(0.6f, 0.6f, 1.0f, 0.55f), moons(0.35f, 5, 0.4f, 2, 0.25f, 1), { { "massive", 0.9f } });
    add(hugeMusic, "Big Sky Guitar", nimbet(0.55f, 0.5f, 0.8f, 0.42f), moons(0.3f, 2, 0.15f, 0, 0.0f, 0), { { "massive", 0.75f } });
    add(hugeMusic, "Cinematic Grand", nimbet(0.55f, 0.45f, 0.95f, 0.48f), moons(0.2f, 5, 0.0f, 0, 0.18f, 1), { { "massive", 0.8f }, { "tone", 0.45f } });
    // Deep level 0.28 is stored as about 0.561, so the stored number looks much larger than the
    // one written here.
    add(hugeMusic, "Hymn of the Deep", nimbet(0.5f, 0.4f, 1.0f, 0.55f), moons(0.0f, 0, 0.0f, 0, 0.28f, 4), { { "massive", 0.85f }, { "tone", 0.45f } });
    add(hugeMusic, "Widescreen Keys", nimbet(0.6f, 0.55f, 0.8f, 0.5f), moons(0.35f, 2, 0.3f, 0, 0.0f, 0), { { "massive", 0.7f } });
    add(hugeMusic, "Mountain Pad", nimbet(0.45f, 0.7f, 1.0f, 0.65f), moons(0.0f, 0, 0.35f, 0, 0.35f, 1), { { "massive", 1.0f } });
    add(hugeMusic, "Huge Drums", nimbet(0.3f, 0.2f, 0.4f, 0.12f), moons(0.45f, 2, 0.2f, 0, 0.45f, 2), { { "massive", 0.8f }, { "tone", 0.2f } });

    return presets;
}
} // namespace NimbetPresets
