// The graph's vertical range: 200 to 300, widened to the readings in view and
// to nothing else.
#include <limits>

#include <gtest/gtest.h>

#include "GridChecks.h"
#include "render/ThermometerGraph.h"

using pelmora::testing::setTemperature;

namespace {

TEST(ThermometerGraphRange, WidensToReadingsOfTheLast600FramesOnly)
{
    Cell cell;
    cell.temperature = 250.0f;
    CellGrid grid(3, std::vector<Cell>(3, cell));
    Thermometers thermometers;
    thermometers.toggle(0, 0, grid);
    thermometers.toggle(1, 1, grid);
    // Frame 1 reads 150 on thermometer 1: in view until 600 frames later.
    setTemperature(grid, 0, 0, 150.0f);
    thermometers.recordStep(grid, 0.001f);
    setTemperature(grid, 0, 0, 250.0f);
    // Values that cannot be drawn never widen the range.
    setTemperature(grid, 1, 1, std::numeric_limits<float>::infinity());
    thermometers.recordStep(grid, 0.001f);
    setTemperature(grid, 1, 1, std::numeric_limits<float>::quiet_NaN());
    thermometers.recordStep(grid, 0.001f);
    setTemperature(grid, 1, 1, 301.5f);
    thermometers.recordStep(grid, 0.001f);

    ThermometerGraph::Range range = ThermometerGraph::rangeOf(thermometers);
    EXPECT_EQ(range.low, 150.0);
    EXPECT_EQ(range.high, 301.5);

    setTemperature(grid, 1, 1, 260.0f);
    for (int frame = 5; frame <= 600; ++frame) {
        thermometers.recordStep(grid, 0.001f);
    }
    EXPECT_EQ(ThermometerGraph::rangeOf(thermometers).low, 150.0);
    thermometers.recordStep(grid, 0.001f);  // frame 601: frame 1 leaves the view
    range = ThermometerGraph::rangeOf(thermometers);
    EXPECT_EQ(range.low, 200.0);
    EXPECT_EQ(range.high, 301.5);

    // A thermometer pinned now: its stale entries in older rows do not count.
    thermometers.toggle(1, 1, grid);
    setTemperature(grid, 2, 2, 250.0f);
    thermometers.toggle(2, 2, grid);
    thermometers.recordStep(grid, 0.001f);
    range = ThermometerGraph::rangeOf(thermometers);
    EXPECT_EQ(range.low, 200.0);
    EXPECT_EQ(range.high, 300.0);
}

} // namespace

namespace {

// The time axis's labels: the seconds between a kept reading and the newest,
// scaled from cells of 1 m by h^2 (1 mm: a millionth); none for a frame
// without a reading; a steady state at either end is no finite span.
TEST(ThermometerGraphTime, SecondsBackFromTheNewestReading)
{
    CellGrid grid(2, std::vector<Cell>(2, Cell{}));
    Thermometers thermometers;
    EXPECT_FALSE(ThermometerGraph::secondsBack(thermometers, 0, 0.001));
    thermometers.recordStep(grid, 0.001f, 1.0e6);  // frame 1, nothing pinned: no row
    thermometers.toggle(0, 0, grid);
    for (const double unitSeconds : {250000.0, 500000.0, 750000.0, 2750000.0}) {  // frames 2 to 5
        thermometers.recordStep(grid, 0.001f, unitSeconds);
    }
    EXPECT_EQ(ThermometerGraph::secondsBack(thermometers, 0, 0.001), 0.0);
    EXPECT_NEAR(*ThermometerGraph::secondsBack(thermometers, 1, 0.001), 2.0, 1e-12);
    EXPECT_NEAR(*ThermometerGraph::secondsBack(thermometers, 3, 0.001), 2.5, 1e-12);
    EXPECT_NEAR(*ThermometerGraph::secondsBack(thermometers, 3, 0.01), 250.0, 1e-9);
    EXPECT_FALSE(ThermometerGraph::secondsBack(thermometers, 4, 0.001)) << "frame 1 has no reading";

    const double inf = std::numeric_limits<double>::infinity();
    thermometers.recordStep(grid, 0.0f, inf);
    thermometers.recordStep(grid, 0.0f, inf);
    EXPECT_EQ(*ThermometerGraph::secondsBack(thermometers, 1, 0.001), inf);
    EXPECT_EQ(*ThermometerGraph::secondsBack(thermometers, 3, 0.001), inf);
}

} // namespace
