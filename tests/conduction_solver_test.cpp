// The implicit conduction step: its equations, its physics and its rebuilds.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "sim/ConductionSolver.h"
#include "sim/InitialConditions.h"

namespace {

MaterialLibrary aluminium()
{
    MaterialLibrary library;
    library.push_back(Material(PELMORA_ASSETS "/AluminumData.txt"));
    return library;
}

// A grid built cell by cell: every cell free at `temperature` unless changed.
CellGrid uniformGrid(std::size_t columns, std::size_t rows, float temperature)
{
    CellGrid grid(columns, std::vector<Cell>(rows));
    for (auto& column : grid) {
        for (Cell& cell : column) {
            setCell(cell, temperature, false, false);
        }
    }
    return grid;
}

CellGrid initialCondition(int index, unsigned width, unsigned height)
{
    CellGrid grid;
    fillInitialCondition(grid, index, width, height);
    return grid;
}

float coefficient(const ConductionSolver& solver, const CellGrid&, std::size_t i, std::size_t j,
                  std::size_t ni, std::size_t nj)
{
    return solver.matrix.coeff(solver.unknownIndex[i][j], solver.unknownIndex[ni][nj]);
}

// FixedLeftEdge as a freshly started program loads it (rand never seeded).
CellGrid freshFixedLeftEdge(unsigned width, unsigned height)
{
    std::srand(1u);
    return initialCondition(1, width, height);
}

// The time step after `downs` presses of Down from the starting 0.001.
float timeStepAfterDowns(int downs)
{
    float timeStep = 0.001f;
    for (int press = 0; press < downs; ++press) {
        timeStep *= 0.1f;
    }
    return timeStep;
}

class InsulatorRows : public ::testing::Test {
protected:
    void assemble(CellGrid& grid)
    {
        solver.renumber(grid, true);
        solver.assemble(grid, materials);
        solver.buildMatrix();
    }

    MaterialLibrary materials = aluminium();
    ConductionSolver solver;
};

// FixedLeftEdge on 5 x 4 cells: column 0 fixed, the other edge cells insulate.
TEST_F(InsulatorRows, EdgeInsulatorMirrorsTheMissingNeighbour)
{
    CellGrid grid = initialCondition(1, 15, 12);
    assemble(grid);
    EXPECT_EQ(coefficient(solver, grid, 2, 0, 2, 1), -0.5f);
    EXPECT_EQ(coefficient(solver, grid, 2, 0, 1, 0), -0.25f);
    EXPECT_EQ(coefficient(solver, grid, 2, 0, 3, 0), -0.25f);
    // The row holds the diagonal and these three entries only.
    const auto row = solver.unknownIndex[2][0];
    int entries = 0;
    for (int k = 0; k < solver.matrix.outerSize(); ++k) {
        for (ConductionSolver::SparseMatrix::InnerIterator it(solver.matrix, k); it; ++it) {
            entries += it.row() == row ? 1 : 0;
        }
    }
    EXPECT_EQ(entries, 4);
}

TEST_F(InsulatorRows, CornerInsulatorMirrorsBothMissingNeighbours)
{
    CellGrid grid = initialCondition(1, 15, 12);
    assemble(grid);
    EXPECT_EQ(coefficient(solver, grid, 4, 0, 3, 0), -0.5f);
    EXPECT_EQ(coefficient(solver, grid, 4, 0, 4, 1), -0.5f);
    EXPECT_EQ(coefficient(solver, grid, 4, 3, 3, 3), -0.5f);
    EXPECT_EQ(coefficient(solver, grid, 4, 3, 4, 2), -0.5f);
}

TEST_F(InsulatorRows, FixedOppositeNeighbourCountsTwiceOnTheRightHandSide)
{
    // 3 x 3: the top-middle cell insulates, the centre is fixed at 260 and
    // every other cell is fixed at 200.
    CellGrid grid = uniformGrid(3, 3, 200.0f);
    for (auto& column : grid) {
        for (Cell& cell : column) {
            setCell(cell, 200.0f, true, false);
        }
    }
    setCell(grid[1][1], 260.0f, true, false);
    setCell(grid[1][0], 250.0f, false, true);
    solver.timeStep = 0.0f;
    assemble(grid);

    ASSERT_EQ(solver.unknownCount, 1);
    // 0.25 x 260 for the mirrored slot and the real one, 0.25 x 200 left and right.
    EXPECT_FLOAT_EQ(solver.rhs[0], 0.5f * 260.0f + 0.5f * 200.0f);
    EXPECT_EQ(solver.matrix.coeff(0, 0), 1.0f);
}

TEST_F(InsulatorRows, DiagonalIsOnePlusRhoCDtOverK)
{
    CellGrid grid = uniformGrid(3, 3, 250.0f);
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            if (i != 1 || j != 1) setCell(grid[i][j], 200.0f, true, false);
        }
    }
    grid[1][1].previousTemperature = 240.0f;
    solver.timeStep = 0.5f;
    assemble(grid);

    const Material& m = materials[0];
    float a = m.densityAt(250.0f) * 0.5f;
    a = m.heatCapacityAt(250.0f) * a;
    const float s = a / m.thermalConductivityAt(250.0f);
    EXPECT_EQ(solver.matrix.coeff(0, 0), s + 1.0f);
    EXPECT_EQ(solver.rhs[0], 240.0f * s + 200.0f);  // previous temperature, four fixed neighbours
}

// Time step 0 makes s = 0: one step solves the discrete Laplace problem.
TEST(SteadyState, BorderRampGivesTheExactLinearRamp)
{
    const MaterialLibrary materials = aluminium();
    CellGrid grid = initialCondition(5, 90, 60);  // 30 x 20 cells
    ConductionSolver solver;
    solver.timeStep = 0.0f;
    solver.step(grid, materials, true);

    EXPECT_TRUE(solver.lastStep.solved);
    const float columns = static_cast<float>(grid.size());
    for (std::size_t i = 1; i + 1 < grid.size(); ++i) {
        for (std::size_t j = 1; j + 1 < grid[i].size(); ++j) {
            EXPECT_NEAR(grid[i][j].temperature, 200.0f + 100.0f * static_cast<float>(i) / columns, 2e-3f)
                << i << ", " << j;
        }
    }
}

TEST(SteadyState, FixedLeftEdgeSettlesAt200Everywhere)
{
    const MaterialLibrary materials = aluminium();
    CellGrid grid = initialCondition(1, 30, 24);  // 10 x 8 cells
    ConductionSolver solver;
    solver.timeStep = 0.0f;
    solver.step(grid, materials, true);

    for (const auto& column : grid) {
        for (const Cell& cell : column) {
            EXPECT_NEAR(cell.temperature, 200.0f, 1e-3f);
        }
    }
}

class MaximumPrinciple : public ::testing::TestWithParam<int> {};

// Conduction creates no new extremes: every free temperature stays within the
// range of the initial and fixed values.
TEST_P(MaximumPrinciple, NoTemperatureLeavesTheInitialRange)
{
    const MaterialLibrary materials = aluminium();
    CellGrid grid = initialCondition(GetParam(), 120, 90);  // 40 x 30 cells
    float lowest = std::numeric_limits<float>::max();
    float highest = std::numeric_limits<float>::lowest();
    for (const auto& column : grid) {
        for (const Cell& cell : column) {
            lowest = std::min(lowest, cell.temperature);
            highest = std::max(highest, cell.temperature);
        }
    }

    ConductionSolver solver;
    // The solve stops at a relative residual of 2^-23; with s near 0.01 that
    // leaves errors of order 1e-3 K, well inside this slack.
    const float slack = 1e-4f * (highest - lowest);
    for (int stepNumber = 0; stepNumber < 150; ++stepNumber) {
        solver.step(grid, materials, stepNumber == 0);
        for (const auto& column : grid) {
            for (const Cell& cell : column) {
                ASSERT_GE(cell.temperature, lowest - slack) << "step " << stepNumber;
                ASSERT_LE(cell.temperature, highest + slack) << "step " << stepNumber;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, MaximumPrinciple, ::testing::Range(0, initialConditionCount));

float largestChange(const CellGrid& before, const CellGrid& after)
{
    float change = 0.0f;
    for (std::size_t i = 0; i < before.size(); ++i) {
        for (std::size_t j = 0; j < before[i].size(); ++j) {
            change = std::max(change, std::fabs(after[i][j].temperature - before[i][j].temperature));
        }
    }
    return change;
}

TEST(TimeStep, LargerStepChangesTheFieldLessPerStep)
{
    const MaterialLibrary materials = aluminium();
    std::srand(3u);
    const CellGrid start = initialCondition(0, 120, 90);

    float previousChange = std::numeric_limits<float>::max();
    for (const float timeStep : {0.001f, 0.1f, 10.0f, 1000.0f}) {
        CellGrid grid = start;
        ConductionSolver solver;
        solver.timeStep = timeStep;
        solver.step(grid, materials, true);
        const float change = largestChange(start, grid);
        EXPECT_LT(change, previousChange) << "time step " << timeStep;
        previousChange = change;
    }
    EXPECT_LT(previousChange, 0.1f);
}

TEST(Step, WriteBackKeepsThePreviousTemperatureAndLeavesFixedCellsAlone)
{
    const MaterialLibrary materials = aluminium();
    CellGrid grid = initialCondition(2, 120, 90);
    const CellGrid start = grid;
    ConductionSolver solver;
    solver.step(grid, materials, true);
    for (std::size_t i = 0; i < grid.size(); ++i) {
        for (std::size_t j = 0; j < grid[i].size(); ++j) {
            const Cell& cell = grid[i][j];
            if (cell.fixedTemperature) {
                EXPECT_EQ(cell.temperature, start[i][j].temperature);
                EXPECT_EQ(cell.previousTemperature, start[i][j].previousTemperature);
            } else {
                EXPECT_EQ(cell.previousTemperature, start[i][j].temperature);
            }
        }
    }
}

TEST(Rebuild, HappensOnResetOrChangedShapeOnly)
{
    const MaterialLibrary materials = aluminium();
    ConductionSolver solver;
    CellGrid grid = initialCondition(0, 60, 45);  // 20 x 15

    EXPECT_TRUE(solver.renumber(grid, false));  // nothing numbered yet
    EXPECT_EQ(solver.unknownCount, 18 * 13);
    EXPECT_FALSE(solver.renumber(grid, false));
    EXPECT_TRUE(solver.renumber(grid, true));

    // Same width, reset not asked: the old numbering is reused as it stands,
    // even though the lattice fixes more cells.
    CellGrid lattice = initialCondition(3, 60, 45);
    EXPECT_FALSE(solver.renumber(lattice, false));
    EXPECT_EQ(solver.unknownCount, 18 * 13);
    EXPECT_TRUE(solver.renumber(lattice, true));
    EXPECT_LT(solver.unknownCount, 18 * 13);

    CellGrid wider = initialCondition(0, 63, 45);
    EXPECT_TRUE(solver.renumber(wider, false));
    EXPECT_EQ(solver.unknownCount, 19 * 13);

    // A changed column length with the same width would read past the end of
    // the old numbering's columns.
    CellGrid taller = initialCondition(0, 63, 60);
    EXPECT_TRUE(solver.renumber(taller, false));
    EXPECT_EQ(solver.unknownCount, 19 * 18);
}

TEST(Rebuild, NumberingRunsColumnByColumnSkippingFixedCells)
{
    ConductionSolver solver;
    const CellGrid grid = initialCondition(0, 12, 12);  // 4 x 4, 2 x 2 free
    solver.renumber(grid, true);
    EXPECT_EQ(solver.unknownIndex[0], (std::vector<std::int32_t>{-1, -1, -1, -1}));
    EXPECT_EQ(solver.unknownIndex[1], (std::vector<std::int32_t>{-1, 0, 1, -1}));
    EXPECT_EQ(solver.unknownIndex[2], (std::vector<std::int32_t>{-1, 2, 3, -1}));
    EXPECT_EQ(solver.matrix.rows(), 4);
    EXPECT_EQ(solver.rhs.size(), 4);
}

struct DegenerateCase {
    unsigned width;
    unsigned height;
    int initialCondition;
};

void PrintTo(const DegenerateCase& c, std::ostream* out)
{
    *out << c.width << " x " << c.height << ", initial condition " << c.initialCondition;
}

class DegenerateGrid : public ::testing::TestWithParam<DegenerateCase> {};

// Grids without unknowns, without cells or too small to mirror an insulator
// step without reading outside the grid.
TEST_P(DegenerateGrid, StepsWithoutHarm)
{
    const MaterialLibrary materials = aluminium();
    CellGrid grid = initialCondition(GetParam().initialCondition, GetParam().width, GetParam().height);
    const CellGrid start = grid;
    ConductionSolver solver;
    solver.step(grid, materials, true);
    solver.step(grid, materials, false);
    for (std::size_t i = 0; i < grid.size(); ++i) {
        for (std::size_t j = 0; j < grid[i].size(); ++j) {
            EXPECT_TRUE(std::isfinite(grid[i][j].temperature));
            if (grid[i][j].fixedTemperature) {
                EXPECT_EQ(grid[i][j].temperature, start[i][j].temperature);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tiny, DegenerateGrid,
                         ::testing::Values(DegenerateCase{6, 6, 0},     // 2 x 2, every cell fixed
                                           DegenerateCase{2, 300, 0},   // no columns
                                           DegenerateCase{300, 2, 1},   // columns without cells
                                           DegenerateCase{5, 5, 1},     // one fixed cell
                                           DegenerateCase{9, 3, 1},     // 3 x 1: insulators without mirror
                                           DegenerateCase{300, 3, 1},   // 100 x 1
                                           DegenerateCase{6, 30, 1}));  // 2 x 10

TEST(Step, EveryCellFixedLeavesTheGridUnchanged)
{
    const MaterialLibrary materials = aluminium();
    CellGrid grid = initialCondition(0, 6, 6);
    const CellGrid start = grid;
    ConductionSolver solver;
    solver.step(grid, materials, true);
    EXPECT_EQ(solver.unknownCount, 0);
    EXPECT_EQ(largestChange(start, grid), 0.0f);
}

TEST(Step, OutOfRangeTemperaturesReportEachLookupOfEachCellEveryStep)
{
    const MaterialLibrary materials = aluminium();
    CellGrid grid = initialCondition(0, 15, 12);  // 5 x 4 cells, 3 x 2 free
    grid[2][1].temperature = 50.0f;
    grid[2][1].previousTemperature = 50.0f;
    ConductionSolver solver;
    solver.timeStep = 1e6f;  // keeps the cold cell cold for the second step

    ::testing::internal::CaptureStdout();
    solver.step(grid, materials, true);
    const std::string first = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(first,
              "Temperature of 50 is out of range for the density of Aluminum.\n"
              "Temperature of 50 is out of range for the heat capacity of Aluminum.\n"
              "Temperature of 50 is out of range for the thermal conductivity of Aluminum.\n");

    ::testing::internal::CaptureStdout();
    solver.step(grid, materials, false);
    const std::string second = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(second.begin(), second.end(), '\n'), 3);
    EXPECT_NE(second.find(" is out of range for the thermal conductivity of Aluminum."), std::string::npos);
}

} // namespace

namespace {

// Single-precision BiCGSTAB breaks down (returns NaN) on this field at a time
// step of 1e-6: the step must keep the field and say so once per reset.
TEST(Breakdown, KeepsTheFieldAndWarnsOncePerReset)
{
    const MaterialLibrary materials = aluminium();
    CellGrid grid = freshFixedLeftEdge(1366, 384);  // 455 x 128
    const CellGrid start = grid;
    ConductionSolver solver;
    solver.timeStep = timeStepAfterDowns(3);

    ::testing::internal::CaptureStdout();
    solver.step(grid, materials, true);
    ASSERT_TRUE(solver.lastStep.brokeDown);
    solver.step(grid, materials, false);
    const std::string output = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(output, "Warning: the linear solver broke down at time step 1e-06; "
                      "the temperatures were left unchanged.\n");
    for (std::size_t i = 0; i < grid.size(); ++i) {
        for (std::size_t j = 0; j < grid[i].size(); ++j) {
            ASSERT_EQ(grid[i][j].temperature, start[i][j].temperature);
            ASSERT_EQ(grid[i][j].previousTemperature, start[i][j].previousTemperature);
        }
    }

    ::testing::internal::CaptureStdout();
    solver.step(grid, materials, true);
    EXPECT_NE(::testing::internal::GetCapturedStdout(), "");
}

} // namespace

namespace {

// Here BiCGSTAB reports convergence on its recursive residual while the true
// residual exceeds the right-hand side tenfold: the "solution" holds values
// tens of thousands of kelvin below anything in the field. It must not be
// written back.
TEST(Breakdown, ConvergedButOutOfBoundsSolutionIsRejected)
{
    const MaterialLibrary materials = aluminium();
    CellGrid grid = freshFixedLeftEdge(600, 300);  // 200 x 100
    const CellGrid start = grid;
    ConductionSolver solver;
    solver.timeStep = timeStepAfterDowns(3);

    ::testing::internal::CaptureStdout();
    solver.step(grid, materials, true);
    EXPECT_TRUE(solver.lastStep.outOfBounds);
    solver.step(grid, materials, false);
    const std::string output = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(output, "Warning: the linear solver returned temperatures outside the field's range at time step "
                      "1e-06; the temperatures were left unchanged.\n");
    EXPECT_EQ(largestChange(start, grid), 0.0f);
}

} // namespace

namespace {

// At 1e-8 on 100 x 50 cells the first attempt runs into the step's iteration
// cap (16 per column plus row) without lowering the true residual: it is
// dropped, the field stays, and the unchanged system is not solved again.
TEST(Bounds, StalledAttemptIsDroppedAndNotRepeated)
{
    const MaterialLibrary materials = aluminium();
    CellGrid grid = freshFixedLeftEdge(300, 150);  // 100 x 50
    const CellGrid start = grid;
    ConductionSolver solver;
    solver.timeStep = timeStepAfterDowns(5);

    solver.step(grid, materials, true);
    EXPECT_EQ(solver.lastStep.attempts, 1);
    EXPECT_EQ(solver.lastStep.iterations, ConductionSolver::iterationsPerGridLine * (100 + 50));
    EXPECT_TRUE(solver.lastStep.stalled);
    EXPECT_FALSE(solver.lastStep.brokeDown);
    EXPECT_EQ(largestChange(start, grid), 0.0f);

    solver.step(grid, materials, false);
    EXPECT_TRUE(solver.lastStep.repeated);
    EXPECT_EQ(solver.lastStep.attempts, 0);
    EXPECT_EQ(largestChange(start, grid), 0.0f);
}

} // namespace
