// The pedal's generated LV2 metadata read back as a host reads it: the choice and on/off parameters' points and
// labels against the plug-in's own parameters, and what the bundle says about its maker.
#include "../params/TestProcessor.h"
#include "Params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#ifdef VARELIN_PEDAL_LV2_BUNDLE

namespace
{
// Reads the bundle's Turtle files as plain text and compares them with a processor built from the
// same layout. bundleFile loads a file, splitAtBlankLines cuts it into blocks, and readParameters
// turns each parameter block into an Lv2Parameter whose points keep their written order. The first
// test then walks the processor's own parameters and looks each one up by id, while the second
// searches the text for fixed fragments. The searches depend on exact tabs, spaces and line ends,
// so a change in the writer's layout can fail a test without any change in meaning.
struct ScalePoint
{
    juce::String label;
    double value = 0.0;
};

struct Lv2Parameter
{
    double minimum = 0.0, maximum = 0.0, defaultValue = 0.0;
    std::vector<ScalePoint> points;
};

// A file that cannot be read gives an empty string, so each test first needs something that an
// empty text fails.
juce::String bundleFile(const char* name)
{
    return juce::File(VARELIN_PEDAL_LV2_BUNDLE).getChildFile(name).loadFileAsString();
}

// Takes the text from the key to the next space or tab: "lv2:minimum 0.5 ;" gives 0.5. A missing
// key gives an empty string and so 0.0, which looks the same as a written zero.
double numberAfter(const juce::String& block, const juce::String& key)
{
    return block.fromFirstOccurrenceOf(key, false, false).trimStart().upToFirstOccurrenceOf(" ", false, false)
        .upToFirstOccurrenceOf("\t", false, false).getDoubleValue();
}

// Text that ends in a blank line gives no empty last block, and empty text gives no blocks at all.
juce::StringArray splitAtBlankLines(juce::String text)
{
    juce::StringArray blocks;
    while (text.isNotEmpty())
    {
        const int end = text.indexOf("\n\n");
        blocks.add(end < 0 ? text : text.substring(0, end));
        text = end < 0 ? juce::String() : text.substring(end + 2);
    }
    return blocks;
}

// Each "plug:<id>" described as an lv2:Parameter, by id, with its points in the order they are written.
std::map<juce::String, Lv2Parameter> readParameters(const juce::String& dsp)
{
    std::map<juce::String, Lv2Parameter> found;
    for (const auto& block : splitAtBlankLines(dsp))
    {
        // A run of three line ends leaves one at the head of the next block, which would defeat
        // startsWith.
        const auto text = block.trim();
        if (! text.startsWith("plug:") || ! text.contains("\ta lv2:Parameter ;"))
            continue;
        Lv2Parameter parameter;
        parameter.minimum = numberAfter(text, "lv2:minimum");
        parameter.maximum = numberAfter(text, "lv2:maximum");
        parameter.defaultValue = numberAfter(text, "lv2:default");
        // Starting at the first scale point keeps a label written before it from being read as a
        // point. Without scale points the rest is empty and the loop does not run.
        auto rest = text.fromFirstOccurrenceOf("lv2:scalePoint", false, false);
        while (rest.contains("rdfs:label \""))
        {
            ScalePoint point;
            rest = rest.fromFirstOccurrenceOf("rdfs:label \"", false, false);
            point.label = rest.upToFirstOccurrenceOf("\"", false, false);
            point.value = numberAfter(rest, "rdf:value");
            // Cutting behind this point's value makes the next round start at the next point. If
            // the value is missing, the rest becomes empty and the loop ends.
            rest = rest.fromFirstOccurrenceOf("rdf:value", false, false);
            parameter.points.push_back(point);
        }
        // The key is the remainder of the block's first line, so "plug:echoTime" is stored as
        // "echoTime".
        found[text.fromFirstOccurrenceOf("plug:", false, false).upToFirstOccurrenceOf("\n", false, false)] = parameter;
    }
    return found;
}
} // namespace

TEST(Lv2Metadata, ChoicesAndSwitchesListTheirPlainValuesWithThePluginsOwnTexts)
{
    TestProcessor processor(Params::createLayout());
    const auto written = readParameters(bundleFile("dsp.ttl"));
    // Equal sizes here and the lookup of each id below together rule out both missing and surplus
    // entries.
    ASSERT_EQ(written.size(), (size_t) processor.getParameters().size());

    int enumerations = 0;
    for (auto* each : processor.getParameters())
    {
        auto& parameter = *dynamic_cast<juce::RangedAudioParameter*>(each);
        const auto id = parameter.getParameterID();
        SCOPED_TRACE(id.toStdString());
        ASSERT_EQ(written.count(id), 1u);
        const auto& lv2 = written.at(id);
        const auto& range = parameter.getNormalisableRange();

        // The tolerance grows with the bound: 20000 may be off by 0.02, while a bound of 0 must
        // match exactly.
        EXPECT_NEAR(lv2.minimum, range.start, 1e-6 * std::abs(range.start));   // written with 6 digits
        EXPECT_NEAR(lv2.maximum, range.end, 1e-6 * std::abs(range.end));
        // getDefaultValue() is normalised, but the file holds plain values.
        EXPECT_NEAR(lv2.defaultValue, parameter.convertFrom0to1(parameter.getDefaultValue()), 1e-5);

        if (! parameter.isDiscrete())
        {
            EXPECT_TRUE(lv2.points.empty());
            continue;
        }

        ++enumerations;
        ASSERT_EQ((int) lv2.points.size(), parameter.getNumSteps());
        for (size_t i = 0; i < lv2.points.size(); ++i)
        {
            const auto& point = lv2.points[i];
            EXPECT_GE(point.value, lv2.minimum) << point.label;
            EXPECT_LE(point.value, lv2.maximum) << point.label;
            if (i > 0)
            {
                EXPECT_GT(point.value, lv2.points[i - 1].value) << point.label;
            }
            // The point is a plain value and getText() wants a normalised one. The length of 1024
            // keeps long texts from being cut.
            EXPECT_EQ(point.label, parameter.getText(parameter.convertTo0to1((float) point.value), 1024))
                << "at " << point.value;
        }
    }
    // Guards the loop itself: if isDiscrete() were false throughout, no label would have been
    // compared.
    EXPECT_EQ(enumerations, 19);   // 7 choices and 12 switches

    // The case a host got wrong: Echo Time at 3 is "1/4", and its last point is "Unwind" at 7.
    const auto& echoTime = written.at("echoTime");
    ASSERT_EQ(echoTime.points.size(), 8u);
    EXPECT_EQ(echoTime.points[3].label, "1/4");
    EXPECT_DOUBLE_EQ(echoTime.points[3].value, 3.0);
    EXPECT_EQ(echoTime.points[7].label, "Unwind");
    EXPECT_DOUBLE_EQ(echoTime.points[7].value, 7.0);
}

TEST(Lv2Metadata, NamesTheMakerOnTheProjectWithoutPlaceholderAddresses)
{
    const auto dsp = bundleFile("dsp.ttl");
    const auto manifest = bundleFile("manifest.ttl");
    // The checks below for absent text would pass on an empty file.
    ASSERT_TRUE(dsp.isNotEmpty());

    // Cut down to the project's own statement, so that the same words elsewhere in the file cannot
    // satisfy the checks.
    const auto project = dsp.fromFirstOccurrenceOf("plug:project\n", false, false).upToFirstOccurrenceOf(" .\n", false, false);
    EXPECT_TRUE(project.contains("a doap:Project ;"));
    EXPECT_TRUE(project.contains("foaf:name \"Veltmark\" ;"));
    EXPECT_TRUE(project.contains("doap:revision \"" + juce::String(JucePlugin_VersionString) + "\""));
    EXPECT_TRUE(dsp.contains("\tlv2:project plug:project ;"));

    for (const auto* text : { &dsp, &manifest, })
    {
        EXPECT_FALSE(text->contains("example.org"));
        EXPECT_FALSE(text->contains("<>")) << "no empty address";
    }

    // The property the presets store their program under is defined, with a label.
    EXPECT_TRUE(manifest.contains(":Program> \"1\"^^xsd:int"));
    EXPECT_TRUE(dsp.contains("plug:Program\n\ta rdf:Property ;\n\trdfs:label \"Program\" ;"));
}

#endif
