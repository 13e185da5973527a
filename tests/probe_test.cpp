// The probe: which cell a position or a pixel falls on, the plate's views,
// and the line that shows the cell.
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

// A pixel of the window maps through the plate's view to the cell its centre
// shows; on a grid of 100 columns of 50 cells.
struct PixelCase {
    const char* name;
    sf::FloatRect view;
    sf::Vector2u window;
    sf::Vector2i pixel;
    Found expected;
};

void PrintTo(const PixelCase& c, std::ostream* out)
{
    *out << c.name;
}

class PointedPixel : public ::testing::TestWithParam<PixelCase> {};

TEST_P(PointedPixel, IsTheCellItsCentreShows)
{
    const PixelCase& c = GetParam();
    const CellGrid grid(100, std::vector<Cell>(50));
    const std::optional<GridCell> cell = cellUnder(sf::View(c.view), c.window, c.pixel, grid);
    ASSERT_EQ(cell.has_value(), c.expected.has_value());
    if (cell) {
        EXPECT_EQ(cell->column, c.expected->first);
        EXPECT_EQ(cell->row, c.expected->second);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Views, PointedPixel,
    ::testing::Values(
        // One pixel a cell: pixel (7, 3) shows [7, 8) x [3, 4).
        PixelCase{"OnePixelACell", {0, 0, 100, 50}, {100, 50}, {7, 3}, Found({7, 3})},
        // Two pixels a cell (a window grown to twice the view): (3, 5)'s
        // centre is at (1.75, 2.75).
        PixelCase{"TwoPixelsACell", {0, 0, 100, 50}, {200, 100}, {3, 5}, Found({1, 2})},
        // Two cells a pixel: (3, 1) covers [6, 8) x [2, 4), its centre (7, 3);
        // its corner would give (6, 2).
        PixelCase{"TwoCellsAPixel", {0, 0, 200, 100}, {100, 50}, {3, 1}, Found({7, 3})},
        // A view that begins at (10, 20): the top-left pixel shows (10.5, 20.5).
        PixelCase{"ShiftedView", {10, 20, 100, 50}, {100, 50}, {0, 0}, Found({10, 20})},
        // The last pixel of a 99-pixel window over 100 columns centres on
        // 98.5 x 100 / 99 = 99.49: the last column.
        PixelCase{"LastPixelOfAWiderView", {0, 0, 100, 50}, {99, 50}, {98, 49}, Found({99, 49})},
        // Beyond the grid's last column, and left of the window.
        PixelCase{"BeyondTheGrid", {0, 0, 200, 100}, {200, 100}, {100, 10}, std::nullopt},
        PixelCase{"LeftOfTheWindow", {0, 0, 100, 50}, {100, 50}, {-1, 10}, std::nullopt}),
    [](const ::testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.name); });

// A number key's view is a third of the nominal size; an opened scene's is
// that view when its grid has those cells, else the whole grid.
TEST(PlateView, NominalOrTheWholeGrid)
{
    const sf::View nominal = nominalView({1366, 768});
    EXPECT_EQ(nominal.getSize(), sf::Vector2f(1366.0f / 3.0f, 256.0f));
    EXPECT_EQ(nominal.getCenter(), sf::Vector2f(1366.0f / 6.0f, 128.0f));

    const sf::View sameCells = sceneView(GridSize{455, 256}, {1366, 768});
    EXPECT_EQ(sameCells.getSize(), nominal.getSize());
    EXPECT_EQ(sameCells.getCenter(), nominal.getCenter());

    for (const GridSize size : {GridSize{100, 256}, GridSize{455, 40}}) {
        const sf::View whole = sceneView(size, {1366, 768});
        EXPECT_EQ(whole.getSize(), sf::Vector2f(static_cast<float>(size.columns), static_cast<float>(size.rows)));
        EXPECT_EQ(whole.getCenter(),
                  sf::Vector2f(static_cast<float>(size.columns) / 2.0f, static_cast<float>(size.rows) / 2.0f));
    }
}

} // namespace
