// The preset pill: click zones, polling, the factory source's stepping, label and changed mark, both styles.
#include "FamilyTestSupport.h"
#include "PresetList.h"
#include "PresetPill.h"
#include "StubProcessor.h"

#include <gtest/gtest.h>
#include <limits>

namespace
{
using tulo::family::PresetPill;

// The accent 0xff9b7fe8 is the one entry whose red, green and blue differ. The paint test relies
// on this: isAccent can find the label by colour because a grey bright enough in blue is too
// bright in red or green.
const tulo::family::Palette palette { juce::Colour(0xff101010), juce::Colour(0xff202020), juce::Colour(0xff404040),
                                      juce::Colour(0xffe0e0e0), juce::Colour(0xff808080), juce::Colour(0xff9b7fe8),
                                      juce::Colour(0xff303030), juce::Colour(0xff383838), 4.0f };

// Gives the preset tests two real parameters to load and compare. The state member is bound to
// this processor, so a processor must outlive the PresetList built on its state.
class PresetProcessor : public StubProcessor
{
public:
    PresetProcessor() : state(*this, nullptr, "TEST", layout()) {}

    // Static because the constructor calls it while state is still being initialised. Bloom runs
    // from 0 to 1, so its plain and normalised values are equal; mix runs from 0 to 100, so a
    // plain 75 is 0.75 normalised.
    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        l.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { "bloom", 1 }, "Bloom",
                                                          juce::NormalisableRange<float>(0.0f, 1.0f), 0.5f));
        l.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { "mix", 1 }, "Mix",
                                                          juce::NormalisableRange<float>(0.0f, 100.0f), 50.0f));
        return l;
    }

    juce::AudioProcessorValueTreeState state;
};

// The three categories cover the label rules: a prefix up to the colon is dropped, a category
// without a colon stays whole, and spaces around the rest are trimmed. Presets count from 1 here,
// as number 0 is the default.
std::vector<tulo::Preset> threePresets()
{
    return { { "Glass", "Sound Design: Atmospheres", { { "bloom", 0.8f } } },
             { "Plain", "Basics", { { "bloom", 0.2f } } },
             { "Wide", "Sound Design:  Wide Rooms  ", { { "mix", 75.0f } } } };
}

struct Recorder
{
    std::vector<int> steps;
    int menus = 0;
    // The lambdas for step and showMenu capture this recorder, so it must outlive the pill that
    // takes the source. The tests therefore declare the recorder first.
    PresetPill::Source source()
    {
        PresetPill::Source s;
        s.name = [] { return juce::String("Glass"); };
        s.label = [] { return juce::String("Atmospheres"); };
        s.step = [this](int d) { steps.push_back(d); };
        s.showMenu = [this](juce::Component&) { ++menus; };
        return s;
    }
};
} // namespace

TEST(PresetPill, ClickZonesStepOrOpenTheMenu)
{
    Recorder recorder;
    PresetPill pill(palette, recorder.source());
    pill.setSize(400, 34);

    struct Case { float x; int step; bool menu; };
    // At a width of 400 the left zone ends just before 34 and the right one starts just after 366,
    // which is 400 - 34. Both limits themselves belong to the menu.
    const std::vector<Case> cases { { 0.0f, -1, false }, { 33.9f, -1, false }, { 34.0f, 0, true },
                                    { 366.0f, 0, true }, { 366.5f, +1, false }, { 399.0f, +1, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.x);
        // Without this reset, the steps of earlier cases would still be in the vector compared
        // below.
        recorder.steps.clear();
        recorder.menus = 0;
        pill.mouseDown(familytest::mouseAt(pill, { c.x, 17.0f }));
        // A step of 0 in the table means that no step may be recorded at all, not a step by zero.
        EXPECT_EQ(recorder.steps, c.step == 0 ? std::vector<int> {} : std::vector<int> { c.step });
        EXPECT_EQ(recorder.menus, c.menu ? 1 : 0);
    }
}

TEST(PresetPill, AnEmptySourceShowsNothingAndIgnoresClicks)
{
    // None of the source's callbacks is assigned, so the pill has to cope without them when it
    // reads texts, handles clicks and paints.
    PresetPill pill(palette, PresetPill::Source {});
    pill.setSize(300, 34);
    EXPECT_EQ(pill.getShownName(), "");
    EXPECT_EQ(pill.getShownLabel(), "");
    // One click for each zone of a 300 pixel pill: previous, menu and next.
    for (const float x : { 5.0f, 150.0f, 295.0f })
        pill.mouseDown(familytest::mouseAt(pill, { x, 17.0f }));

    for (const int style : { 0, 1 })
    {
        pill.style = style;
        const auto image = familytest::paintInto(pill, 300, 34);
        EXPECT_GT(familytest::opaqueBounds(image).getWidth(), 0) << "the INIT label and chevrons are drawn";
    }
}

TEST(PresetPill, FactorySourceStepsWithWrapAround)
{
    PresetProcessor processor;
    tulo::PresetList list(processor.state, threePresets());
    auto source = PresetPill::sourceFor(list);

    struct Case { int from, delta, to; };
    // Three presets and the default make four positions, 0 to 3. Stepping back from 0 therefore
    // lands on 3, and stepping on from 3 returns to 0.
    for (const auto& c : std::vector<Case> { { 0, -1, 3 }, { 3, +1, 0 }, { 1, +1, 2 }, { 2, -1, 1 }, { 0, +1, 1 } })
    {
        list.load(c.from);
        source.step(c.delta);
        EXPECT_EQ(list.getCurrent(), c.to) << c.from << " " << c.delta;
    }

    PresetProcessor empty;
    // With no presets only position 0 is left, so a step either way wraps onto itself.
    tulo::PresetList none(empty.state, {});
    auto noneSource = PresetPill::sourceFor(none);
    for (const int delta : { -1, +1 })
    {
        noneSource.step(delta);
        EXPECT_EQ(none.getCurrent(), 0);
    }
    EXPECT_EQ(noneSource.name(), "Default");
    EXPECT_EQ(noneSource.label(), "");
}

TEST(PresetPill, FactorySourceLabelsAndMarksAChangeAboveOneThousandth)
{
    PresetProcessor processor;
    tulo::PresetList list(processor.state, threePresets());
    PresetPill pill(palette, PresetPill::sourceFor(list));

    const std::vector<std::pair<int, juce::String>> labels { { 0, "" }, { 1, "Atmospheres" }, { 2, "Basics" }, { 3, "Wide Rooms" } };
    for (const auto& [number, label] : labels)
    {
        list.load(number);
        // The pill is polled after each load, before its shown texts are read.
        pill.poll();
        EXPECT_EQ(pill.getShownLabel(), label);
    }

    list.load(1);
    pill.poll();
    EXPECT_EQ(pill.getShownName(), "Glass");

    auto* bloom = processor.state.getParameter("bloom");
    // The pair 0.0009 and 0.0011 brackets the threshold of one thousandth, with enough room on
    // both sides for float rounding.
    bloom->setValueNotifyingHost(0.8f + 0.0009f);
    pill.poll();
    EXPECT_EQ(pill.getShownName(), "Glass");
    bloom->setValueNotifyingHost(0.8f + 0.0011f);
    pill.poll();
    EXPECT_EQ(pill.getShownName(), "Glass *");

    // A parameter the preset does not list is compared with its default.
    list.load(1);
    // Mix defaults to 50 of 100, or 0.5 normalised, so this sets 0.4989. The reload just before
    // put bloom back, so the mark can only come from mix, and a difference downwards has to count
    // too.
    processor.state.getParameter("mix")->setValueNotifyingHost(0.5f - 0.0011f);
    pill.poll();
    EXPECT_EQ(pill.getShownName(), "Glass *");

    // Ignored parameters are never compared.
    list.ignored.add("mix");
    // Mix still stands at 0.4989; only the ignore entry can have removed the mark.
    pill.poll();
    EXPECT_EQ(pill.getShownName(), "Glass");
}

TEST(PresetPill, PaintsTheBoxedAndTheBareStyle)
{
    Recorder recorder;
    PresetPill pill(palette, recorder.source());
    pill.setSize(400, 34);

    const auto isAccent = [](juce::Colour c) { return c.getAlpha() > 150 && c.getBlue() > 180 && c.getRed() < 190 && c.getGreen() < 160; };

    const auto boxed = familytest::paintInto(pill, 400, 34);
    EXPECT_EQ(boxed.getPixelAt(200, 4), palette.button) << "the body";
    EXPECT_GT(boxed.getPixelAt(35, 17).getRed(), palette.button.getRed() + 10) << "the left divider, half a pixel in";
    EXPECT_GT(familytest::countPixels(boxed, { 50, 0, 300, 34 }, isAccent), 5) << "the label in the accent colour";

    pill.style = 1;
    const auto bare = familytest::paintInto(pill, 400, 34);
    EXPECT_EQ(bare.getPixelAt(200, 4).getAlpha(), 0) << "no body";
    EXPECT_EQ(bare.getPixelAt(35, 17).getAlpha(), 0) << "no divider";
    // The bare style still draws its label, but not in the accent colour.
    EXPECT_EQ(familytest::countPixels(bare, bare.getBounds(), isAccent), 0);
    EXPECT_GT(familytest::opaqueBounds(bare).getWidth(), 60) << "label, name and chevrons";
    const auto ink = familytest::opaqueBounds(bare);
    EXPECT_NEAR(ink.getCentreX(), 200, 3) << "the bare block is centred";
}

TEST(PresetPill, FactorySourceComparesAValueThatIsNotANumberWithTheDefaultItLoads)
{
    PresetProcessor processor;
    // The preset's bloom is not a number, so loading it must fall back on the default 0.5, and the
    // comparison must use that same 0.5.
    tulo::PresetList list(processor.state,
                          { { "Broken", "Basics", { { "bloom", std::numeric_limits<float>::quiet_NaN() } } } });
    PresetPill pill(palette, PresetPill::sourceFor(list));

    list.load(1);
    pill.poll();
    EXPECT_EQ(pill.getShownName(), "Broken");

    // Any ordering comparison with NaN is false, so a difference measured against the raw preset
    // value would never exceed the threshold. The expected mark shows that 0.5011 is compared with
    // 0.5.
    processor.state.getParameter("bloom")->setValueNotifyingHost(0.5f + 0.0011f);
    pill.poll();
    EXPECT_EQ(pill.getShownName(), "Broken *");
}
