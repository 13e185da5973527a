// The six built-in initial conditions on the default 1366 x 768 settings
// (455 columns of 256 cells), their random draws and their boundary flags;
// and what the grid tells of its cells: several materials, structure marks.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "RecordingSink.h"

#include "GridChecks.h"
#include "sim/InitialConditions.h"

namespace {

using pelmora::testing::borderedPlate;
using pelmora::testing::editCell;
using pelmora::testing::everyCell;

// The sizes are in pixels and a cell covers three of them each way, with the remainder dropped:
// 1366 / 3 = 455 columns and 768 / 3 = 256 rows. The literals in the tests below depend on these
// numbers.
constexpr unsigned width = 1366;
constexpr unsigned height = 768;
constexpr std::size_t columns = 455;
constexpr std::size_t rows = 256;

// The first and last of the 455 columns and of the 256 rows.
bool isEdge(std::size_t i, std::size_t j)
{
    // 454 and 255 are columns - 1 and rows - 1 written out, so they must change together with the
    // window size.
    return i == 0 || i == 454 || j == 0 || j == 255;
}

// Accepts the whole numbers 200 to 299, the range of rand() % 100 + 200. The range is tested
// first, so the cast to int never sees a NaN or a value too large for it.
bool isRandomValue(float t)
{
    return t >= 200.0f && t <= 299.0f && t == static_cast<float>(static_cast<int>(t));
}

// Builds a new grid at each call and takes its random temperatures from the global rand()
// sequence, so two calls in a row differ unless std::srand comes between them.
CellGrid load(int index) { return pelmora::testing::initialCondition(index, width, height); }

// "what" when `ok` is false, nothing otherwise: one cell's problem for everyCell.
std::string unless(bool ok, const std::string& what) { return ok ? "" : what; }

class EveryInitialCondition : public ::testing::TestWithParam<int> {};

TEST_P(EveryInitialCondition, BuildsAClosedRectangularPlate)
{
    // Made before the load, so that a warning setCell gives while the grid is being filled ends up
    // in the text.
    const pelmora::testing::RecordingSink said;
    const CellGrid grid = load(GetParam());
    EXPECT_EQ(said.text(), "");  // no cell has both flags

    // Fatal checks on the shape come first, because isEdge below assumes exactly 455 x 256 cells.
    ASSERT_EQ(grid.size(), columns);
    for (std::size_t i = 0; i < columns; ++i) {
        ASSERT_EQ(grid[i].size(), rows);
    }
    EXPECT_TRUE(everyCell(grid, [](std::size_t i, std::size_t j, const Cell& cell) {
        // Each unless adds its own words or nothing, so a sound cell gives an empty string and a
        // cell with several problems names them all. Insulators are not fixed, so they too must
        // hold a whole number from 200 to 299.
        return unless(cell.materialIndex == 0, "material " + std::to_string(cell.materialIndex)) +
               unless(cell.previousTemperature == cell.temperature, "previous temperature differs") +
               unless(!(cell.fixedTemperature && cell.insulator), "both flags") +
               unless(!isEdge(i, j) || cell.fixedTemperature || cell.insulator, "open edge") +
               unless(cell.fixedTemperature || isRandomValue(cell.temperature),
                      "free at " + std::to_string(cell.temperature));
    }));
}

// Range leaves out its upper end, so the tests run for 0 to initialConditionCount - 1.
INSTANTIATE_TEST_SUITE_P(All, EveryInitialCondition, ::testing::Range(0, initialConditionCount));

TEST(FixedBorder, EdgeFixedAt200InteriorFree)
{
    EXPECT_TRUE(everyCell(load(0), [](std::size_t i, std::size_t j, const Cell& cell) {
        return unless(cell.fixedTemperature == isEdge(i, j), "fixed flag wrong") +
               unless(!cell.insulator, "insulator") +
               unless(!isEdge(i, j) || cell.temperature == 200.0f, "edge at " + std::to_string(cell.temperature));
    }));
}

TEST(FixedLeftEdge, LeftColumnFixedOtherEdgesInsulate)
{
    EXPECT_TRUE(everyCell(load(1), [](std::size_t i, std::size_t j, const Cell& cell) {
        // The left column is decided before the general edge rule: its two corners also lie on the
        // top and bottom edges, but they must be fixed, not insulating.
        if (i == 0) {
            return unless(cell.fixedTemperature && cell.temperature == 200.0f, "left edge free or not at 200");
        }
        return unless(!cell.fixedTemperature, "fixed") + unless(cell.insulator == isEdge(i, j), "insulator flag wrong");
    }));
}

TEST(HotBlock, BlockOfFixed300CoversColumns114To340Rows65To191)
{
    EXPECT_TRUE(everyCell(load(2), [](std::size_t i, std::size_t j, const Cell& cell) {
        // In whole numbers the quarter points are 455 / 4 = 113 and 3 * 455 / 4 = 341 across, 64
        // and 192 down. The block lies strictly between them, which gives 114 to 340 and 65 to
        // 191, or 227 x 127 cells.
        const bool inBlock = i >= 114 && i <= 340 && j >= 65 && j <= 191;
        if (inBlock) {
            return unless(cell.fixedTemperature && cell.temperature == 300.0f,
                          "block cell free or at " + std::to_string(cell.temperature));
        }
        return unless(cell.fixedTemperature == isEdge(i, j), "fixed flag wrong outside the block");
    }));
}

TEST(Lattices, LatticePointsAreFixedOrInsulatingButEdgesStayFixed)
{
    // The two grids hold different random values, since nothing reseeds between the loads. That
    // does not matter here: the checks read just the flags and the temperatures of fixed cells.
    const CellGrid fixedLattice = load(3);
    const CellGrid insulatorLattice = load(4);
    // True for points in column 0 and row 0 as well, so the checks below combine it with isEdge.
    // The right and bottom edges hold no lattice points, as 454 and 255 are not multiples of 8.
    const auto lattice = [](std::size_t i, std::size_t j) { return i % 8 == 0 && j % 8 == 0; };
    EXPECT_TRUE(everyCell(fixedLattice, [&](std::size_t i, std::size_t j, const Cell& cell) {
        return unless(cell.fixedTemperature == (isEdge(i, j) || lattice(i, j)), "fixed flag wrong") +
               unless(!cell.fixedTemperature || cell.temperature == 200.0f,
                      "fixed at " + std::to_string(cell.temperature));
    })) << "FixedLattice";
    std::size_t insulators = 0;
    EXPECT_TRUE(everyCell(insulatorLattice, [&](std::size_t i, std::size_t j, const Cell& cell) {
        // Counted as a side effect of the check, so the total is right only if the lambda runs
        // once for each cell.
        insulators += cell.insulator ? 1 : 0;
        return unless(cell.fixedTemperature == isEdge(i, j), "fixed flag wrong") +
               unless(cell.insulator == (lattice(i, j) && !isEdge(i, j)), "insulator flag wrong");
    })) << "InsulatorLattice";
    // i = 8..448 and j = 8..248: 56 x 31 points; i = 448 is not an edge column.
    EXPECT_EQ(insulators, 56u * 31u);
    // 448 = 56 * 8 is the last lattice column. 453 is the last column inside the edge and no
    // multiple of 8, so its cell stays free.
    EXPECT_TRUE(fixedLattice[448][8].fixedTemperature);
    EXPECT_FALSE(fixedLattice[453][8].fixedTemperature);
}

TEST(BorderRamp, EdgeRisesLinearlyFromLeftToRight)
{
    const CellGrid grid = load(5);
    EXPECT_EQ(grid[0][100].temperature, 200.0f);
    // 91 is a fifth of 455, so the ramp gives 200 + 9100 / 455 = 220 with no rounding and can be
    // compared exactly. The divisor is the number of columns, not columns - 1, which is why the
    // right edge stops short of 300.
    EXPECT_EQ(grid[91][0].temperature, 220.0f);
    EXPECT_EQ(grid[91][rows - 1].temperature, 220.0f);
    // 200 + 100 * 454 / 455 = 299.78022, by hand.
    EXPECT_NEAR(grid[columns - 1][0].temperature, 299.78022f, 1e-4f);
    EXPECT_TRUE(everyCell(grid, [&grid](std::size_t i, std::size_t j, const Cell& cell) {
        // The right column comes first because its whole height takes the ramp's last value,
        // corners included. In the other columns the ramp applies to the top and bottom cells.
        if (i == columns - 1) {
            return unless(cell.fixedTemperature && cell.temperature == grid[columns - 1][0].temperature,
                          "right edge differs from its top cell");
        }
        if (j != 0 && j != rows - 1) {
            // Written as a std::string because the lambda's return type is deduced: a plain ""
            // would conflict with the other returns and not compile.
            return std::string();
        }
        // The comparison is exact, so the order of the float operations counts: multiply, divide,
        // then add. Another order could round differently in the last bit.
        const float expected = 200.0f + (static_cast<float>(i) * 100.0f) / 455.0f;
        return unless(cell.fixedTemperature && cell.temperature == expected,
                      "at " + std::to_string(cell.temperature) + ", expected " + std::to_string(expected));
    }));
}

// The random temperatures come from rand() in fill order: columns from the
// left, rows from the top, one draw per random cell and none for the others.
std::vector<float> drawsInFillOrder(const CellGrid& grid, bool includeInsulators)
{
    std::vector<float> values;
    for (const auto& column : grid) {
        for (const Cell& cell : column) {
            // Fixed cells are left out because their temperatures are set, not drawn. Without
            // includeInsulators the result holds the free conducting cells alone.
            if (!cell.fixedTemperature && (includeInsulators || !cell.insulator)) {
                values.push_back(cell.temperature);
            }
        }
    }
    return values;
}

// Goes on from wherever the rand() sequence stands, so the caller must seed it again first to get
// the draws a load made.
std::vector<float> expectedDraws(std::size_t count)
{
    std::vector<float> values;
    for (std::size_t k = 0; k < count; ++k) {
        // Whole numbers this small are exact in a float, so the lists can be compared with ==.
        values.push_back(static_cast<float>(std::rand() % 100) + 200.0f);
    }
    return values;
}

class RandomDraws : public ::testing::TestWithParam<int> {};

TEST_P(RandomDraws, FollowRandInFillOrder)
{
    // Every non-fixed cell, insulators included, draws exactly once.
    std::srand(20261215u);
    // The load has to finish before the second srand, since both sides use the same generator. A
    // draw wasted on a fixed cell, or a different fill order, would shift the values that follow
    // and make the lists differ.
    const std::vector<float> loaded = drawsInFillOrder(load(GetParam()), true);
    std::srand(20261215u);
    EXPECT_EQ(loaded, expectedDraws(loaded.size()));
}

INSTANTIATE_TEST_SUITE_P(All, RandomDraws, ::testing::Range(0, initialConditionCount));

// A plain TEST can share the name RandomDraws with the parameterised fixture, because GoogleTest
// registers that one's tests under All/RandomDraws.
TEST(RandomDraws, FixedBorderAndInsulatorLatticeDrawForTheSameCells)
{
    std::srand(7u);
    const CellGrid fixedBorder = load(0);
    std::srand(7u);
    const CellGrid insulatorLattice = load(4);
    // From equal seeds the grids agree only if lattice insulators draw too. If they did not, the
    // values after the first one, at (8, 8), would come one draw early.
    EXPECT_TRUE(everyCell(insulatorLattice, [&fixedBorder](std::size_t i, std::size_t j, const Cell& cell) {
        return unless(cell.temperature == fixedBorder[i][j].temperature,
                      std::to_string(cell.temperature) + ", FixedBorder " +
                          std::to_string(fixedBorder[i][j].temperature));
    }));
}

TEST(RandomDraws, DrawsContinueFromOneLoadToTheNext)
{
    // Nothing is seeded here on purpose. Both lists have the same length, so they differ through
    // their values; a load that seeded the generator itself would make them equal.
    const std::vector<float> first = drawsInFillOrder(load(0), false);
    const std::vector<float> second = drawsInFillOrder(load(0), false);
    EXPECT_NE(first, second);
}

TEST(LoadInitialCondition, UnknownNumberLeavesTheGridAlone)
{
    CellGrid grid = load(2);
    const CellGrid before = grid;
    // -1 and 6 lie just outside the valid numbers 0 to 5.
    for (const int index : {-1, 6, 9, 1000}) {
        fillInitialCondition(grid, index, width, height);
        // Fatal, because the cells read next exist only if the size was kept. Both lie in
        // HotBlock's block, fixed at 300, which no random draw can reach.
        ASSERT_EQ(grid.size(), before.size());
        EXPECT_EQ(grid[200][100].temperature, before[200][100].temperature);
        EXPECT_EQ(grid[120][70].fixedTemperature, before[120][70].fixedTemperature);
    }
}

// A window size in pixels with the grid expected from it, each side divided by three and rounded
// down: 5 x 5 gives 1 x 1, and a side of 2 gives 0.
struct TinyCase {
    unsigned width;
    unsigned height;
    std::size_t columns;
    std::size_t rows;
};

// GoogleTest finds this by its name and by the namespace of TinyCase, and uses it to print the
// parameter readably instead of as raw bytes.
void PrintTo(const TinyCase& c, std::ostream* out) { *out << c.width << " x " << c.height; }

class TinySettings : public ::testing::TestWithParam<TinyCase> {};

TEST_P(TinySettings, GiveDegenerateButWellFormedGrids)
{
    for (int index = 0; index < initialConditionCount; ++index) {
        // A new grid for each condition, so that a size left by the one before cannot satisfy the
        // check.
        CellGrid grid;
        fillInitialCondition(grid, index, GetParam().width, GetParam().height);
        ASSERT_EQ(grid.size(), GetParam().columns);
        for (const auto& column : grid) {
            EXPECT_EQ(column.size(), GetParam().rows);
            for (const Cell& cell : column) {
                // With a single row or a single column each cell lies on an edge, so none may be
                // left open. Grids with no cells pass on their sizes.
                EXPECT_TRUE(cell.fixedTemperature || cell.insulator);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, TinySettings,
                         ::testing::Values(TinyCase{2, 200, 0, 66}, TinyCase{200, 2, 66, 0},
                                           TinyCase{5, 5, 1, 1}, TinyCase{9, 3, 3, 1},
                                           TinyCase{3, 9, 1, 3}));

TEST(SetCell, BothFlagsWarnButTheCellIsKept)
{
    Cell cell;
    const pelmora::testing::RecordingSink said;
    // The flags contradict each other, yet the call stores them along with the temperature, which
    // goes into both the current and the previous field.
    setCell(cell, 250.0f, true, true);
    EXPECT_EQ(said.text(),
              "Warning: A cell cannot have fixed temperature and be an insulator!\n"
              "Check your initial condition setting!\n");
    EXPECT_TRUE(cell.fixedTemperature);
    EXPECT_TRUE(cell.insulator);
    EXPECT_EQ(cell.temperature, 250.0f);
    EXPECT_EQ(cell.previousTemperature, 250.0f);

    // A new sink, so the first warning is not in the text compared. The cell still has both flags
    // from the first call, so silence here shows that the warning depends on the new arguments,
    // not on the old state.
    const pelmora::testing::RecordingSink saidLater;
    setCell(cell, 210.0f, false, true);
    EXPECT_EQ(saidLater.text(), "");
}

// The boundary lines and the probe's material name follow this count, so a
// plate whose materials change only from column to column counts as much as
// one where they change from row to row.
TEST(SeveralMaterials, AnyCellOfAnotherMaterialCountsWhicheverWayItLies)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough, as the lambdas in the table capture nothing.
        bool (*otherMaterial)(std::size_t column, std::size_t row);
        bool several;
    };
    // The grid is 5 columns by 3 rows, so (4, 2) is its last cell. "all of another" expects false
    // because cells are compared with one another, not with material 0.
    const Case cases[] = {
        {"one material", [](std::size_t, std::size_t) { return false; }, false},
        {"one column of another (changes left to right only)", [](std::size_t i, std::size_t) { return i == 2; },
         true},
        {"one row of another (changes up and down only)", [](std::size_t, std::size_t j) { return j == 1; }, true},
        {"the last cell", [](std::size_t i, std::size_t j) { return i == 4 && j == 2; }, true},
        {"all of another", [](std::size_t, std::size_t) { return true; }, false},
    };
    for (const Case& c : cases) {
        CellGrid grid(5, CellGrid::Column(3));
        for (std::size_t i = 0; i < grid.size(); ++i) {
            for (std::size_t j = 0; j < grid[i].size(); ++j) {
                Cell cell;
                cell.materialIndex = c.otherMaterial(i, j) ? 2 : 0;
                grid.setCell(i, j, cell);
            }
        }
        EXPECT_EQ(holdsSeveralMaterials(grid), c.several) << c.name;
    }
    EXPECT_FALSE(holdsSeveralMaterials(CellGrid())) << "an empty grid";
}

// Every write that can change the structure marks the grid: its revision
// changes, to one no other grid holds. The step's write-back of temperatures,
// and a cell written as it was, keep it.
TEST(StructureRevision, ChangesWithEveryStructuralWriteAndNoOther)
{
    struct Case {
        const char* name;
        void (*write)(CellGrid& grid);
        bool marks;
    };
    // On a 4 x 3 plate whose edge is fixed at 200; cell (1, 1) is free.
    const Case cases[] = {
        {"assign, to the same size", [](CellGrid& grid) { grid.assign(4, CellGrid::Column(3)); }, true},
        {"another material", [](CellGrid& grid) { editCell(grid, 1, 1, [](Cell& cell) { cell.materialIndex = 2; }); },
         true},
        {"a free cell fixed",
         [](CellGrid& grid) { editCell(grid, 1, 1, [](Cell& cell) { cell.fixedTemperature = true; }); }, true},
        {"a fixed cell freed",
         [](CellGrid& grid) { editCell(grid, 0, 1, [](Cell& cell) { cell.fixedTemperature = false; }); }, true},
        {"an edge cell insulating", [](CellGrid& grid) {
             // Both flags change in one edit, so the cell is never written as fixed and insulating
             // at once.
             editCell(grid, 0, 1, [](Cell& cell) {
                 cell.fixedTemperature = false;
                 cell.insulator = true;
             });
         }, true},
        {"a fixed cell's temperature", [](CellGrid& grid) {
             editCell(grid, 0, 1, [](Cell& cell) { cell.temperature = cell.previousTemperature = 210.0f; });
         }, true},
        {"a free cell's temperatures, written whole",
         [](CellGrid& grid) { editCell(grid, 1, 1, [](Cell& cell) { cell.temperature = 260.0f; }); }, true},
        {"a cell written as it was", [](CellGrid& grid) { editCell(grid, 1, 1, [](Cell&) {}); }, false},
        {"the step's write-back", [](CellGrid& grid) { grid.setTemperatures(1, 1, 260.0f, 250.0f); }, false},
    };
    for (const Case& c : cases) {
        CellGrid grid = borderedPlate(4, 3);
        // Built the same way as grid and never changed, to show that equal contents do not give
        // equal revisions.
        const CellGrid other = borderedPlate(4, 3);
        const std::uint64_t before = grid.structureRevision();
        c.write(grid);
        EXPECT_EQ(grid.structureRevision() != before, c.marks) << c.name;
        // Checked for the writes that do not mark as well: there the grid keeps its own revision,
        // which still differs from its twin's.
        EXPECT_NE(grid.structureRevision(), other.structureRevision()) << c.name;
    }
}

// A copy holds the same structure and keeps the revision until it changes;
// the grid it came from keeps its own.
TEST(StructureRevision, CopiesShareItUntilEitherChanges)
{
    CellGrid grid = borderedPlate(4, 3);
    CellGrid copy = grid;
    EXPECT_EQ(copy.structureRevision(), grid.structureRevision());

    // Kept as a number, since the grid itself is changed further down.
    const std::uint64_t original = grid.structureRevision();
    editCell(copy, 1, 1, [](Cell& cell) { cell.fixedTemperature = true; });
    EXPECT_NE(copy.structureRevision(), original);
    EXPECT_EQ(grid.structureRevision(), original);

    // Marked and not yet read: the copy shares the revision the grid then takes.
    grid.assign(2, CellGrid::Column(2));
    copy = grid;
    EXPECT_EQ(copy.structureRevision(), grid.structureRevision());
    // Without this the equality above would also hold if assign had left the old revision in
    // place.
    EXPECT_NE(grid.structureRevision(), original);
}

} // namespace
