// Checks a built parameter list against the expected table, shared by both editions' tests.
#pragma once

#include "ExpectedParameters.h"
#include "SnappedBool.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

// Compares a built parameter list with the expected rows, going through the public JUCE parameter
// classes. Each parameter is reduced to a one-letter kind by its dynamic type, which serves both
// the row by row comparison and the count per kind. Skews are checked separately, from a state
// tree, because the rows don't carry them. A type that is none of the four known ones gives '?',
// which no row contains.
inline char kindOf(juce::AudioProcessorParameter* p)
{
    if (dynamic_cast<juce::AudioParameterFloat*>(p) != nullptr)
        return 'f';
    if (dynamic_cast<juce::AudioParameterChoice*>(p) != nullptr)
        return 'c';
    if (dynamic_cast<tulo::SnappedBool*>(p) != nullptr)
        return 's';
    if (dynamic_cast<juce::AudioParameterInt*>(p) != nullptr)
        return 'i';
    return '?';
}

// A kind that does not occur has no entry, so at() throws for it while count() gives 0.
inline std::map<char, int> countKinds(const juce::Array<juce::AudioProcessorParameter*>& list)
{
    std::map<char, int> counts;
    for (auto* p : list)
        ++counts[kindOf(p)];
    return counts;
}

inline void expectParametersMatch(const juce::Array<juce::AudioProcessorParameter*>& list,
                                  const std::vector<ExpectedParameter>& expected)
{
    // A failed ASSERT leaves only this function, not the calling test. It keeps the loop from
    // reading past the shorter list.
    ASSERT_EQ(list.size(), (int) expected.size());

    for (int i = 0; i < list.size(); ++i)
    {
        const auto& e = expected[(size_t) i];
        auto* p = dynamic_cast<juce::RangedAudioParameter*>(list[i]);
        ASSERT_NE(p, nullptr) << e.id;
        SCOPED_TRACE(e.id);

        EXPECT_EQ(p->getParameterID(), juce::String(e.id));
        EXPECT_EQ(p->getVersionHint(), 1);
        EXPECT_EQ(p->getName(100), juce::String(e.name));
        EXPECT_EQ(kindOf(p), e.kind);

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ(range.start, e.start);
        EXPECT_FLOAT_EQ(range.end, e.end);
        EXPECT_FLOAT_EQ(p->getDefaultValue(), p->convertTo0to1(e.defaultValue));
        // Holds only for a fresh processor, before anything was loaded or set.
        EXPECT_FLOAT_EQ(p->getValue(), p->getDefaultValue());
        // An interval of 0 means continuous; choices, switches and integers move in whole steps.
        EXPECT_FLOAT_EQ(range.interval, e.kind == 'f' ? 0.0f : 1.0f);
        EXPECT_TRUE(p->isAutomatable());
        EXPECT_FALSE(p->isMetaParameter());
    }
}

// Skews of the three skewed ranges (centre at normalised 0.5); every other range has none.
inline void expectSkews(juce::AudioProcessorValueTreeState& state)
{
    // The skew is ln 0.5 / ln((centre - start) / (end - start)). For grainSize that is (1 - 0.25)
    // / 3.75 = 0.2, and ln 0.5 / ln 0.2 gives about 0.4307.
    const std::map<juce::String, float> skewed = { { "grainSize", 0.43067655f },
                                                   { "noteAttack", 0.23101096f },
                                                   { "noteRelease", 0.29807657f } };

    for (auto* each : state.processor.getParameters())
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*>(each);
        const auto found = skewed.find(p->getParameterID());
        const float expected = found != skewed.end() ? found->second : 1.0f;
        EXPECT_FLOAT_EQ(p->getNormalisableRange().skew, expected) << p->getParameterID();
        EXPECT_FALSE(p->getNormalisableRange().symmetricSkew) << p->getParameterID();
    }

    const std::pair<const char*, float> centres[] = { { "grainSize", 1.0f }, { "noteAttack", 0.2f }, { "noteRelease", 0.8f } };
    // Checks the same ranges from the other side: the middle of the host's control must give the
    // centre, whatever the skew constant says.
    for (const auto& [id, centre] : centres)
        EXPECT_NEAR(state.getParameter(id)->convertFrom0to1(0.5f), centre, 1e-5f) << id;
}
