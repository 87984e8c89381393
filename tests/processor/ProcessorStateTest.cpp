// The saved state: its exact bytes, round trips, what a restore refuses, and a fuzzed reader.

#include "ProcessorTestRig.h"

#include <functional>
#include <iterator>
#include <thread>

namespace
{
using rig::Bytes;

// The tree text of a processor with a few settings of its own.
std::string treeWith(float glitter, bool playAndFreeze, bool ghost = false)
{
    // A rate of 0 makes the rig skip prepareToPlay, as reading the tree needs no running audio.
    auto p = rig::makeProcessor(0.0);
    rig::setPlain(*p, "glitter", glitter);
    rig::setPlain(*p, "play", playAndFreeze ? 1.0f : 0.0f);
    rig::setPlain(*p, "freeze", playAndFreeze ? 1.0f : 0.0f);
    rig::setPlain(*p, "ghostOn", ghost ? 1.0f : 0.0f);
    return rig::treeText(*p);
}

// Replaces every occurrence. The search resumes behind the inserted text, so a replacement that
// itself contains the search text, as "<NIMBET " becoming "<NIMBET junk=\"1\" " does, is not
// matched again and the loop ends. The search text must not be empty.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Replaces the value attribute of one PARAM in a tree text.
std::string withValueText(const std::string& tree, const std::string& id, const std::string& value)
{
    // The id must be present and its value attribute must come after it, since the next search
    // runs forward from the id. The new text goes in unescaped, so it must hold no quote.
    const auto at = tree.find("id=\"" + id + "\"");
    // The 7 steps over value=" so that only the text between the quotes is exchanged.
    const auto v = tree.find("value=\"", at) + 7;
    const auto end = tree.find('"', v);
    return tree.substr(0, v) + value + tree.substr(end);
}

// The start every hand-built blob shares: magic, version 1 and tree. The tree's terminating zero
// is the last byte, so a sound section can be appended directly behind it.
Bytes header(const std::string& tree, const std::string& magic = "NIMBET-STATE")
{
    Bytes b;
    b.str(magic).i32(1).str(tree);
    return b;
}

// Repeatable 16-bit values between -32767 and 32767; ramp(3) gives 32767, -24848, -16929. The
// product i * 7919 fits an int for counts up to about 271,000, and the longest used here is
// 160,017.
std::vector<std::int16_t> ramp(int count)
{
    std::vector<std::int16_t> v((size_t) count);
    for (int i = 0; i < count; ++i)
        v[(size_t) i] = (std::int16_t) ((i * 7919) % 65535 - 32767);
    // One value at full scale makes the peak written in the section the true peak of the sound. A
    // save that scales by the peak then gets the same integers back.
    if (count > 0)
        v[0] = 32767;
    return v;
}

// Appends a FROZEN section: 7 bytes of tag, then rate, whole-number note, count and peak at 4
// bytes each, 23 in all before the values. The declared count and the number of values really
// written are separate arguments, so a section can lie about its length.
Bytes& frozen(Bytes& b, float rate, std::int32_t note, std::int32_t count, float peak, int valuesPresent)
{
    b.str("FROZEN").f32(rate).i32(note).i32(count).f32(peak);
    for (auto v : ramp(valuesPresent))
        b.i16(v);
    return b;
}

// Appends a SAMPLE section. Unlike FROZEN it carries a name behind the tag, and its root is a
// float, so it can lie between two notes. Here too the declared count need not match the values
// written.
Bytes& sample(Bytes& b, const std::string& name, float rate, float root, std::int32_t count, float peak,
              int valuesPresent)
{
    b.str("SAMPLE").str(name).f32(rate).f32(root).i32(count).f32(peak);
    for (auto v : ramp(valuesPresent))
        b.i16(v);
    return b;
}

// Checks both forms of each parameter, the normalised value a host sees and the plain value behind
// it, because a bad restore could spoil one and not the other.
bool allParametersFinite(NimbetProcessor& p)
{
    for (auto* parameter : p.getParameters())
    {
        const float v = parameter->getValue();
        // The finite test is needed beside the range tests, since both comparisons are false for a
        // NaN.
        if (! std::isfinite(v) || v < 0.0f || v > 1.0f)
            return false;
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            if (! std::isfinite(p.parameters.getRawParameterValue(ranged->paramID)->load()))
                return false;
    }
    return true;
}
} // namespace

TEST(ProcessorState, BlobLayoutIsMagicVersionTreeAndSixteenBitSoundScaledByItsPeak)
{
    auto p = rig::makeProcessor(0.0);
    rig::setPlain(*p, "output", -6.0f);
    const std::vector<float> sound { 0.5f, 0.25f, -0.25f, 0.1f, -0.5f, 0.0f, 0.3f, -0.3f, 0.05f, 0.2f };
    // The sound goes straight into the store, with the name given separately, so the test can fix
    // the root at 57.25; useSample takes no root.
    p->engine.sampleStore.loadSample(sound.data(), (int) sound.size(), 44100.0f, 57.25f);
    p->describeSample(sound, 44100.0f, 57.25f, "ab");

    const auto blob = rig::saved(*p);

    Bytes head;
    head.str("NIMBET-STATE").i32(1);
    // The size must be checked first, as std::equal would otherwise read past the end of a short
    // blob.
    ASSERT_GT(blob.size(), head.data.size());
    EXPECT_TRUE(std::equal(head.data.begin(), head.data.end(), blob.begin()));

    // Asking for zero values writes only the section's header, which still declares 10. The
    // expected values are then added by hand instead of coming from ramp.
    Bytes section;
    sample(section, "ab", 44100.0f, 57.25f, 10, 0.5f, 0);
    // x / 0.5 × 32767 rounded half to even: 0.25 gives 16383.5, which becomes 16384.
    for (std::int16_t v : { 32767, 16384, -16384, 6553, -32767, 0, 19660, -19660, 3277, 13107 })
        section.i16(v);
    // Tag with its zero 7, name with its zero 3, four 4-byte numbers 16, ten 16-bit values 20: 46
    // bytes.
    ASSERT_EQ(section.data.size(), 7u + 3u + 16u + 20u);
    ASSERT_GT(blob.size(), section.data.size());
    // Comparing from the back pins the section to the end of the blob without having to know how
    // long the tree is.
    EXPECT_TRUE(std::equal(section.data.rbegin(), section.data.rend(), blob.rbegin())) << "the SAMPLE section ends the blob";

    const auto parsed = rig::parse(blob);
    EXPECT_TRUE(parsed.complete);
    EXPECT_FALSE(parsed.frozen.has_value()) << "no FROZEN section while play and freeze are off";
    // Searching backwards from position 0 can only match at the very start, so this is a "begins
    // with" test.
    EXPECT_EQ(parsed.tree.rfind("<?xml", 0), 0u);
    EXPECT_NE(parsed.tree.find("\r\n"), std::string::npos);
    auto xml = juce::parseXML(juce::String::fromUTF8(parsed.tree.c_str()));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "NIMBET");
    int params = 0;
    for (auto* child : xml->getChildWithTagNameIterator("PARAM"))
    {
        ++params;
        if (child->getStringAttribute("id") == "output")
        {
            EXPECT_EQ(child->getDoubleAttribute("value"), -6.0) << "plain values, not normalised";
        }
    }
    // One PARAM for each parameter, so this number must change whenever a parameter is added or
    // removed.
    EXPECT_EQ(params, 53);

    // Read back: 16384 / 32767 × 0.5.
    auto q = rig::makeProcessor(0.0);
    rig::restore(*q, blob);
    // The store's vector is shared with other threads, so it is read under its own lock, held
    // until the test ends.
    const std::lock_guard<std::mutex> lock(q->engine.sampleStore.sampleLock);
    ASSERT_EQ(q->engine.sampleStore.userSample.size(), 10u);
    // The result is about 0.250008 and not 0.25: the rounding to 16 bits is part of what a round
    // trip returns.
    EXPECT_FLOAT_EQ(q->engine.sampleStore.userSample[1], 16384.0f / 32767.0f * 0.5f);
    EXPECT_FLOAT_EQ(q->engine.sampleStore.userSample[4], -0.5f);
}

TEST(ProcessorState, FrozenSoundIsSavedOnlyWhilePlayAndFreezeAreOn)
{
    // Play and freeze are both on in the tree, as otherwise the save below would leave out the
    // frozen sound.
    Bytes b = header(treeWith(0.3f, true));
    frozen(b, 44100.0f, 62, 5, 0.8f, 5);
    auto p = rig::makeProcessor(48000.0, 512);
    rig::restore(*p, b.data);

    auto parsed = rig::parse(rig::saved(*p));
    ASSERT_TRUE(parsed.frozen.has_value());
    // The processor runs at 48000 Hz, yet the section must come back with the 44100 Hz it was
    // restored with.
    EXPECT_EQ(parsed.frozen->rate, 44100.0f);
    EXPECT_EQ(parsed.frozen->rootOrNote, 62.0f);
    EXPECT_EQ(parsed.frozen->count, 5);
    EXPECT_FLOAT_EQ(parsed.frozen->peak, 0.8f);
    // Exact equality holds because ramp starts at full scale: the restored peak is 0.8 again, and
    // dividing by it gives the same integers.
    EXPECT_EQ(parsed.frozen->values, ramp(5));
    // 23 bytes of header and five values of two bytes each.
    EXPECT_EQ(parsed.frozen->sectionBytes, 23u + 10u);

    // Each switch is turned off while the other is on, which shows that either one alone is enough
    // to drop the section.
    rig::setPlain(*p, "play", 0.0f);
    EXPECT_FALSE(rig::parse(rig::saved(*p)).frozen.has_value());
    rig::setPlain(*p, "play", 1.0f);
    rig::setPlain(*p, "freeze", 0.0f);
    EXPECT_FALSE(rig::parse(rig::saved(*p)).frozen.has_value());
}

TEST(ProcessorState, ASecondProcessorRestoresEverythingAndSavesTheSameBytes)
{
    auto a = rig::makeProcessor(48000.0, 512);
    rig::setPlain(*a, "glitter", 0.25f);
    rig::setPlain(*a, "keyScale", 3.0f);
    rig::setPlain(*a, "output", -7.5f);
    rig::setPlain(*a, "pick5", 0.0f);
    rig::setPlain(*a, "ghostOn", 1.0f);
    // These two are properties of the tree itself and not parameters, so the parameter loop below
    // would not notice their loss.
    a->parameters.state.setProperty("pedalView", true, nullptr);
    a->parameters.state.setProperty("userPreset", "Mine", nullptr);
    // Half a second of a sine at 48 kHz; 0.05 radians per sample is about 382 Hz.
    std::vector<float> tone(24000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.4f * std::sin(0.05f * (float) i);
    // An empty string means the sound was accepted. The name holds a character of three UTF-8
    // bytes, so a save that mishandled multi-byte text would fail the name comparison.
    ASSERT_EQ(a->useSample(tone, 48000.0f, juce::CharPointer_UTF8("F\xe2\x99\xaf tone.wav")), "");
    const auto blob = rig::saved(*a);

    auto b = rig::makeProcessor(48000.0, 512);
    rig::restore(*b, blob);
    for (int i = 0; i < a->getParameters().size(); ++i)
        EXPECT_EQ(b->getParameters()[i]->getValue(), a->getParameters()[i]->getValue()) << i;
    EXPECT_TRUE(b->isPedalView());
    EXPECT_EQ(b->parameters.state.getProperty("userPreset").toString(), "Mine");
    // One second at 48 kHz, expected with ghostOn restored as 1. The latency has to follow the
    // restored state and not just the parameter values.
    EXPECT_EQ(b->getLatencySamples(), 48000);
    const auto view = b->getSampleView();
    EXPECT_EQ(view.name, a->getSampleView().name);
    EXPECT_EQ(view.peaks.size(), 600u);
    EXPECT_NEAR(view.root, a->getSampleView().root, 1.0e-4f);
    // Saving again from the restored copy must reproduce every byte, so neither rounding to 16
    // bits nor the peak may drift from one session to the next.
    EXPECT_EQ(rig::saved(*b), blob);

    // Restoring the same blob again gives the same sound and a new description.
    const int generation = view.generation;
    rig::restore(*b, blob);
    EXPECT_EQ(b->getSampleView().generation, generation + 1);
    EXPECT_EQ(rig::saved(*b), blob);
}

TEST(ProcessorState, ARestoreFromAHostThreadTakesEffectOnTheMessageThread)
{
    auto p = rig::makeProcessor(48000.0, 512);
    // Drains what building and preparing the processor left pending, so the later pump deals with
    // the restore alone.
    rig::pumpMessages();
    const auto blob = header(treeWith(0.1f, false, true)).data;

    std::thread host([&] { rig::restore(*p, blob); });
    // This thread is the message thread and is blocked here, so a restore that waited for the
    // message loop would never return.
    host.join();
    rig::pumpMessages();
    EXPECT_NEAR(rig::plain(*p, "glitter"), 0.1f, 1.0e-6f);
    EXPECT_EQ(p->getLatencySamples(), 48000);
}

TEST(ProcessorState, RestoresRefuseWhatCannotBeUsedAndKeepTheRest)
{
    // What became of the sample loaded before the restore: still there, gone with nothing in its
    // place, or replaced by the one in the blob.
    enum class After { kept, cleared, loaded };
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> blob;
        // Only the listed parameters are compared by value. With an empty list the case still goes
        // through the check that all parameters are finite.
        std::vector<std::pair<const char*, float>> params;
        After sampleAfter;
        int sampleCount = -1; // for loaded
        int frozenCount = -1; // -1: no FROZEN section saved afterwards
    };

    const auto tree = treeWith(0.1f, false);
    // A frozen sound is saved only with play and freeze on, so the frozen cases need this tree;
    // with the other one, a missing section would prove nothing.
    const auto frozenTree = treeWith(0.1f, true);
    // 20 s at 8000 Hz plus 16 is 160,016 values, the most a sample section may declare at that
    // rate. The frozen limit works the same way with 3 s at 44100 Hz: 132,316.
    const int limit8k = (int) (20.0 * 8000.0) + 16;
    const int frozenLimit = (int) (3.0 * 44100.0) + 16;
    const float nan = std::nanf(""), inf = INFINITY;

    // Takes the start of the blob by value, lets the callback append to that copy and returns the
    // plain bytes.
    auto with = [](Bytes b, const std::function<void(Bytes&)>& more) {
        more(b);
        return b.data;
    };
    auto goodSample = [](Bytes& b) { sample(b, "s", 48000.0f, 60.0f, 100, 0.5f, 100); };
    auto badSample = [](float rate, float root, std::int32_t count, float peak, int present) {
        // Captured by value, because the returned lambda runs after badSample's own arguments are
        // gone.
        return [=](Bytes& b) { sample(b, "s", rate, root, count, peak, present); };
    };

    // Each round starts with glitter at 0.9 and the trees say 0.1, so 0.9 afterwards means the
    // tree was refused. Tree and sounds are judged separately: a foreign root tag leaves the
    // parameters alone while the sample behind it still loads. Only a wrong magic keeps the old
    // sample; any blob with the right magic and no usable sample clears it.
    const std::vector<Case> cases = {
        { "wrong magic changes nothing", with(header(tree, "NIMBET-STATX"), goodSample), { { "glitter", 0.9f } },
          After::kept },
        { "magic alone clears the sample", Bytes().str("NIMBET-STATE").data, { { "glitter", 0.9f } }, After::cleared },
        { "magic and half a version", with(Bytes().str("NIMBET-STATE"), [](Bytes& b) { b.data.push_back(1); }),
          { { "glitter", 0.9f } }, After::cleared },
        { "tree alone", header(tree).data, { { "glitter", 0.1f } }, After::cleared },
        { "tree and sample", with(header(tree), goodSample), { { "glitter", 0.1f } }, After::loaded, 100 },
        { "root tag in other case", header(replaced(tree, "NIMBET", "nimbet")).data, { { "glitter", 0.1f } },
          After::cleared },
        { "foreign root tag", with(header(replaced(tree, "NIMBET", "OTHER")), goodSample), { { "glitter", 0.9f } },
          After::loaded, 100 },
        { "tree that is not XML", with(header("glitter=0.1"), goodSample), { { "glitter", 0.9f } }, After::loaded,
          100 },
        { "blob cut off inside the tree after bytes that are not UTF-8",
          with(Bytes().str("NIMBET-STATE").i32(1),
               [&](Bytes& b) {
                   // The id attribute is 12 characters long, so the cut falls 8 characters behind
                   // it, inside the PARAM element.
                   const auto cut = tree.substr(0, tree.find("id=\"glitter\"") + 20);
                   // Inserted raw and not with str, which would add the terminating zero; the tree
                   // must run to the end of the blob unfinished.
                   b.data.insert(b.data.end(), cut.begin(), cut.end());
                   b.raw({ 0xff, 0xff });
               }),
          { { "glitter", 0.9f } }, After::cleared },
        { "nan and inf values take defaults",
          header(withValueText(withValueText(withValueText(withValueText(tree, "glitter", "nan"), "mix", "inf"),
                                             "swirl", "-inf"),
                               "output", "1e999"))
              .data,
          { { "glitter", 0.6f }, { "mix", 0.4f }, { "swirl", 0.4f }, { "output", 0.0f }, { "bloom", 0.6f } },
          After::cleared },
        { "frozen at 7999 Hz is refused but the sample behind it is found",
          with(header(frozenTree),
               [&](Bytes& b) {
                   // Just below the 8000 Hz that the sample cases show to be accepted. The section
                   // is otherwise whole, so the reader must step over its 200 bytes of values to
                   // reach the SAMPLE tag.
                   frozen(b, 7999.0f, 60, 100, 0.5f, 100);
                   sample(b, "s", 48000.0f, 60.0f, 100, 0.5f, 100);
               }),
          { { "glitter", 0.1f } }, After::loaded, 100 },
        { "frozen one sample too long is refused but the sample behind it is found",
          with(header(frozenTree),
               [&](Bytes& b) {
                   // All 132,317 values are really present, so the refusal comes from the length
                   // and not from missing bytes.
                   frozen(b, 44100.0f, 60, frozenLimit + 1, 0.5f, frozenLimit + 1);
                   sample(b, "s", 48000.0f, 60.0f, 100, 0.5f, 100);
               }),
          {}, After::loaded, 100 },
        { "frozen at its longest is taken",
          with(header(frozenTree), [&](Bytes& b) { frozen(b, 44100.0f, 60, frozenLimit, 0.5f, frozenLimit); }), {},
          After::cleared, -1, frozenLimit },
        { "frozen with a non-finite rate",
          with(header(frozenTree), [&](Bytes& b) { frozen(b, nan, 60, 100, 0.5f, 100); }), {}, After::cleared },
        { "frozen with a non-finite peak",
          with(header(frozenTree), [&](Bytes& b) { frozen(b, 44100.0f, 60, 100, inf, 100); }), {}, After::cleared },
        { "sample at its longest is taken and held to 20 s",
          with(header(tree), badSample(8000.0f, 60.0f, limit8k, 0.5f, limit8k)), {}, After::loaded, 160000 },
        { "sample one longer is refused", with(header(tree), badSample(8000.0f, 60.0f, limit8k + 1, 0.5f, limit8k + 1)),
          {}, After::cleared },
        { "sample at 7999 Hz", with(header(tree), badSample(7999.0f, 60.0f, 100, 0.5f, 100)), {}, After::cleared },
        { "sample rate nan", with(header(tree), badSample(nan, 60.0f, 100, 0.5f, 100)), {}, After::cleared },
        { "sample rate inf", with(header(tree), badSample(inf, 60.0f, 100, 0.5f, 100)), {}, After::cleared },
        { "sample peak nan", with(header(tree), badSample(48000.0f, 60.0f, 100, nan, 100)), {}, After::cleared },
        { "sample peak inf", with(header(tree), badSample(48000.0f, 60.0f, 100, inf, 100)), {}, After::cleared },
        { "sample root nan", with(header(tree), badSample(48000.0f, nan, 100, 0.5f, 100)), {}, After::cleared },
        { "sample root inf", with(header(tree), badSample(48000.0f, -inf, 100, 0.5f, 100)), {}, After::cleared },
        { "sample without a root", with(header(tree), badSample(48000.0f, -1.0f, 100, 0.5f, 100)), {},
          After::loaded, 100 },
        { "sample short of bytes", with(header(tree), badSample(48000.0f, 60.0f, 100, 0.5f, 99)), {},
          After::cleared },
        { "sample count zero", with(header(tree), badSample(48000.0f, 60.0f, 0, 0.5f, 0)), {}, After::cleared },
        { "sample count negative", with(header(tree), badSample(48000.0f, 60.0f, -5, 0.5f, 10)), {},
          After::cleared },
        { "another tag", with(header(tree), [](Bytes& b) { b.str("JUNK").i32(5); }), {}, After::cleared },
    };

    for (const auto& c : cases)
    {
        // A new processor for each case, so no case can pass on what an earlier one left behind.
        auto p = rig::makeProcessor(48000.0, 512);
        rig::setPlain(*p, "glitter", 0.9f);
        // A fifth of a second of sound under a name no blob uses, so "kept" and "loaded" can be
        // told apart.
        ASSERT_EQ(p->useSample(std::vector<float>(9600, 0.25f), 48000.0f, "before"), "");
        // The old sample is recorded in its saved form, which lets the kept case compare 16-bit
        // values exactly.
        const auto sampleBefore = rig::parse(rig::saved(*p)).sample;
        ASSERT_TRUE(sampleBefore.has_value());

        rig::restore(*p, c.blob);

        for (const auto& [id, value] : c.params)
            EXPECT_NEAR(rig::plain(*p, id), value, 1.0e-6f) << c.name << ": " << id;
        EXPECT_TRUE(allParametersFinite(*p)) << c.name;

        const auto after = rig::parse(rig::saved(*p));
        switch (c.sampleAfter)
        {
            case After::kept:
                // ASSERT ends the test here, since the lines below read the optional and must not
                // do so when it is empty.
                ASSERT_TRUE(after.sample.has_value()) << c.name;
                EXPECT_EQ(after.sample->values, sampleBefore->values) << c.name;
                EXPECT_EQ(after.sample->name, "before") << c.name;
                break;
            case After::cleared:
                EXPECT_FALSE(after.sample.has_value()) << c.name;
                // The description shown to the editor must go together with the sound, not only
                // the section in the saved blob.
                EXPECT_TRUE(p->getSampleView().peaks.empty()) << c.name;
                break;
            case After::loaded:
                ASSERT_TRUE(after.sample.has_value()) << c.name;
                EXPECT_EQ(after.sample->count, c.sampleCount) << c.name;
                EXPECT_EQ(p->getSampleView().name, "s") << c.name;
                break;
        }
        if (c.frozenCount < 0)
        {
            EXPECT_FALSE(after.frozen.has_value()) << c.name;
        }
        else
        {
            EXPECT_TRUE(after.frozen.has_value()) << c.name;
            // EXPECT does not stop the test, so the optional is checked again before it is read.
            if (after.frozen.has_value())
            {
                EXPECT_EQ(after.frozen->count, c.frozenCount) << c.name;
            }
        }
    }
}

TEST(ProcessorState, TenThousandMutatedBlobsNeverBreakTheProcessor)
{
    // A blob with every kind of item: tree, frozen sound and user sample.
    Bytes base = header(treeWith(0.2f, true));
    // Play and freeze are on in the tree and the declared counts match the values, so the
    // unmutated blob is read to its last byte, as the assertion below confirms.
    frozen(base, 44100.0f, 64, 400, 0.6f, 400);
    sample(base, "fuzz", 48000.0f, 61.0f, 600, 0.4f, 600);
    const auto& original = base.data;
    ASSERT_TRUE(rig::parse(original).complete);

    const std::uint32_t nasty[] = { 0x7fc00000u, 0x7f800000u, 0xff800000u, 0x7fffffffu, 0x80000000u, 0xffffffffu,
                                    0u,          0x7149f2cau, 0x45f9f800u, 0x46fa0000u, 0x493b8000u, 0x00000001u };
    const char* const valueTexts[] = { "nan", "inf", "-inf", "1e999", "", "abc", "-1e-999", "0x1p99999",
                                       "NaN", "1e38", "-3.4e38", "  7 " };

    constexpr int block = 256;
    // One processor lives through all rounds, so damage left by one restore would meet the next.
    auto p = rig::makeProcessor(48000.0, block);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    // The fixed seed gives the same mutations in every run. As state carries over, repeating a
    // failed round means running the rounds before it too.
    juce::Random random(0x5eed1234);
    // 3 s at 48 kHz plus 16, or 144,016 values: the size the frozen sound may have whatever the
    // blobs held.
    const std::size_t frozenRoom = (std::size_t) (3.0 * 48000.0) + 16;
    std::size_t largestBlob = 0; // a refused blob keeps the sound of an earlier one
    int roundsWithSample = 0, roundsWithout = 0;

    for (int round = 0; round < 10000; ++round)
    {
        // Mutations start from the intact blob in every round; otherwise damage would pile up
        // until nothing was readable.
        auto blob = original;
        const int mutations = 1 + random.nextInt(3);
        // A cut at position 0 empties the blob, and the random positions below need a size above
        // zero, so the loop stops there.
        for (int m = 0; m < mutations && ! blob.empty(); ++m)
        {
            const auto at = (size_t) random.nextInt((int) blob.size());
            switch (random.nextInt(6))
            {
                case 0: blob.resize(at); break;
                case 1:
                    // One to eight single-bit flips scattered over the whole blob, not gathered at
                    // the chosen position.
                    for (int k = 1 + random.nextInt(8); k > 0; --k)
                        blob[(size_t) random.nextInt((int) blob.size())] ^= (std::uint8_t) (1 << random.nextInt(8));
                    break;
                case 2:
                {
                    const auto v = nasty[random.nextInt((int) std::size(nasty))];
                    // Lowest byte first, the order the blob stores its numbers in, so a hit on a
                    // count or a float field puts exactly this pattern there. Near the end only
                    // the bytes that fit are written.
                    for (size_t b = 0; b < 4 && at + b < blob.size(); ++b)
                        blob[at + b] = (std::uint8_t) (v >> (8 * b));
                    break;
                }
                case 3:
                    // Up to 16 bytes go in at one place and push everything behind it out of step.
                    for (int k = 1 + random.nextInt(16); k > 0; --k)
                        blob.insert(blob.begin() + (std::ptrdiff_t) at, (std::uint8_t) random.nextInt(256));
                    break;
                case 4:
                    // Removes 1 to 64 bytes; the minimum keeps the range from running past the
                    // end.
                    blob.erase(blob.begin() + (std::ptrdiff_t) at,
                               blob.begin() + (std::ptrdiff_t) std::min(blob.size(), at + 1 + (size_t) random.nextInt(64)));
                    break;
                default:
                {
                    // A value attribute somewhere in the tree becomes an odd text.
                    const std::string key = "value=\"";
                    // A std::string may hold zero bytes, so the binary sections survive the trip
                    // through text and back.
                    std::string text(blob.begin(), blob.end());
                    // Looks from the random position onwards and falls back to the first value in
                    // the blob if none follows. If earlier mutations left none at all, this
                    // mutation does nothing.
                    auto pos = text.find(key, at < text.size() ? at : 0);
                    if (pos == std::string::npos)
                        pos = text.find(key);
                    if (pos == std::string::npos)
                        break;
                    const auto end = text.find('"', pos + key.size());
                    if (end == std::string::npos)
                        break;
                    // The new text may differ in length, but the tree ends at its zero byte, so
                    // the sections behind it can still be read.
                    text.replace(pos + key.size(), end - pos - key.size(),
                                 valueTexts[random.nextInt((int) std::size(valueTexts))]);
                    blob.assign(text.begin(), text.end());
                    break;
                }
            }
        }

        // An emptied blob is passed as a null pointer with size 0, a call the restore has to
        // accept as well.
        p->setStateInformation(blob.empty() ? nullptr : blob.data(), (int) blob.size());
        largestBlob = std::max(largestBlob, blob.size());

        ASSERT_TRUE(allParametersFinite(*p)) << "round " << round;
        {
            const std::lock_guard<std::mutex> lock(p->engine.sampleStore.sampleLock);
            // A stored value takes two bytes, so a blob of 1000 bytes can never justify more than
            // 500 of them. A reader that trusted a huge declared count would break this bound.
            ASSERT_LE(p->engine.sampleStore.userSample.size() * 2, largestBlob) << "round " << round;
            // Adds one to whichever counter matches the state after this round.
            ++(p->engine.sampleStore.userSample.empty() ? roundsWithout : roundsWithSample);
        }
        {
            const std::lock_guard<std::mutex> lock(p->engine.frozenLock);
            ASSERT_LE(p->engine.frozenSound.size(), std::max(frozenRoom, largestBlob / 2)) << "round " << round;
        }
        // Every 250th round, 40 in all, also runs a block of noise through the restored processor,
        // since finite parameters alone do not prove finite output.
        if (round % 250 == 0)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    buffer.setSample(ch, i, rig::noise(round + i, ch));
            p->processBlock(buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_TRUE(std::isfinite(buffer.getMagnitude(ch, 0, block))) << "round " << round;
        }
    }
    // The mutations reached both outcomes of the reader, so the rounds were not all thrown out at the magic.
    EXPECT_GT(roundsWithSample, 1000);
    EXPECT_GT(roundsWithout, 1000);
}

TEST(ProcessorState, ADamagedStateRestoredBeforeAGoodOneLeavesNoTrace)
{
    // The good state has values away from their defaults and every property of the tree's own.
    auto p = rig::makeProcessor(48000.0, 512);
    rig::pumpMessages();
    // Leaves preset="3" in the saved tree, which one of the damaged trees below replaces. The
    // settings come after it so that they stand on top of the program.
    p->setCurrentProgram(3);
    rig::setPlain(*p, "glitter", 0.3f);
    rig::setPlain(*p, "output", -4.0f);
    p->setStateProperty("userPreset", "Mine");
    p->setStateProperty("pedalView", true);
    const auto good = rig::saved(*p);
    const auto tree = rig::parse(good).tree;

    // Cuts out one whole PARAM element: back from its id to the opening "<PARAM", then forward
    // past the closing "/>".
    const auto withoutParam = [&tree](const std::string& id) {
        const auto at = tree.rfind("<PARAM", tree.find("id=\"" + id + "\""));
        return tree.substr(0, at) + tree.substr(tree.find("/>", at) + 2);
    };
    // The space after the name matches only the opening tag, so the closing one stays as it is.
    const auto withRootProperty = [&tree](const std::string& property) {
        return replaced(tree, "<NIMBET ", "<NIMBET " + property + " ");
    };
    // Writing 0.5 first guarantees that the search finds something to spoil. The byte 0xff occurs
    // nowhere in valid UTF-8.
    const auto withInvalidUtf8 = [&tree] {
        auto text = withValueText(tree, "glitter", "0.5");
        text[text.find("0.5")] = '\xff';
        return text;
    };

    const std::vector<std::pair<const char*, std::string>> damaged = {
        { "nan", withValueText(tree, "glitter", "nan") },
        { "inf", withValueText(tree, "mix", "inf") },
        { "-inf", withValueText(tree, "swirl", "-inf") },
        { "1e400", withValueText(tree, "output", "1e400") },
        { "above the range", withValueText(tree, "output", "100") },
        { "below the range", withValueText(tree, "glitter", "-5") },
        { "choice out of range", withValueText(tree, "echoTime", "99") },
        { "empty", withValueText(tree, "output", "") },
        { "a word", withValueText(tree, "freeze", "abc") },
        { "hexadecimal", withValueText(tree, "output", "0x10") },
        { "hexadecimal float", withValueText(tree, "freeze", "0x1p3") },
        { "trailing text", withValueText(tree, "bloom", "0.25kg") },
        { "foreign root property", withRootProperty("junk=\"1\"") },
        { "preset number that is not a number", replaced(tree, "preset=\"3\"", "preset=\"nan\"") },
        { "missing parameter", withoutParam("glitter") },
        { "invalid UTF-8", withInvalidUtf8() },
    };

    // Runs the work on a new thread and waits for it, or runs it here on the message thread. The
    // two restores therefore follow each other strictly and never overlap.
    const auto onThread = [](bool host, const std::function<void()>& work) {
        if (host)
            std::thread(work).join();
        else
            work();
    };

    for (const auto& [name, text] : damaged)
    {
        const auto blob = header(text).data;
        // The two bits cover all four pairings: 0 has both restores on the message thread, 1 the
        // damaged one on a host thread, 2 the good one, 3 both.
        for (int threads = 0; threads < 4; ++threads)
        {
            const bool damagedOnHost = (threads & 1) != 0, goodOnHost = (threads & 2) != 0;
            onThread(damagedOnHost, [&] { rig::restore(*p, blob); });
            // No messages are pumped between the restores, so whatever the damaged one left for
            // the message thread is still pending when the good one arrives.
            onThread(goodOnHost, [&] { rig::restore(*p, good); });
            std::vector<std::uint8_t> atOnce;
            // Saved from a host thread before the message loop has run, so the good state must be
            // complete without waiting for any follow-up.
            onThread(true, [&] { atOnce = rig::saved(*p); });
            // Gives late follow-ups their chance to run. The second save then shows whether one of
            // them brought back something from the damaged state.
            rig::pumpMessages();
            const auto later = rig::saved(*p);

            const auto where = std::string(name) + (damagedOnHost ? ", damaged on a host thread" : "")
                               + (goodOnHost ? ", good on a host thread" : "");
            EXPECT_EQ(rig::parse(atOnce).tree, tree) << where << ", saved at once";
            EXPECT_EQ(atOnce, good) << where << ", saved at once";
            EXPECT_EQ(later, good) << where << ", saved later";
        }
    }
}

TEST(ProcessorState, ValueTextsThatAreNotFiniteDecimalNumbersTakeDefaults)
{
    const auto tree = treeWith(0.1f, false);
    for (const char* text : { "", " ", "abc", "0x10", "0x1p3", "0.5kg", "1.2.3", "nan", "inf", "1e400", "--1" })
    {
        auto p = rig::makeProcessor(0.0);
        rig::restore(*p, header(withValueText(tree, "glitter", text)).data);
        EXPECT_FLOAT_EQ(rig::plain(*p, "glitter"), 0.6f) << '"' << text << '"';
        // The refused text must also vanish from the tree, or the next save would hand it on.
        EXPECT_EQ(rig::parse(rig::saved(*p)).tree.find("value=\"" + std::string(text) + "\""), std::string::npos)
            << '"' << text << "\" is not kept in the tree";
    }
    // Surrounding spaces, a leading plus and a missing leading zero are accepted. 1e-400 is too
    // small for a double and counts as 0, whereas 1e400 above is too large and is refused.
    for (const auto& [text, value] : std::vector<std::pair<const char*, float>> {
             { "0.25", 0.25f }, { " 0.25 ", 0.25f }, { "+.5", 0.5f }, { "2.5e-1", 0.25f }, { "1e-400", 0.0f } })
    {
        auto p = rig::makeProcessor(0.0);
        rig::restore(*p, header(withValueText(tree, "glitter", text)).data);
        EXPECT_FLOAT_EQ(rig::plain(*p, "glitter"), value) << '"' << text << '"';
    }
}
