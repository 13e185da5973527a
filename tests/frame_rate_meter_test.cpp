// Frame-rate samples, the five-sample window and the truncated mean.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/FrameRateMeter.h"

namespace {

// Checks frame-rate arithmetic at two stages: turning one frame's duration into a whole-number
// rate, and averaging such rates into display text. Tables of cases drive both stages, while a
// separate test looks straight at the stored samples to see which ones are kept and in what order.
struct AverageCase {
    std::vector<std::int32_t> samples;
    const char* text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of its
// type; failures then show the expected text.
void PrintTo(const AverageCase& c, std::ostream* out) { *out << c.text; }

class AverageText : public ::testing::TestWithParam<AverageCase> {};

TEST_P(AverageText, TruncatesToOneDecimal)
{
    FrameRateMeter meter;
    for (const std::int32_t sample : GetParam().samples) {
        meter.addSample(sample);
    }
    EXPECT_EQ(meter.averageText(), GetParam().text);
    EXPECT_EQ(meter.labelText(), std::string("FPS: ") + GetParam().text);
}

// Rounding would fail here: 59, 60, 60 sum to 179, and 179 / 3 = 59.66... must give 59.6, not
// 59.7.
INSTANTIATE_TEST_SUITE_P(Examples, AverageText,
                         ::testing::Values(AverageCase{{60, 60, 59, 60, 60}, "59.8"}, AverageCase{{62}, "62.0"},
                                           AverageCase{{59, 60, 60}, "59.6"}, AverageCase{{59, 59, 60}, "59.3"},
                                           AverageCase{{0}, "0.0"}, AverageCase{{1000000, 1}, "500000.5"},
                                           // Only the last five samples count.
                                           AverageCase{{1, 1, 1, 60, 60, 60, 60, 60}, "60.0"},
                                           AverageCase{{-3, 1}, "-1.0"}));

TEST(FrameRateMeter, KeepsTheFiveNewestSamples)
{
    FrameRateMeter meter;
    for (std::int32_t sample = 1; sample <= 5; ++sample) {
        meter.addSample(sample);
    }
    EXPECT_EQ(meter.samples, (std::deque<std::int32_t>{1, 2, 3, 4, 5}));
    // The sixth sample pushes out the oldest, 1, from the front; the rest keep their order.
    meter.addSample(6);
    EXPECT_EQ(meter.samples, (std::deque<std::int32_t>{2, 3, 4, 5, 6}));
}

struct SampleCase {
    std::int64_t microseconds;
    std::int32_t sample;
};

void PrintTo(const SampleCase& c, std::ostream* out) { *out << c.microseconds << " us"; }

class FrameRateSample : public ::testing::TestWithParam<SampleCase> {};

TEST_P(FrameRateSample, TruncatesTheFloatQuotient)
{
    EXPECT_EQ(frameRateSample(GetParam().microseconds), GetParam().sample);
}

// 1000000 / 16667 is about 59.999 and gives 59, while 16666 gives just over 60; a zero duration
// gives the same rate as 1 microsecond.
INSTANTIATE_TEST_SUITE_P(Examples, FrameRateSample,
                         ::testing::Values(SampleCase{16667, 59}, SampleCase{16666, 60}, SampleCase{16000, 62},
                                           SampleCase{33333, 30}, SampleCase{1, 1000000},
                                           SampleCase{0, 1000000},  // below the clock's resolution
                                           SampleCase{5000000, 0}));

} // namespace
