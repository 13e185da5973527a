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
