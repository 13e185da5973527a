// The probe: which cell a position falls on, and the line that shows it.
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/PlateInteraction.h"
#include "render/OverlayLines.h"

namespace {

struct ProbeTextCase {
    std::size_t column;
    std::size_t row;
    float temperature;
    const char* expected;
};

void PrintTo(const ProbeTextCase& c, std::ostream* out)
{
    *out << c.expected;
}

class ProbeLine : public ::testing::TestWithParam<ProbeTextCase> {};

TEST_P(ProbeLine, ShowsTheCellAndItsTemperatureToOneDecimal)
{
    const ProbeTextCase& c = GetParam();
    EXPECT_EQ(probeText(c.column, c.row, c.temperature), c.expected);
}

const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Values, ProbeLine,
    ::testing::Values(ProbeTextCase{227, 128, 251.4f, "(227, 128): 251.4"},
                      ProbeTextCase{0, 0, 200.0f, "(0, 0): 200.0"},
                      ProbeTextCase{454, 255, 300.0f, "(454, 255): 300.0"},
                      // Rounded, not truncated, and carried into the units.
                      ProbeTextCase{1, 2, 251.46f, "(1, 2): 251.5"},
                      ProbeTextCase{1, 2, 251.44f, "(1, 2): 251.4"},
                      ProbeTextCase{1, 2, 299.96f, "(1, 2): 300.0"},
                      ProbeTextCase{1, 2, 1234567.0f, "(1, 2): 1234567.0"},
                      ProbeTextCase{1, 2, -12.34f, "(1, 2): -12.3"},
                      ProbeTextCase{1, 2, -12.36f, "(1, 2): -12.4"},
                      // A tiny negative value must not read as "-0.0".
                      ProbeTextCase{1, 2, -0.04f, "(1, 2): 0.0"},
                      ProbeTextCase{1, 2, -0.0f, "(1, 2): 0.0"},
                      ProbeTextCase{1, 2, nan, "(1, 2): NaN"},
                      ProbeTextCase{1, 2, -nan, "(1, 2): NaN"},
                      ProbeTextCase{1, 2, inf, "(1, 2): inf"},
                      ProbeTextCase{1, 2, -inf, "(1, 2): -inf"}));

TEST(ProbeLine, WritesTheLargestFloatInFull)
{
    const std::string text = probeText(3, 4, std::numeric_limits<float>::max());
    EXPECT_EQ(text, "(3, 4): 340282346638528859811704183484516925440.0");
    EXPECT_EQ(probeText(3, 4, -std::numeric_limits<float>::max()), "(3, 4): -340282346638528859811704183484516925440.0");
}

struct CellAtCase {
    sf::Vector2f position;
    std::optional<std::pair<std::size_t, std::size_t>> expected;
};

void PrintTo(const CellAtCase& c, std::ostream* out)
{
    *out << "(" << c.position.x << ", " << c.position.y << ")";
}

class PointedCell : public ::testing::TestWithParam<CellAtCase> {};

// On a grid of 5 columns of 3 cells; cell (i, j) covers [i, i + 1) x [j, j + 1).
TEST_P(PointedCell, IsTheCellCoveringThePosition)
{
    const CellAtCase& c = GetParam();
    const CellGrid grid(5, std::vector<Cell>(3));
    const std::optional<GridCell> cell = cellAt(c.position, grid);
    ASSERT_EQ(cell.has_value(), c.expected.has_value());
    if (cell) {
        EXPECT_EQ(cell->column, c.expected->first);
        EXPECT_EQ(cell->row, c.expected->second);
    }
}

using Found = std::optional<std::pair<std::size_t, std::size_t>>;

INSTANTIATE_TEST_SUITE_P(
    Positions, PointedCell,
    ::testing::Values(CellAtCase{{0.0f, 0.0f}, Found({0, 0})}, CellAtCase{{0.5f, 2.5f}, Found({0, 2})},
                      CellAtCase{{4.999f, 2.999f}, Found({4, 2})}, CellAtCase{{3.0f, 1.0f}, Found({3, 1})},
                      // Beyond the grid: a view larger than the grid, or off the field.
                      CellAtCase{{5.0f, 1.0f}, std::nullopt}, CellAtCase{{1.0f, 3.0f}, std::nullopt},
                      CellAtCase{{-0.001f, 1.0f}, std::nullopt}, CellAtCase{{1.0f, -0.001f}, std::nullopt},
                      CellAtCase{{1.0e30f, 1.0f}, std::nullopt}, CellAtCase{{1.0f, -1.0e30f}, std::nullopt},
                      CellAtCase{{std::numeric_limits<float>::quiet_NaN(), 1.0f}, std::nullopt},
                      CellAtCase{{1.0f, std::numeric_limits<float>::infinity()}, std::nullopt}));

TEST(PointedCell, NoneOnAGridWithoutCells)
{
    EXPECT_FALSE(cellAt({0.0f, 0.0f}, CellGrid()).has_value());
    EXPECT_FALSE(cellAt({0.5f, 0.5f}, CellGrid(66)).has_value());
}

} // namespace
