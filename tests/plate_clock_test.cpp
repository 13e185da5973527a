#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "sim/PlateClock.h"

namespace {

// Relative tolerance: 0.001f is not exactly 0.001, and its reciprocal differs
// by about 5e-8 relatively.
void expectSecondsNear(double expected, double actual)
{
    EXPECT_NEAR(expected, actual, 1e-6 * expected);
}

}  // namespace

TEST(PlateClock, StepSecondsIs250SquaredCellOverTimeStep)
{
    struct Case {
        double cell;
        float timeStep;
        double seconds;  // by hand
    };
    const Case cases[] = {
        {1e-3, 0.001f, 0.25},     // the default: 250·1e-6/1e-3
        {1e-3, 0.01f, 0.025},     // Up: ten times shorter
        {1e-3, 0.0001f, 2.5},     // Down: ten times longer
        {1e-4, 0.001f, 0.0025},   // a chip
        {1e-2, 0.001f, 25.0},     // a wall
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        SCOPED_TRACE(c.timeStep);
        expectSecondsNear(c.seconds, PlateClock::stepSeconds(c.cell, c.timeStep));
    }
    EXPECT_TRUE(std::isinf(PlateClock::stepSeconds(1e-3, 0.0f)));
}

// Frame n shows frame n − 2's field advanced by τ(n): the shown reading
// alternates between two sums, each starting at 0 after a load.
TEST(PlateClock, FollowsTwoInterleavedSequences)
{
    PlateClock clock;
    EXPECT_EQ(0.0, clock.seconds(1e-3));

    // Steps of 0.001 (τ = 0.25 s), then two of 0.01 (τ = 0.025 s), by hand:
    //   t1 = 0.25, t2 = 0.25, t3 = 0.5, t4 = 0.275, t5 = 0.525.
    const std::vector<float> steps = {0.001f, 0.001f, 0.001f, 0.01f, 0.01f};
    const std::vector<double> expected = {0.25, 0.25, 0.5, 0.275, 0.525};
    for (std::size_t n = 0; n < steps.size(); ++n) {
        clock.recordStep(steps[n]);
        SCOPED_TRACE(n + 1);
        expectSecondsNear(expected[n], clock.seconds(1e-3));
        EXPECT_FALSE(clock.steady());
    }
    // Another cell size only rescales the same history, by (h'/h)².
    expectSecondsNear(52.5, clock.seconds(1e-2));
    expectSecondsNear(0.00525, clock.seconds(1e-4));

    clock.restart();
    EXPECT_EQ(0.0, clock.seconds(1e-3));
    clock.recordStep(0.01f);
    expectSecondsNear(0.025, clock.seconds(1e-3));
    clock.recordStep(0.001f);
    expectSecondsNear(0.25, clock.seconds(1e-3));
}

TEST(PlateClock, SteadyFromAStepAtZeroUntilTheNextLoad)
{
    PlateClock clock;
    clock.recordStep(0.001f);
    clock.recordStep(0.0f);
    EXPECT_TRUE(clock.steady());
    EXPECT_TRUE(std::isinf(clock.seconds(1e-3)));
    EXPECT_GT(clock.seconds(1e-3), 0.0);
    clock.recordStep(0.001f);
    clock.recordStep(0.001f);
    EXPECT_TRUE(clock.steady());
    EXPECT_TRUE(std::isinf(clock.seconds(1e-3)));

    clock.restart();
    EXPECT_FALSE(clock.steady());
    EXPECT_EQ(0.0, clock.seconds(1e-3));
    clock.recordStep(0.001f);
    expectSecondsNear(0.25, clock.seconds(1e-3));
}
