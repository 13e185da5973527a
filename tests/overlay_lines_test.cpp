// The time-step line of the overlay, by value. (The probe line is in
// probe_test.cpp.)
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "render/OverlayLines.h"

namespace {

struct TimeStepCase {
    float timeStep;
    bool paused;
    const char* expected;
};

void PrintTo(const TimeStepCase& c, std::ostream* out) { *out << c.expected; }

class TimeStepLine : public ::testing::TestWithParam<TimeStepCase> {};

TEST_P(TimeStepLine, IsTheDefaultStreamFormattingWithThePauseMarked)
{
    const TimeStepCase& c = GetParam();
    EXPECT_EQ(timeStepText(c.timeStep, c.paused), c.expected);
}

// The expected texts are what printf's %g writes: six significant digits,
// exponent from 1e-05 down and from 1e+06 up, no trailing zeros.
INSTANTIATE_TEST_SUITE_P(
    Values, TimeStepLine,
    ::testing::Values(TimeStepCase{0.001f, false, "0.001"}, TimeStepCase{0.001f, true, "0.001 (paused)"},
                      TimeStepCase{0.01f, false, "0.01"}, TimeStepCase{0.0001f, false, "0.0001"},
                      TimeStepCase{0.00001f, false, "1e-05"}, TimeStepCase{0.00001f, true, "1e-05 (paused)"},
                      TimeStepCase{100000.0f, false, "100000"}, TimeStepCase{1000000.0f, false, "1e+06"},
                      TimeStepCase{1234567.0f, false, "1.23457e+06"}, TimeStepCase{0.0f, false, "0"},
                      TimeStepCase{0.0f, true, "0 (paused)"},
                      TimeStepCase{std::numeric_limits<float>::infinity(), false, "inf"},
                      TimeStepCase{std::numeric_limits<float>::max(), false, "3.40282e+38"},
                      TimeStepCase{std::numeric_limits<float>::denorm_min(), true, "1.4013e-45 (paused)"}));

} // namespace

namespace {

// The lines in the world's units, worked out by hand: a 455 x 256 plate of
// 1 mm cells is 455 x 256 mm; of 0.1 mm cells 45.5 x 25.6 mm; tau at the
// default time step is 250 * 0.001^2 / 0.001 = 0.25 s.
TEST(UnitLines, ReadInSecondsMillimetresAndKelvins)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string text;
        const char* expected;
    };
    const Case cases[] = {
        {clockText(12.5, 0.25, 0.001, 455, 256), "t = 12.50 s   τ = 0.250 s   cell 1 mm   plate 455 × 256 mm"},
        {clockText(0.0, 0.0025, 0.0001, 455, 256),
         "t = 0.00 s   τ = 0.00250 s   cell 0.1 mm   plate 45.5 × 25.6 mm"},
        {clockText(10000.0, 2500.0, 0.01, 455, 256),
         "t = 10000.00 s   τ = 2500 s   cell 10 mm   plate 4550 × 2560 mm"},
        // Time step 0: the steady state once a step has run; a paused field
        // keeps its time until then.
        {clockText(inf, inf, 0.001, 455, 256), "t = steady state   τ = ∞   cell 1 mm   plate 455 × 256 mm"},
        {clockText(3.0, inf, 0.001, 20, 10), "t = 3.00 s   τ = ∞   cell 1 mm   plate 20 × 10 mm"},
        {clockText(inf, 0.25, 0.001, 20, 10), "t = steady state   τ = 0.250 s   cell 1 mm   plate 20 × 10 mm"},
        {probeText(227, 128, 0.001, 251.44f), "(227, 128) 227.5 × 128.5 mm: 251.4 K"},
        {probeText(0, 3, 0.0001, 200.0f, "Copper"), "(0, 3) 0.05 × 0.35 mm: 200.0 K Copper"},
        {probeText(454, 255, 0.01, 300.0f), "(454, 255) 4545 × 2555 mm: 300.0 K"},
        {cellSizeText(0.01, 455, 256), "Cell 10 mm: plate 4550 × 2560 mm"},
        {brushText(305.0f, 2), "Brush: 305.0 K, radius 2 cells"},
        {brushText(287.0f, 1), "Brush: 287.0 K, radius 1 cell"},
        {brushText(100.0f, 0), "Brush: 100.0 K, radius 0 cells"},
        {secondsAgoText(74.75), "74.8 s ago"},
        {secondsAgoText(0.0125), "0.0125 s ago"},
        {secondsAgoText(inf), "steady state"},
        {secondsAgoText(std::numeric_limits<double>::quiet_NaN()), "steady state"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, c.expected);
    }
}

} // namespace
