// The echo and ghost pan oscillators keep turning at their (hovered) speed wherever their phase stands.
#include "Echo.h"
#include "Ghost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
constexpr float rate = 48000.0f;

// Distance the phase moved from `before` to `after`, either way round, in radians.
double travelled(double before, double after)
{
    double d = std::fabs(after - before);
    return std::min(d, twoPi - d);
}
} // namespace

TEST(MoonOrbit, HoveredOscillatorsAdvanceNearTheTopOfTheirCycle)
{
    // Echo: 120 bpm, 1/4, the orbit lasts 128 beats; it counts down from 2π at once.
    // Ghost: 72 beats; brought near 2π at 300 bpm, then slowed to 60 bpm.
    struct Case { const char* moon; float hover; double bpm; };
    const Case cases[] = { { "echo", 0.08f, 120.0 }, { "echo", 1.0f, 120.0 }, { "ghost", 0.08f, 60.0 },
                           { "ghost", 1.0f, 60.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.moon << " hover " << c.hover << " at " << c.bpm << " bpm");
        const int second = (int) rate;
        double before = 0.0, after = 0.0, periodSeconds = 0.0;
        if (std::string(c.moon) == "echo")
        {
            Nimbet::Echo echo;
            echo.prepare(rate);
            echo.set(0.5f, 3, c.bpm, 4.0, 0.0f);
            echo.setHoverFactor(c.hover);
            float l = 0.0f, r = 0.0f;
            echo.process(0.0f, l, r);
            before = echo.oscillatorPhase();
            ASSERT_GT(before, twoPi - 0.001);
            for (int i = 0; i < second; ++i)
                echo.process(0.0f, l, r);
            after = echo.oscillatorPhase();
            periodSeconds = 60.0 / c.bpm * 128.0;
        }
        else
        {
            Nimbet::Ghost ghost;
            ghost.prepare(rate);
            ghost.set(0.0f, 0, true, 300.0);
            // 72 beats at 300 bpm are 14.4 s: stop 10 ms short of the wrap.
            const int nearTop = (int) ((14.4 - 0.01) * rate);
            for (int i = 0; i < nearTop; ++i)
            {
                float l = 0.0f, r = 0.0f;
                ghost.process(l, r);
            }
            ghost.set(0.0f, 0, true, c.bpm);
            ghost.setHoverFactor(c.hover);
            before = ghost.oscillatorPhase();
            ASSERT_GT(before, twoPi - 0.02);
            for (int i = 0; i < second; ++i)
            {
                float l = 0.0f, r = 0.0f;
                ghost.process(l, r);
            }
            after = ghost.oscillatorPhase();
            periodSeconds = 60.0 / c.bpm * 72.0;
        }
        const double expected = twoPi / periodSeconds * c.hover;
        EXPECT_NEAR(travelled(before, after), expected, 0.01 * expected);
    }
}
