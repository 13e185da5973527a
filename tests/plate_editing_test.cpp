// Painting cells with the brush: which cells a dab or a stroke covers, what
// each kind of paint does to a cell, and that nothing outside the grid is
// ever touched.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "GridChecks.h"
#include "sim/PlateEditing.h"

namespace {

using pelmora::testing::borderedPlate;
using pelmora::testing::editCell;

// The painted cells as a picture, one string per row, '#' for a cell fixed
// at 300.
std::vector<std::string> hotCells(const CellGrid& grid)
{
    std::vector<std::string> picture(grid.front().size(), std::string(grid.size(), '.'));
    for (std::size_t i = 0; i < grid.size(); ++i) {
        for (std::size_t j = 0; j < grid[i].size(); ++j) {
            if (grid[i][j].fixedTemperature && grid[i][j].temperature == 300.0f) {
                picture[j][i] = '#';
            }
        }
    }
    return picture;
}

// The centre of cell (i, j).
PlatePoint centreOf(double i, double j)
{
    return PlatePoint{i + 0.5, j + 0.5};
}

struct BrushCase {
    const char* name;
    PlatePoint from;
    PlatePoint to;
    std::vector<std::string> expected;
};

void PrintTo(const BrushCase& c, std::ostream* out)
{
    *out << c.name;
}

class BrushShape : public ::testing::TestWithParam<BrushCase> {};

// Expected pictures: every cell whose centre lies within 2 cells of the
// segment between the centres of the two end cells, found by hand for the
// dab and the horizontal stroke and by an exact rational computation for the
// slanted one. The grid's edge cells are painted too (fixed at 300 is still
// fixed).
TEST_P(BrushShape, PaintsTheCellsWithinTwoCellsOfTheStroke)
{
    const BrushCase& c = GetParam();
    CellGrid grid = borderedPlate(c.expected.front().size(), c.expected.size());
    EXPECT_TRUE(paintStroke(grid, c.from, c.to, PaintKind::Hot));
    EXPECT_EQ(hotCells(grid), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Strokes, BrushShape,
    ::testing::Values(
        BrushCase{"dab: a disc of 13 cells",
                  centreOf(4, 4),
                  centreOf(4, 4),
                  {".........", ".........", "....#....", "...###...", "..#####..", "...###...", "....#....",
                   ".........", "........."}},
        // Anywhere inside a cell paints the same disc around that cell.
        BrushCase{"dab from a cell's corner",
                  PlatePoint{4.0, 4.999},
                  PlatePoint{4.0, 4.999},
                  {".........", ".........", "....#....", "...###...", "..#####..", "...###...", "....#....",
                   ".........", "........."}},
        BrushCase{"horizontal stroke",
                  centreOf(3, 3),
                  centreOf(8, 3),
                  {"............", "...######...", "..########..", ".##########.", "..########..",
                   "...######...", "............"}},
        BrushCase{"slanted stroke",
                  centreOf(2, 2),
                  centreOf(8, 5),
                  {"..#.........", ".####.......", "#######.....", ".########...", "..########..",
                   "....#######.", "......####..", "........#...", "............"}},
        // The part of a dab beyond the grid is simply not there.
        BrushCase{"dab on a corner",
                  centreOf(0, 0),
                  centreOf(0, 0),
                  {"###...", "##....", "#.....", "......", "......"}},
        // A stroke from far outside to far outside paints the band it
        // crosses, and only cells of the grid.
        BrushCase{"stroke across from far outside",
                  PlatePoint{-1.0e6, 3.5},
                  PlatePoint{1.0e6, 3.5},
                  {"......", "######", "######", "######", "######", "######", "......", "......"}}));

// The length of the one run of '#' in `line`; 0 when there is none or more
// than one.
std::size_t singleRunLength(const std::string& line)
{
    const std::size_t begin = line.find('#');
    if (begin == std::string::npos) {
        return 0;
    }
    const std::size_t end = line.find_last_of('#');
    const std::string run = line.substr(begin, end - begin + 1);
    return run.find('.') == std::string::npos ? run.size() : 0;
}

// A fast pointer moves tens of cells between two frames: the band between
// the two positions must have no gap, in any direction. A band 4 cells wide
// crosses every column and every row between its ends in one run of at
// least 3 cells.
TEST(BrushStroke, LeavesNoGapBetweenDistantPositions)
{
    for (const auto& [from, to] : {std::pair{centreOf(1, 1), centreOf(58, 18)},
                                   std::pair{centreOf(58, 1), centreOf(1, 18)},
                                   std::pair{centreOf(30, 0), centreOf(33, 19)}}) {
        CellGrid grid = borderedPlate(60, 20);
        paintStroke(grid, from, to, PaintKind::Hot);
        const std::vector<std::string> picture = hotCells(grid);
        for (auto i = static_cast<std::size_t>(std::min(from.x, to.x)); i <= std::max(from.x, to.x); ++i) {
            std::string column;
            for (const std::string& row : picture) {
                column += row[i];
            }
            EXPECT_GE(singleRunLength(column), 3u) << "column " << i << ": " << column;
        }
        for (auto j = static_cast<std::size_t>(std::min(from.y, to.y)); j <= std::max(from.y, to.y); ++j) {
            EXPECT_GE(singleRunLength(picture[j]), 3u) << "row " << j << ": " << picture[j];
        }
    }
}

Cell cell(float temperature, float previous, bool fixed, bool insulator)
{
    Cell made;
    made.materialIndex = 0;
    made.temperature = temperature;
    made.previousTemperature = previous;
    made.fixedTemperature = fixed;
    made.insulator = insulator;
    return made;
}

struct PaintCase {
    const char* name;
    Cell before;
    bool edge;
    PaintKind kind;
    Cell expected;
};

void PrintTo(const PaintCase& c, std::ostream* out)
{
    *out << c.name;
}

class PaintOneCell : public ::testing::TestWithParam<PaintCase> {};

// A dab on a 7 x 7 plate whose cells all start as `before`, on an interior
// cell (3, 3) or an edge cell (0, 3).
TEST_P(PaintOneCell, SetsTemperatureAndFlags)
{
    const PaintCase& c = GetParam();
    CellGrid grid(7, std::vector<Cell>(7, c.before));
    const std::size_t column = c.edge ? 0 : 3;
    paintStroke(grid, centreOf(column, 3), centreOf(column, 3), c.kind);
    const Cell& after = grid[column][3];
    EXPECT_EQ(after.temperature, c.expected.temperature);
    EXPECT_EQ(after.previousTemperature, c.expected.previousTemperature);
    EXPECT_EQ(after.fixedTemperature, c.expected.fixedTemperature);
    EXPECT_EQ(after.insulator, c.expected.insulator);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PaintOneCell,
    ::testing::Values(
        PaintCase{"hot on a free cell", cell(250, 240, false, false), false, PaintKind::Hot,
                  cell(300, 300, true, false)},
        PaintCase{"cold on a free cell", cell(250, 240, false, false), false, PaintKind::Cold,
                  cell(200, 200, true, false)},
        PaintCase{"hot on a cold fixed cell", cell(200, 200, true, false), false, PaintKind::Hot,
                  cell(300, 300, true, false)},
        // A fixed cell is never also an insulator.
        PaintCase{"hot on an edge insulator", cell(230, 220, false, true), true, PaintKind::Hot,
                  cell(300, 300, true, false)},
        PaintCase{"cold on an interior insulator", cell(230, 220, false, true), false, PaintKind::Cold,
                  cell(200, 200, true, false)},
        // Freed, a cell starts from the temperature it shows, not from one it
        // held before it was fixed.
        PaintCase{"free on a fixed interior cell", cell(300, 280, true, false), false, PaintKind::Free,
                  cell(300, 300, false, false)},
        PaintCase{"free on a fixed edge cell: it insulates", cell(200, 190, true, false), true, PaintKind::Free,
                  cell(200, 200, false, true)},
        PaintCase{"free on a free cell: unchanged", cell(250, 240, false, false), false, PaintKind::Free,
                  cell(250, 240, false, false)},
        PaintCase{"free on an edge insulator: unchanged", cell(250, 240, false, true), true, PaintKind::Free,
                  cell(250, 240, false, true)},
        PaintCase{"free on an interior insulator: unchanged", cell(250, 240, false, true), false, PaintKind::Free,
                  cell(250, 240, false, true)}));

TEST(PaintResult, TellsWhetherAnythingChanged)
{
    CellGrid grid = borderedPlate(9, 9);
    EXPECT_TRUE(paintStroke(grid, centreOf(4, 4), centreOf(4, 4), PaintKind::Cold));
    EXPECT_FALSE(paintStroke(grid, centreOf(4, 4), centreOf(4, 4), PaintKind::Cold)) << "painted twice";
    EXPECT_TRUE(paintStroke(grid, centreOf(4, 4), centreOf(4, 4), PaintKind::Free));
    EXPECT_FALSE(paintStroke(grid, centreOf(4, 4), centreOf(4, 4), PaintKind::Free)) << "freed twice";

    // Freeing an interior disc of a bordered plate touches no edge cell.
    for (std::size_t i = 0; i < 9; ++i) {
        for (std::size_t j = 0; j < 9; ++j) {
            const bool edge = i == 0 || j == 0 || i == 8 || j == 8;
            EXPECT_EQ(grid[i][j].fixedTemperature, edge) << i << ", " << j;
            EXPECT_FALSE(grid[i][j].insulator) << i << ", " << j;
        }
    }
}

// Freeing all round the edge of a painted, bordered plate: the freed edge
// cells insulate, and no cell is both fixed and an insulator.
TEST(PaintResult, FreedEdgeInsulates)
{
    CellGrid grid = borderedPlate(8, 6);
    paintStroke(grid, centreOf(0, 0), centreOf(7, 5), PaintKind::Hot);
    paintStroke(grid, centreOf(0, 0), centreOf(7, 0), PaintKind::Free);
    paintStroke(grid, centreOf(7, 0), centreOf(7, 5), PaintKind::Free);
    paintStroke(grid, centreOf(7, 5), centreOf(0, 5), PaintKind::Free);
    paintStroke(grid, centreOf(0, 5), centreOf(0, 0), PaintKind::Free);
    for (std::size_t i = 0; i < 8; ++i) {
        for (std::size_t j = 0; j < 6; ++j) {
            const Cell& c = grid[i][j];
            const bool edge = i == 0 || j == 0 || i == 7 || j == 5;
            EXPECT_FALSE(c.fixedTemperature) << i << ", " << j;
            EXPECT_EQ(c.insulator, edge) << i << ", " << j;
        }
    }
}

TEST(PaintBounds, NothingOutsideTheGridIsReadOrWritten)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::pair<PlatePoint, PlatePoint>> farAway = {
        {PlatePoint{-3.5, 2.5}, PlatePoint{-3.5, 2.5}},  // just beyond the brush's reach
        {PlatePoint{1.0e30, 1.0e30}, PlatePoint{1.0e30, 1.0e30}},
        {PlatePoint{-1.0e30, -1.0e30}, PlatePoint{-1.0e30, 5.0}},
        {PlatePoint{nan, 2.0}, PlatePoint{2.0, 2.0}},
        {PlatePoint{2.0, 2.0}, PlatePoint{inf, 2.0}},
    };
    for (const auto& [from, to] : farAway) {
        CellGrid grid = borderedPlate(5, 5);
        const CellGrid before = grid;
        EXPECT_FALSE(paintStroke(grid, from, to, PaintKind::Hot)) << from.x << ", " << from.y;
        EXPECT_EQ(hotCells(grid), hotCells(before));
    }

    CellGrid empty;
    EXPECT_FALSE(paintStroke(empty, centreOf(0, 0), centreOf(0, 0), PaintKind::Hot));
    CellGrid withoutRows(66);
    EXPECT_FALSE(paintStroke(withoutRows, centreOf(0, 0), centreOf(0, 0), PaintKind::Hot));
}

struct NarrowCase {
    std::size_t columns;
    std::size_t rows;
    bool freed;  // whether a freed edge cell may insulate there
};

// Under 2 cells in either direction an edge insulator has no mirror: the
// missing neighbour would act as 0 K, and a freed 1 x 1 plate would fall
// towards it. There, freeing leaves the edge cells fixed; a grid 2 cells wide
// has its mirrors and frees as usual.
TEST(PaintBounds, FreeingAGridTooNarrowForMirrorsLeavesItsEdgeFixed)
{
    for (const NarrowCase& c : {NarrowCase{1, 1, false}, NarrowCase{5, 1, false}, NarrowCase{1, 5, false},
                                NarrowCase{2, 2, true}, NarrowCase{2, 5, true}}) {
        CellGrid grid(c.columns, std::vector<Cell>(c.rows, cell(250, 240, true, false)));
        // Along the first row and down the first column: every cell.
        const bool across = paintStroke(grid, PlatePoint{-5.0, 0.5}, PlatePoint{10.0, 0.5}, PaintKind::Free);
        const bool down = paintStroke(grid, PlatePoint{0.5, -5.0}, PlatePoint{0.5, 10.0}, PaintKind::Free);
        EXPECT_EQ(across || down, c.freed) << c.columns << " x " << c.rows;
        for (const auto& column : grid) {
            for (const Cell& after : column) {
                EXPECT_EQ(after.fixedTemperature, !c.freed) << c.columns << " x " << c.rows;
                EXPECT_EQ(after.insulator, c.freed) << c.columns << " x " << c.rows;
                EXPECT_EQ(after.temperature, 250.0f);
            }
        }
    }
}

// Painting a material covers the cells a hot stroke would cover, changes
// nothing but their material, and tells whether anything changed.
TEST(PaintMaterial, SameStrokeShapeKeepsTemperatureAndFlags)
{
    const PlatePoint from = centreOf(2, 2);
    const PlatePoint to = centreOf(8, 5);
    CellGrid shape = borderedPlate(12, 9);
    paintStroke(shape, from, to, PaintKind::Hot);

    CellGrid grid = borderedPlate(12, 9);
    editCell(grid, 0, 3, [](Cell& cell) {
        cell.insulator = true;
        cell.fixedTemperature = false;
    });
    const CellGrid before = grid;
    EXPECT_TRUE(paintMaterial(grid, from, to, 2));
    for (std::size_t i = 0; i < grid.size(); ++i) {
        for (std::size_t j = 0; j < grid[i].size(); ++j) {
            const Cell& after = grid[i][j];
            const Cell& was = before[i][j];
            const bool painted = shape[i][j].fixedTemperature && shape[i][j].temperature == 300.0f;
            EXPECT_EQ(after.materialIndex, painted ? 2 : 0) << i << ", " << j;
            EXPECT_EQ(after.temperature, was.temperature);
            EXPECT_EQ(after.previousTemperature, was.previousTemperature);
            EXPECT_EQ(after.fixedTemperature, was.fixedTemperature);
            EXPECT_EQ(after.insulator, was.insulator);
        }
    }
    EXPECT_FALSE(paintMaterial(grid, from, to, 2)) << "painted twice";
    EXPECT_TRUE(paintMaterial(grid, from, from, 0));
    EXPECT_FALSE(paintMaterial(grid, PlatePoint{-30.0, 2.0}, PlatePoint{-30.0, 2.0}, 1)) << "off the grid";
}

} // namespace

namespace {

// Cells fixed at `temperature`, as a picture like hotCells'.
std::vector<std::string> cellsFixedAt(const CellGrid& grid, float temperature)
{
    std::vector<std::string> picture(grid.front().size(), std::string(grid.size(), '.'));
    for (std::size_t i = 0; i < grid.size(); ++i) {
        for (std::size_t j = 0; j < grid[i].size(); ++j) {
            if (grid[i][j].fixedTemperature && grid[i][j].temperature == temperature) {
                picture[j][i] = '#';
            }
        }
    }
    return picture;
}

std::size_t paintedCount(const std::vector<std::string>& picture)
{
    std::size_t count = 0;
    for (const std::string& line : picture) {
        count += static_cast<std::size_t>(std::count(line.begin(), line.end(), '#'));
    }
    return count;
}

} // namespace

// A chosen brush: its temperature on every cell it covers, and the cells
// whose centres lie within its radius of the dab's cell, counted by hand
// (lattice points in a disc: 1, 5, 13, 29 for radii 0 to 3; 1257 for 20, the
// largest, which a larger request is held to).
TEST(ChosenBrush, PaintsItsTemperatureOverItsRadius)
{
    struct Case {
        int radius;
        std::size_t cells;
    };
    const Case cases[] = {{0, 1}, {1, 5}, {2, 13}, {3, 29}, {20, 1257}, {35, 1257}, {-4, 1}};
    for (const Case& c : cases) {
        CellGrid grid(45, std::vector<Cell>(45, cell(250, 250, false, false)));
        EXPECT_TRUE(paintStroke(grid, centreOf(22, 22), centreOf(22, 22), PaintKind::Hot, Brush{412.5f, c.radius}))
            << "radius " << c.radius;
        EXPECT_EQ(paintedCount(cellsFixedAt(grid, 412.5f)), c.cells) << "radius " << c.radius;
        EXPECT_EQ(paintedCount(cellsFixedAt(grid, 250.0f)), 0u) << "radius " << c.radius;
    }

    // Radius 1 along a row: a band three cells high with a cell more at each
    // end, drawn by hand.
    CellGrid band(8, std::vector<Cell>(5, cell(250, 250, false, false)));
    paintStroke(band, centreOf(2, 2), centreOf(5, 2), PaintKind::Hot, Brush{251.0f, 1});
    EXPECT_EQ(cellsFixedAt(band, 251.0f),
              (std::vector<std::string>{"........", "..####..", ".######.", "..####..", "........"}));
}

// The right button's cold paint and the material brush take the radius too;
// the cold paint keeps its 200.
TEST(ChosenBrush, RadiusAppliesToColdAndMaterialStrokes)
{
    CellGrid cold(9, std::vector<Cell>(9, cell(250, 250, false, false)));
    paintStroke(cold, centreOf(4, 4), centreOf(4, 4), PaintKind::Cold, Brush{412.5f, 1});
    EXPECT_EQ(paintedCount(cellsFixedAt(cold, 200.0f)), 5u);
    EXPECT_EQ(paintedCount(cellsFixedAt(cold, 412.5f)), 0u);

    CellGrid material(9, std::vector<Cell>(9, cell(250, 250, false, false)));
    paintMaterial(material, centreOf(4, 4), centreOf(4, 4), 3, 0);
    for (std::size_t i = 0; i < 9; ++i) {
        for (std::size_t j = 0; j < 9; ++j) {
            EXPECT_EQ(material[i][j].materialIndex, i == 4 && j == 4 ? 3 : 0) << i << ", " << j;
        }
    }
}

namespace {

using pelmora::testing::CellPosition;
using pelmora::testing::centreWithin;
using pelmora::testing::sideConnected;

std::set<CellPosition> strokeCellsFixedAt(const CellGrid& grid, float temperature)
{
    std::set<CellPosition> cells;
    for (std::size_t i = 0; i < grid.size(); ++i) {
        for (std::size_t j = 0; j < grid[i].size(); ++j) {
            if (grid[i][j].fixedTemperature && grid[i][j].temperature == temperature) {
                cells.emplace(i, j);
            }
        }
    }
    return cells;
}

// The cells the segment between the centres of cells a and b passes
// through, from points a 64th of a cell apart along it: with the centres at
// whole numbers, a point lies in the cell its coordinates round to.
std::set<CellPosition> sampledCrossing(CellPosition a, CellPosition b)
{
    const auto dx = static_cast<double>(b.first - a.first);
    const auto dy = static_cast<double>(b.second - a.second);
    const auto samples = static_cast<long>(64.0 * (std::abs(dx) + std::abs(dy))) + 1;
    std::set<CellPosition> cells;
    for (long k = 0; k <= samples; ++k) {
        const double t = static_cast<double>(k) / static_cast<double>(samples);
        cells.emplace(static_cast<std::int64_t>(std::floor(a.first + t * dx + 0.5)),
                      static_cast<std::int64_t>(std::floor(a.second + t * dy + 0.5)));
    }
    return cells;
}

struct StrokeLineCase {
    const char* name;
    std::vector<PlatePoint> through;  // painted as one stroke between each two in turn
};

void PrintTo(const StrokeLineCase& c, std::ostream* out)
{
    *out << c.name;
}

class StrokeLine : public ::testing::TestWithParam<StrokeLineCase> {};

// At radius 0 a stroke is a line of cells side by side: both ends, every
// cell its segment passes through, nothing farther than half a diagonal from
// it. At radius 1 it is the band of cells whose centres lie within a cell of
// the segment, as before.
TEST_P(StrokeLine, RadiusZeroIsSideConnectedAndRadiusOneIsTheBand)
{
    const StrokeLineCase& c = GetParam();
    std::vector<CellPosition> ends;
    for (const PlatePoint& p : c.through) {
        ends.emplace_back(static_cast<std::int64_t>(std::floor(p.x)), static_cast<std::int64_t>(std::floor(p.y)));
    }
    const auto near = [&ends](CellPosition p, std::int64_t num, std::int64_t den) {
        for (std::size_t k = 0; k + 1 < ends.size(); ++k) {
            if (centreWithin(p, ends[k], ends[k + 1], num, den)) {
                return true;
            }
        }
        return false;
    };

    CellGrid thin(200, std::vector<Cell>(60, cell(250, 250, false, false)));
    CellGrid band = thin;
    for (std::size_t k = 0; k + 1 < c.through.size(); ++k) {
        paintStroke(thin, c.through[k], c.through[k + 1], PaintKind::Hot, Brush{300.0f, 0});
        paintStroke(band, c.through[k], c.through[k + 1], PaintKind::Hot, Brush{300.0f, 1});
    }

    const std::set<CellPosition> line = strokeCellsFixedAt(thin, 300.0f);
    EXPECT_TRUE(sideConnected(line, ends.front())) << line.size() << " cells";
    EXPECT_EQ(line.count(ends.back()), 1u) << "the last end";
    std::vector<CellPosition> missed;
    for (std::size_t k = 0; k + 1 < ends.size(); ++k) {
        for (const CellPosition& crossed : sampledCrossing(ends[k], ends[k + 1])) {
            if (line.count(crossed) == 0) {
                missed.push_back(crossed);
            }
        }
    }
    EXPECT_TRUE(missed.empty()) << missed.size() << " crossed cells not painted, the first "
                                << missed.front().first << ", " << missed.front().second;
    std::vector<CellPosition> far;
    std::copy_if(line.begin(), line.end(), std::back_inserter(far), [&near](CellPosition p) { return !near(p, 1, 2); });
    EXPECT_TRUE(far.empty()) << far.size() << " cells lie farther than half a diagonal from the stroke, the first "
                             << far.front().first << ", " << far.front().second;

    std::set<CellPosition> expectedBand;
    for (std::int64_t i = 0; i < 200; ++i) {
        for (std::int64_t j = 0; j < 60; ++j) {
            if (near({i, j}, 1, 1)) {
                expectedBand.emplace(i, j);
            }
        }
    }
    EXPECT_TRUE(strokeCellsFixedAt(band, 300.0f) == expectedBand) << "radius 1";
}

INSTANTIATE_TEST_SUITE_P(
    Slopes, StrokeLine,
    ::testing::Values(
        StrokeLineCase{"steep, from inside the end cells", {PlatePoint{10.2, 1.9}, PlatePoint{14.7, 55.1}}},
        StrokeLineCase{"shallow", {centreOf(3, 20), centreOf(190, 27)}},
        StrokeLineCase{"one diagonal step", {centreOf(7, 7), centreOf(8, 8)}},
        StrokeLineCase{"diagonal, through every corner", {centreOf(5, 5), centreOf(45, 45)}},
        StrokeLineCase{"against the diagonal", {centreOf(60, 10), centreOf(20, 50)}},
        StrokeLineCase{"three across to one down, through corners", {centreOf(4, 4), centreOf(37, 15)}},
        StrokeLineCase{"zigzag",
                       {centreOf(10, 10), centreOf(40, 50), centreOf(70, 12), centreOf(71, 55), centreOf(150, 30)}},
        StrokeLineCase{"long, corner to corner", {centreOf(0, 0), centreOf(199, 59)}}));

// A stroke at radius 0 between points far off the grid paints, of the grid,
// just the cells its segment passes through, drawn by hand: a row, a column,
// and along the diagonal (through every corner) the cells on it and beside it.
TEST(StrokeLineFarOff, PaintsTheCellsItPassesThrough)
{
    struct Case {
        PlatePoint from;
        PlatePoint to;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {PlatePoint{-1.0e12, 2.5}, PlatePoint{1.0e12, 2.5}, {"......", "......", "######", "......", "......"}},
        {PlatePoint{4.5, 1.0e12}, PlatePoint{4.5, -1.0e12}, {"....#.", "....#.", "....#.", "....#.", "....#."}},
        {PlatePoint{-1.0e12, -1.0e12}, PlatePoint{1.0e12, 1.0e12}, {"##....", "###...", ".###..", "..###.", "...###"}},
    };
    for (const Case& c : cases) {
        CellGrid grid(6, std::vector<Cell>(5, cell(250, 250, false, false)));
        paintStroke(grid, c.from, c.to, PaintKind::Hot, Brush{300.0f, 0});
        EXPECT_EQ(cellsFixedAt(grid, 300.0f), c.expected);
    }
}

} // namespace
