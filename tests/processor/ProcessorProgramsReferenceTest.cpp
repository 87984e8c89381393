// Every program, with the settings the processor gives the engine for it, renders through the engine as through
// the reference engine (the engine as of an earlier commit, built beside it).
#include "ComparisonRenders.h"
#include "ProcessorTestRig.h"

#include <algorithm>
#include <cmath>

namespace Nimbet
{
// Both engines define an object of this name, each in its own namespace, so the two can be linked
// into one test program and called through the same type.
extern const comparison::Renders comparisonRenders;
}
#ifdef VARELIN_HAS_REFERENCE_ENGINE
namespace NimbetReference
{
extern const comparison::Renders comparisonRenders;
}
#endif

TEST(ProcessorProgramsReference, EveryProgramRendersAsTheReferenceEngineDoes)
{
#ifndef VARELIN_HAS_REFERENCE_ENGINE
    // Without the reference build the rest of the test is compiled out, because its symbols would
    // not link.
    GTEST_SKIP() << "the reference engine was not built (no git or no reference commit)";
#else
    auto p = rig::makeProcessor(48000.0, 512);
    rig::pumpMessages();
    ASSERT_GT(p->getNumPrograms(), 1);
    int sounding = 0;
    for (int program = 0; program < p->getNumPrograms(); ++program)
    {
        p->setCurrentProgram(program);
        // Taken after the program change, so these are the settings of this program.
        const Nimbet::Engine::Settings engineSettings = p->buildSettings();
        comparison::Settings settings;
// The settings list calls this macro once per entry. An entry (float, x) becomes settings.x =
// engineSettings.x; the type goes unused. A setting absent from the list is not copied and so not
// compared.
#define VARELIN_COMPARISON_COPY(type, name) settings.name = engineSettings.name;
        VARELIN_COMPARISON_SETTINGS(VARELIN_COMPARISON_COPY)
#undef VARELIN_COMPARISON_COPY
        const auto now = Nimbet::comparisonRenders.renderWith(settings, 48000.0, 512, 3.0);
        const auto reference = NimbetReference::comparisonRenders.renderWith(settings, 48000.0, 512, 3.0);
        // Stops the test here on a mismatch, since the loop below indexes both renders by the
        // length of the first.
        ASSERT_EQ(now.left.size(), reference.left.size());
        float largest = 0.0f, peak = 0.0f;
        for (std::size_t i = 0; i < now.left.size(); ++i)
        {
            largest = std::max({ largest, std::abs(now.left[i] - reference.left[i]),
                                 std::abs(now.right[i] - reference.right[i]) });
            peak = std::max({ peak, std::abs(reference.left[i]), std::abs(reference.right[i]) });
        }
        // There is no tolerance: a difference in the last bit of one sample fails the program.
        EXPECT_EQ(largest, 0.0f) << p->getProgramName(program) << " (program " << program << ")";
        // Two silent renders would also match, so a program counts only if the reference peaks
        // above 0.01.
        sounding += peak > 0.01f ? 1 : 0;
    }
    EXPECT_EQ(sounding, p->getNumPrograms()) << "every program makes sound, so the comparison shows something";
#endif
}
