// The implicit conduction step: its equations, its physics and its rebuilds.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include <Eigen/Dense>

#include <gtest/gtest.h>
#include "RecordingSink.h"

#include "solver/ConductionSolver.h"
#include "AssembledSystem.h"
#include "sim/InitialConditions.h"
#include "sim/PlateEditing.h"
#include "GridChecks.h"
#include "ScratchDirectory.h"

namespace {

using pelmora::testing::everyCell;
using pelmora::testing::denseSolution;
using pelmora::testing::initialCondition;
using pelmora::testing::largestDeviation;
using pelmora::testing::ReferenceSolve;
using pelmora::testing::referenceSolve;
using pelmora::testing::sameCell;
using pelmora::testing::editCell;
using pelmora::testing::setCellAt;
using pelmora::testing::temperatureRange;
using pelmora::testing::uniformGrid;
using pelmora::testing::ScratchDirectory;

using pelmora::testing::aluminium;

float coefficient(const ConductionSolver& solver, const CellGrid&, std::size_t i, std::size_t j,
                  std::size_t ni, std::size_t nj)
{
    return solver.systemMatrix().coeff(solver.numbering()[i][j], solver.numbering()[ni][nj]);
}

class InsulatorRows : public ::testing::Test {
protected:
    void assemble(CellGrid& grid)
    {
        solver.restart();
        solver.renumber(grid);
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
    const auto row = solver.numbering()[2][0];
    int entries = 0;
    for (int k = 0; k < solver.systemMatrix().outerSize(); ++k) {
        for (ConductionSolver::SparseMatrix::InnerIterator it(solver.systemMatrix(), k); it; ++it) {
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
    Cell fixedCell;
    setCell(fixedCell, 200.0f, true, false);
    CellGrid grid(3, CellGrid::Column(3, fixedCell));
    setCellAt(grid, 1, 1, 260.0f, true, false);
    setCellAt(grid, 1, 0, 250.0f, false, true);
    solver.setTimeStep(0.0f);
    assemble(grid);

    ASSERT_EQ(solver.unknowns(), 1);
    // 0.25 x 260 for the mirrored slot and the real one, 0.25 x 200 left and right.
    EXPECT_FLOAT_EQ(solver.rightHandSide()[0], 0.5f * 260.0f + 0.5f * 200.0f);
    EXPECT_EQ(solver.systemMatrix().coeff(0, 0), 1.0f);
}

// The shipped table, by hand at 250 K, halfway between its 200 K and 300 K
// rows: density (2.718 + 2.702) / 2 = 2.710, heat capacity (798 + 903) / 2 =
// 850.5, conductivity 237. With a time step of 1, s = 2.710 x 850.5 / 237 =
// 9.7251266, so the diagonal is 10.7251266 and, with a previous temperature of
// 240 and four neighbours fixed at 200, the right-hand side is
// 240 s + 4 x 0.25 x 200 = 2534.03038.
TEST_F(InsulatorRows, DiagonalAndRightHandSideFromTheShippedTable)
{
    CellGrid grid = uniformGrid(3, 3, 250.0f);
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            if (i != 1 || j != 1) setCellAt(grid, i, j, 200.0f, true, false);
        }
    }
    grid.setTemperatures(1, 1, 250.0f, 240.0f);
    solver.setTimeStep(1.0f);
    assemble(grid);

    ASSERT_EQ(solver.unknowns(), 1);
    EXPECT_NEAR(solver.systemMatrix().coeff(0, 0), 10.7251266f, 1e-5f);
    EXPECT_NEAR(solver.rightHandSide()[0], 2534.03038f, 1e-3f);
}

struct SteadyStateCase {
    const char* name;
    int initialCondition;
    // The discrete Laplace solution at free cell (i, j) of a grid of C columns.
    float (*expected)(std::size_t i, std::size_t columns);
    bool directOnly;  // BiCGSTAB gets no iterations: the fallback does the step
    float tolerance;
};

void PrintTo(const SteadyStateCase& c, std::ostream* out)
{
    *out << c.name;
}

class SteadyState : public ::testing::TestWithParam<SteadyStateCase> {};

// Time step 0 makes s = 0: one step solves the discrete Laplace problem, and
// later steps keep it. Conduction creates no new extremes on any step.
TEST_P(SteadyState, OneStepAtTimeStepZeroReachesItAndKeepsIt)
{
    const SteadyStateCase& c = GetParam();
    const MaterialLibrary materials = aluminium();
    CellGrid grid = initialCondition(c.initialCondition, 120, 90);  // 40 x 30 cells
    const auto [lowest, highest] = temperatureRange(grid);
    ConductionSolver solver(c.directOnly ? pelmora::testing::cappedAt(0) : StepSettings{});
    solver.setTimeStep(0.0f);

    for (int stepNumber = 0; stepNumber < 3; ++stepNumber) {
        const pelmora::testing::RecordingSink said;
        solver.step(grid, materials);
        EXPECT_EQ(said.text(), "");
        ASSERT_TRUE(solver.lastStep().solved) << "step " << stepNumber;
        EXPECT_EQ(solver.lastStep().usedFallback, c.directOnly) << "step " << stepNumber;
        const auto [low, high] = temperatureRange(grid);
        EXPECT_GE(low, lowest - c.tolerance) << "step " << stepNumber;
        EXPECT_LE(high, highest + c.tolerance) << "step " << stepNumber;
    }

    EXPECT_TRUE(everyCell(grid, [&](std::size_t i, std::size_t, const Cell& cell) {
        const float expected = c.expected(i, grid.size());
        if (cell.fixedTemperature || std::fabs(cell.temperature - expected) <= c.tolerance) {
            return std::string();
        }
        return std::to_string(cell.temperature) + ", expected " + std::to_string(expected);
    }));
}

float everywhere200(std::size_t, std::size_t)
{
    return 200.0f;
}

// BorderRamp fixes every edge cell on 200 + 100 i / C; a function linear in i
// is harmonic, so the interior takes the same ramp.
float linearRamp(std::size_t i, std::size_t columns)
{
    return 200.0f + 100.0f * static_cast<float>(i) / static_cast<float>(columns);
}

// BiCGSTAB stops at a relative residual of 2^-23; on 40 x 30 cells at time
// step 0 the matrix's condition number is of order 5,000, which bounds the
// error by about 5,000 x 1.2e-7 x 300 K = 0.2 K. The fallback in double
// leaves only the rounding to single precision, about 3e-5 K at 300.
INSTANTIATE_TEST_SUITE_P(
    Scenes, SteadyState,
    ::testing::Values(SteadyStateCase{"FixedLeftEdgeSettlesAt200", 1, everywhere200, false, 0.2f},
                      SteadyStateCase{"FixedLeftEdgeSettlesAt200Directly", 1, everywhere200, true, 1e-4f},
                      SteadyStateCase{"BorderRampInteriorIsTheRamp", 5, linearRamp, false, 0.2f},
                      SteadyStateCase{"BorderRampInteriorIsTheRampDirectly", 5, linearRamp, true, 1e-4f}),
    [](const auto& info) { return std::string(info.param.name); });

class MaximumPrinciple : public ::testing::TestWithParam<int> {};

// Conduction creates no new extremes: every free temperature stays within the
// range of the initial and fixed values.
TEST_P(MaximumPrinciple, NoTemperatureLeavesTheInitialRange)
{
    const MaterialLibrary materials = aluminium();
    CellGrid grid = initialCondition(GetParam(), 120, 90);  // 40 x 30 cells
    const auto [lowest, highest] = temperatureRange(grid);

    ConductionSolver solver;
    // The solve stops at a relative residual of 2^-23; with s near 0.01 that
    // leaves errors of order 1e-3 K, well inside this slack.
    const float slack = 1e-4f * (highest - lowest);
    for (int stepNumber = 0; stepNumber < 150; ++stepNumber) {
        const pelmora::testing::RecordingSink said;
        solver.step(grid, materials);
        ASSERT_EQ(said.text(), "") << "step " << stepNumber;
        ASSERT_TRUE(solver.lastStep().solved) << "step " << stepNumber;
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
        solver.setTimeStep(timeStep);
        solver.restart();
        solver.step(grid, materials);
        const float change = largestChange(start, grid);
        EXPECT_LT(change, previousChange) << "time step " << timeStep;
        previousChange = change;
    }
    EXPECT_LT(previousChange, 0.1f);
}

// After two steps, each free cell's previous temperature is the first step's
// result (right after a load, previous and current agree, which would hide a
// write-back that skips it); fixed cells are never written.
TEST(Step, WriteBackKeepsThePreviousTemperatureAndLeavesFixedCellsAlone)
{
    const MaterialLibrary materials = aluminium();
    CellGrid grid = initialCondition(2, 120, 90);
    const CellGrid start = grid;
    ConductionSolver solver;
    solver.restart();
    solver.step(grid, materials);
    const CellGrid afterFirst = grid;
    solver.step(grid, materials);
    ASSERT_TRUE(solver.lastStep().solved);

    EXPECT_TRUE(everyCell(grid, [&](std::size_t i, std::size_t j, const Cell& cell) {
        const bool right = cell.fixedTemperature
                               ? cell.temperature == start[i][j].temperature &&
                                     cell.previousTemperature == start[i][j].previousTemperature
                               : cell.previousTemperature == afterFirst[i][j].temperature &&
                                     cell.temperature != afterFirst[i][j].temperature;
        return right ? std::string()
                     : std::to_string(cell.previousTemperature) + " -> " + std::to_string(cell.temperature);
    }));
}

// Whatever changes the plate's structure marks the grid; the step renumbers
// from that mark, and from the user's reset, and from nothing else.
TEST(Rebuild, FollowsTheGridsMarkAndTheReset)
{
    ConductionSolver solver;
    CellGrid grid = initialCondition(0, 60, 45);  // 20 x 15
    EXPECT_TRUE(solver.renumber(grid));  // nothing numbered yet
    EXPECT_EQ(solver.unknowns(), 18 * 13);
    EXPECT_FALSE(solver.renumber(grid));
    solver.restart();
    EXPECT_TRUE(solver.renumber(grid));
    EXPECT_FALSE(solver.renumber(grid));

    // Loading another plate of the same size: the lattice fixes more cells.
    fillInitialCondition(grid, 3, 60, 45);
    EXPECT_TRUE(solver.renumber(grid));
    EXPECT_LT(solver.unknowns(), 18 * 13);

    // A stroke that changes cells, then the same stroke again, which does not.
    fillInitialCondition(grid, 0, 60, 45);
    EXPECT_TRUE(solver.renumber(grid));
    ASSERT_TRUE(paintStroke(grid, {10.0, 7.0}, {10.0, 7.0}, PaintKind::Hot));
    EXPECT_TRUE(solver.renumber(grid));
    EXPECT_EQ(solver.unknowns(), 18 * 13 - 13);  // the brush's disc
    ASSERT_FALSE(paintStroke(grid, {10.0, 7.0}, {10.0, 7.0}, PaintKind::Hot));
    EXPECT_FALSE(solver.renumber(grid));
    ASSERT_TRUE(paintMaterial(grid, {4.0, 4.0}, {4.0, 4.0}, 1));
    EXPECT_TRUE(solver.renumber(grid));

    // Another grid, even one like the last, is numbered anew.
    CellGrid other = initialCondition(0, 60, 45);
    EXPECT_TRUE(solver.renumber(other));
    EXPECT_EQ(solver.unknowns(), 18 * 13);

    CellGrid wider = initialCondition(0, 63, 45);
    EXPECT_TRUE(solver.renumber(wider));
    EXPECT_EQ(solver.unknowns(), 19 * 13);

    // Columns of another length: the old numbering would read past their end.
    EXPECT_FALSE(solver.renumber(wider));
    wider.assign(wider.size(), CellGrid::Column(20));
    EXPECT_TRUE(solver.renumber(wider));
    EXPECT_EQ(solver.unknowns(), 21 * 20);  // every new cell is free
}

TEST(Rebuild, NumberingRunsColumnByColumnSkippingFixedCells)
{
    ConductionSolver solver;
    const CellGrid grid = initialCondition(0, 12, 12);  // 4 x 4, 2 x 2 free
    solver.restart();
    solver.renumber(grid);
    EXPECT_EQ(solver.numbering()[0], (std::vector<std::int32_t>{-1, -1, -1, -1}));
    EXPECT_EQ(solver.numbering()[1], (std::vector<std::int32_t>{-1, 0, 1, -1}));
    EXPECT_EQ(solver.numbering()[2], (std::vector<std::int32_t>{-1, 2, 3, -1}));
    EXPECT_EQ(solver.systemMatrix().rows(), 4);
    EXPECT_EQ(solver.rightHandSide().size(), 4);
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
    solver.restart();
    solver.step(grid, materials);
    solver.step(grid, materials);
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
    solver.restart();
    solver.step(grid, materials);
    EXPECT_EQ(solver.unknowns(), 0);
    EXPECT_EQ(largestChange(start, grid), 0.0f);
}

TEST(Step, OutOfRangeTemperaturesReportEachLookupOfEachCellEveryStep)
{
    const MaterialLibrary materials = aluminium();
    CellGrid grid = initialCondition(0, 15, 12);  // 5 x 4 cells, 3 x 2 free
    grid.setTemperatures(2, 1, 50.0f, 50.0f);
    ConductionSolver solver;
    solver.setTimeStep(1e6f);  // keeps the cold cell cold for the second step

    const pelmora::testing::RecordingSink said;
    solver.restart();
    solver.step(grid, materials);
    const std::string first = said.text();
    EXPECT_EQ(first,
              "Temperature of 50 is out of range for the density of Aluminum.\n"
              "Temperature of 50 is out of range for the heat capacity of Aluminum.\n"
              "Temperature of 50 is out of range for the thermal conductivity of Aluminum.\n");

    const pelmora::testing::RecordingSink saidLater;
    solver.step(grid, materials);
    const std::string second = saidLater.text();
    EXPECT_EQ(std::count(second.begin(), second.end(), '\n'), 3);
    EXPECT_NE(second.find(" is out of range for the thermal conductivity of Aluminum."), std::string::npos);
}


// The assembled system solved independently: dense LU in double precision.
// FixedLeftEdge on 20 x 15 cells: its edge insulators double some entries,
// and halving their rows makes the matrix symmetric.
CellGrid fixedLeftEdge()
{
    return initialCondition(1, 60, 45);
}

// 20 x 15 cells at random temperatures: the top row insulates but for its two
// corners, which are free and not insulating; the other edge cells are fixed.
// A top-row insulator next to a corner mirrors its neighbour below and so has
// its row halved; the corner's row is not, so their two entries stay unequal.
CellGrid partlyInsulatedEdge()
{
    std::srand(5u);
    CellGrid grid = uniformGrid(20, 15, 0.0f);
    for (std::size_t i = 0; i < grid.size(); ++i) {
        for (std::size_t j = 0; j < grid[i].size(); ++j) {
            const bool side = i == 0 || i + 1 == grid.size();
            const bool fixed = (side && j > 0) || j + 1 == grid[i].size();
            setCellAt(grid, i, j, 200.0f + static_cast<float>(std::rand() % 100), fixed, j == 0 && !side);
        }
    }
    return grid;
}

struct FallbackCase {
    const char* name;
    CellGrid (*grid)();
    bool cholesky;  // the symmetric path, or LU
};

void PrintTo(const FallbackCase& c, std::ostream* out)
{
    *out << c.name;
}

class Fallback : public ::testing::TestWithParam<FallbackCase> {};

// A cap of three iterations stops BiCGSTAB long before it converges on any
// machine: the fallback must then write the exact solution of the same
// system, step after step, analysing the pattern once.
TEST_P(Fallback, CappedBiCGSTABHandsTheSameSystemToTheFallback)
{
    // Flat conductivity: the corners cool below 200 K, where aluminium's
    // would vary and make every face's weight its own.
    const MaterialLibrary materials = pelmora::testing::flatAluminium();
    CellGrid grid = GetParam().grid();
    ConductionSolver solver(pelmora::testing::cappedAt(3));
    // s near 1: the free corners of the unsymmetric grid, whose missing slots
    // act as 0 K, then stay inside the table over these steps.
    solver.setTimeStep(0.1f);

    for (int stepNumber = 0; stepNumber < 2; ++stepNumber) {
        const pelmora::testing::RecordingSink said;
        solver.step(grid, materials);
        EXPECT_EQ(said.text(), "");
        ASSERT_TRUE(solver.lastStep().solved);
        EXPECT_FALSE(solver.lastStep().converged);
        EXPECT_TRUE(solver.lastStep().usedFallback);
        EXPECT_GT(solver.lastStep().iterations, 0);
        EXPECT_LE(solver.lastStep().iterations, 3);
        EXPECT_EQ(solver.fallback().usesCholesky(), GetParam().cholesky);
        EXPECT_LT(largestDeviation(solver, grid, denseSolution(solver)), 1e-3) << "step " << stepNumber;
    }
    EXPECT_EQ(solver.fallback().analyses(), 1);

    // A reset analyses anew, even where the pattern stays: without its
    // insulators the same grid has the same entries, but none doubled.
    for (std::size_t i = 0; i < grid.size(); ++i) {
        for (std::size_t j = 0; j < grid[i].size(); ++j) {
            editCell(grid, i, j, [](Cell& cell) { cell.insulator = false; });
        }
    }
    solver.restart();
    solver.step(grid, materials);
    EXPECT_TRUE(solver.lastStep().usedFallback);
    EXPECT_EQ(solver.fallback().analyses(), 2);
    EXPECT_LT(largestDeviation(solver, grid, denseSolution(solver)), 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Systems, Fallback,
                         ::testing::Values(FallbackCase{"Symmetric", fixedLeftEdge, true},
                                           FallbackCase{"Unsymmetric", partlyInsulatedEdge, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Counting BiCGSTAB's iterations must not change its arithmetic: the step's
// solve gives, bit for bit, what Eigen's own solver gives on the same system.
TEST(BiCGSTAB, CountsItsIterationsWithoutChangingItsResult)
{
    const MaterialLibrary materials = aluminium();
    CellGrid grid = initialCondition(0, 120, 90);
    ConductionSolver solver;
    solver.restart();
    solver.renumber(grid);
    solver.assemble(grid, materials);
    solver.buildMatrix();
    const Eigen::VectorXf guess = solver.currentSolution();
    ASSERT_TRUE(solver.solve());

    const ReferenceSolve reference = referenceSolve(solver.systemMatrix(), solver.rightHandSide(), guess);
    ASSERT_EQ(reference.info, Eigen::Success);
    EXPECT_EQ(solver.lastStep().attempts, 1);
    EXPECT_EQ(solver.lastStep().iterations, reference.iterations);
    EXPECT_TRUE(solver.currentSolution() == reference.solution);
}

// At a time step of 1e-7, s is about 1e-6, and the single-precision diagonal
// 1 + s keeps only part of it: the assembled system's exact solution for a
// field settled at 200 lies about 0.05 K below 200, outside the data's range of
// width 0 (60 x 40 cells). That is still the step's answer, not a failure.
TEST(TinyTimeStep, RoundedDiagonalStillGivesTheAssembledSystemsSolution)
{
    const MaterialLibrary materials = aluminium();
    CellGrid grid = initialCondition(1, 180, 120);
    ConductionSolver solver(pelmora::testing::cappedAt(0));  // the fallback every step
    solver.setTimeStep(0.0f);
    solver.restart();
    solver.step(grid, materials);
    solver.step(grid, materials);
    ASSERT_LT(temperatureRange(grid).second - temperatureRange(grid).first, 1e-3f);

    solver.setTimeStep(1e-7f);
    const pelmora::testing::RecordingSink said;
    solver.step(grid, materials);
    EXPECT_EQ(said.text(), "");
    ASSERT_TRUE(solver.lastStep().solved);
    EXPECT_LT(temperatureRange(grid).first, 200.0f - 0.02f);

    // Independently: BiCGSTAB in double with an incomplete LU, to a residual
    // far below what single precision can see.
    Eigen::BiCGSTAB<Eigen::SparseMatrix<double>, Eigen::IncompleteLUT<double>> reference;
    reference.setTolerance(1e-13);
    const Eigen::SparseMatrix<double> matrix = solver.systemMatrix().cast<double>();
    reference.compute(matrix);
    const Eigen::VectorXd expected = reference.solve(solver.rightHandSide().cast<double>());
    ASSERT_EQ(reference.info(), Eigen::Success);
    EXPECT_LT(largestDeviation(solver, grid, expected), 1e-3);
}

// 20 x 15 free cells at random temperatures, every edge cell insulating: no
// cell holds the field, so at time step 0 any uniform field solves the system.
CellGrid insulatedEverywhere()
{
    std::srand(7u);
    CellGrid grid = uniformGrid(20, 15, 0.0f);
    for (std::size_t i = 0; i < grid.size(); ++i) {
        for (std::size_t j = 0; j < grid[i].size(); ++j) {
            const bool edge = isEdgeCell(i, j, grid.size(), grid[i].size());
            setCellAt(grid, i, j, 200.0f + static_cast<float>(std::rand() % 100), false, edge);
        }
    }
    return grid;
}

// Systems without a usable solution, on any machine:
// - a material row whose density is a word makes every coefficient between
//   100 and 300 NaN;
// - an infinite time step makes them infinite;
// - a singular system has no unique solution.
// The field stays as it was, and the warning comes once until the next reset.
struct NoSolutionCase {
    const char* name;
    const char* densityAt200;
    CellGrid (*grid)();
    float timeStep;
    const char* warning;
};

void PrintTo(const NoSolutionCase& c, std::ostream* out)
{
    *out << c.name;
}

class NoSolution : public ::testing::TestWithParam<NoSolutionCase> {};

TEST_P(NoSolution, KeepsTheFieldAndWarnsOncePerReset)
{
    const NoSolutionCase& c = GetParam();
    ScratchDirectory directory;
    const MaterialLibrary materials{Material(directory.writeFile(
        "table.txt", std::string("Aluminum\n100 302 482 2.731\n200 237 798 ") + c.densityAt200 +
                         "\n300 237 903 2.702\n400 240 949 2.683\n_end_\n"))};
    ASSERT_TRUE(materials.front().valid);
    CellGrid grid = c.grid();
    const CellGrid start = grid;
    ConductionSolver solver;
    solver.setTimeStep(c.timeStep);

    const pelmora::testing::RecordingSink said;
    solver.restart();
    solver.step(grid, materials);
    EXPECT_FALSE(solver.lastStep().solved);
    EXPECT_TRUE(solver.lastStep().usedFallback);
    solver.step(grid, materials);
    EXPECT_EQ(said.text(), c.warning);
    EXPECT_TRUE(everyCell(grid, [&](std::size_t i, std::size_t j, const Cell& cell) {
        return sameCell(cell, start[i][j]) ? std::string() : std::string("changed");
    }));

    const pelmora::testing::RecordingSink saidLater;
    solver.restart();
    solver.step(grid, materials);
    EXPECT_EQ(saidLater.text(), c.warning);
}

INSTANTIATE_TEST_SUITE_P(
    Systems, NoSolution,
    ::testing::Values(NoSolutionCase{"NaNInTheTable", "dense", fixedLeftEdge, 0.001f,
                                     "Warning: the linear solver found no solution at time step 0.001; "
                                     "the temperatures were left unchanged.\n"},
                      NoSolutionCase{"InfiniteTimeStep", "2.718", fixedLeftEdge, std::numeric_limits<float>::infinity(),
                                     "Warning: the linear solver found no solution at time step inf; "
                                     "the temperatures were left unchanged.\n"},
                      NoSolutionCase{"NoFixedCellAtTimeStepZero", "2.718", insulatedEverywhere, 0.0f,
                                     "Warning: the linear solver found no solution at time step 0; "
                                     "the temperatures were left unchanged.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
