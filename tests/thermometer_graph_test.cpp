// The graph's vertical range: 200 to 300, widened to the readings in view and
// to nothing else.
#include <limits>

#include <gtest/gtest.h>

#include "render/ThermometerGraph.h"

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
    grid[0][0].temperature = 150.0f;
    thermometers.recordStep(grid, 0.001f);
    grid[0][0].temperature = 250.0f;
    // Values that cannot be drawn never widen the range.
    grid[1][1].temperature = std::numeric_limits<float>::infinity();
    thermometers.recordStep(grid, 0.001f);
    grid[1][1].temperature = std::numeric_limits<float>::quiet_NaN();
    thermometers.recordStep(grid, 0.001f);
    grid[1][1].temperature = 301.5f;
    thermometers.recordStep(grid, 0.001f);

    ThermometerGraph::Range range = ThermometerGraph::rangeOf(thermometers);
    EXPECT_EQ(range.low, 150.0);
    EXPECT_EQ(range.high, 301.5);

    grid[1][1].temperature = 260.0f;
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
    grid[2][2].temperature = 250.0f;
    thermometers.toggle(2, 2, grid);
    thermometers.recordStep(grid, 0.001f);
    range = ThermometerGraph::rangeOf(thermometers);
    EXPECT_EQ(range.low, 200.0);
    EXPECT_EQ(range.high, 300.0);
}

} // namespace
