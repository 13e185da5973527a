// The step against the heat equation in seconds, through the plate clock:
// analytic solutions for a constant-property material, the orders of
// backward Euler in time and of the five-point stencil in space, and the
// steady flux through walls whose conductivity varies with temperature.
#include <algorithm>
#include <cstdio>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AssembledSystem.h"
#include "GridChecks.h"
#include "ScratchDirectory.h"
#include "materials/MaterialFolder.h"
#include "sim/InitialConditions.h"
#include "sim/PlateClock.h"
#include "solver/ConductionSolver.h"

namespace {

using pelmora::testing::ScratchDirectory;
using pelmora::testing::editCell;
using pelmora::testing::setCellAt;
using pelmora::testing::uniformGrid;

constexpr double pi = 3.14159265358979323846;

// k = 100 W/(m K), c = 500 J/(kg K), rho = 2 g/cm3: alpha = k / (1000 rho c)
// = 1e-4 m2/s, at every temperature.
constexpr double heatAlpha = 1e-4;
const char* const constantMaterialTable = "Constant\n0 100 500 2\n1000 100 500 2\n_end_\n";

// A strip one cell thick in effect: `columns` x 3 cells, the top and bottom
// rows insulators (they mirror the middle row, so every column stays uniform),
// columns 0 and columns - 1 fixed at their temperatures from `profile`.
CellGrid heatStrip(std::size_t columns, const std::vector<double>& profile, bool fixRightEnd)
{
    CellGrid grid = uniformGrid(columns, 3, 0.0f);
    for (std::size_t i = 0; i < columns; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            const bool fixed = i == 0 || (fixRightEnd && i + 1 == columns);
            setCellAt(grid, i, j, static_cast<float>(profile[i]), fixed, !fixed && (j != 1 || i + 1 == columns));
        }
    }
    return grid;
}

// Steps `grid` with the time step that makes one step `tau` seconds on cells
// of `cell` metres until the clock reads at least `seconds`; returns its
// reading of the last frame.
double runHeatSteps(CellGrid& grid, const MaterialLibrary& materials, double cell, double tau, double seconds)
{
    ConductionSolver solver;
    solver.setTimeStep(static_cast<float>(250.0 * cell * cell / tau));
    solver.restart();
    PlateClock clock;
    clock.restart();
    while (clock.seconds(cell) < seconds * (1.0 - 1e-9)) {
        solver.step(grid, materials);
        EXPECT_TRUE(solver.lastStep().solved);
        clock.recordStep(solver.timeStep());
    }
    return clock.seconds(cell);
}

}  // namespace

class HeatEquation : public ::testing::Test {
protected:
    void SetUp() override
    {
        materials.emplace_back(directory.writeFile("constant.txt", constantMaterialTable));
        ASSERT_TRUE(materials[0].valid);
    }

    // The largest error, relative to the amplitude 100 K, of a sine between
    // two ends fixed at 200 K on a strip of length 0.1 m cut into `cells`
    // cells, after `seconds`, against 200 + 100 sin(pi x / L) exp(-alpha
    // pi^2 t / L^2).
    double sineDecayError(int cells, double tau, double seconds)
    {
        const double length = 0.1;
        const double h = length / cells;
        std::vector<double> profile(cells + 1);
        for (int i = 0; i <= cells; ++i) {
            profile[i] = 200.0 + 100.0 * std::sin(pi * i / cells);
        }
        CellGrid grid = heatStrip(cells + 1, profile, true);
        const double t = runHeatSteps(grid, materials, h, tau, seconds);
        const double decay = std::exp(-heatAlpha * pi * pi * t / (length * length));
        double worst = 0.0;
        for (int i = 0; i <= cells; ++i) {
            const double exact = 200.0 + 100.0 * std::sin(pi * i / cells) * decay;
            worst = std::max(worst, std::fabs(grid[i][1].temperature - exact) / 100.0);
        }
        return worst;
    }

    ScratchDirectory directory;
    MaterialLibrary materials;
};

// Over 5 s the amplitude falls to exp(-0.0987 * 5) = 0.61. By hand, the
// errors relative to the amplitude: backward Euler's about
// lambda^2 t tau / 2 = 0.024 tau, the stencil's about
// lambda t (pi h / L)^2 / 12.
TEST_F(HeatEquation, SineBetweenFixedEndsDecaysAtTheAnalyticRate)
{
    EXPECT_LT(sineDecayError(20, 0.05, 5.0), 2e-3);
}

TEST_F(HeatEquation, ErrorFallsFirstOrderInTheStepAndSecondOrderInTheCell)
{
    // Fine cells, so the step's error dominates: halving tau halves it.
    const double coarseStep = sineDecayError(40, 0.5, 5.0);
    const double fineStep = sineDecayError(40, 0.25, 5.0);
    EXPECT_NEAR(coarseStep / fineStep, 2.0, 0.2) << coarseStep << " " << fineStep;
    // A short step, so the cell's error dominates: halving h quarters it.
    const double coarseCell = sineDecayError(10, 0.002, 5.0);
    const double fineCell = sineDecayError(20, 0.002, 5.0);
    EXPECT_NEAR(coarseCell / fineCell, 4.0, 0.4) << coarseCell << " " << fineCell;
}

// A cold plate at 200 K behind an edge fixed at 300 K: while the heat has not
// reached the far edge, T = 300 - 100 erf(x / (2 sqrt(alpha t))), x from the
// fixed cell's centre.
TEST_F(HeatEquation, HalfPlaneBehindAHotEdgeFollowsTheErrorFunction)
{
    const std::size_t columns = 80;
    const double h = 1e-3;
    std::vector<double> profile(columns, 200.0);
    profile[0] = 300.0;
    CellGrid grid = heatStrip(columns, profile, false);
    const double t = runHeatSteps(grid, materials, h, 0.01, 0.6);
    const double spread = 2.0 * std::sqrt(heatAlpha * t);  // 15.5 mm: erfc(79 / 15.5) is 1e-12
    double worst = 0.0;
    for (std::size_t i = 0; i < columns; ++i) {
        const double exact = 300.0 - 100.0 * std::erf(i * h / spread);
        worst = std::max(worst, std::fabs(grid[i][1].temperature - exact));
    }
    EXPECT_LT(worst, 0.5);
    // The same field against the clock's time doubled is far off: the
    // comparison tells the times apart.
    double worstAtDouble = 0.0;
    for (std::size_t i = 0; i < columns; ++i) {
        const double exact = 300.0 - 100.0 * std::erf(i * h / (spread * std::sqrt(2.0)));
        worstAtDouble = std::max(worstAtDouble, std::fabs(grid[i][1].temperature - exact));
    }
    EXPECT_GT(worstAtDouble, 5.0);
}

namespace {

// Steps at time step 0 a hundred times: each step is the steady state for
// the conductivities of the field before it, so the sequence settles on the
// steady state of the nonlinear problem, to within the last step's movement
// (single precision leaves a jitter of about 1e-3 K).
void settleSteadyWall(CellGrid& grid, const MaterialLibrary& materials)
{
    ConductionSolver solver(pelmora::testing::cappedAt(0));  // the exact solve, not BiCGSTAB's tolerance
    solver.setTimeStep(0.0f);
    solver.restart();
    double moved = 0.0;
    for (int pass = 0; pass < 100; ++pass) {
        const CellGrid before = grid;
        solver.step(grid, materials);
        ASSERT_TRUE(solver.lastStep().solved);
        moved = 0.0;
        for (std::size_t i = 0; i < grid.size(); ++i) {
            moved = std::max(moved, std::fabs(static_cast<double>(grid[i][1].temperature) - before[i][1].temperature));
        }
    }
    EXPECT_LT(moved, 0.01) << "no steady state after 100 passes";
}

// A wall from 300 K (column 0) to 200 K (the last column), materials by
// column from `materialOf`.
template <typename MaterialOf>
CellGrid steadyWall(std::size_t columns, MaterialOf materialOf)
{
    std::vector<double> profile(columns);
    for (std::size_t i = 0; i < columns; ++i) {
        profile[i] = 300.0 - 100.0 * i / (columns - 1);
    }
    CellGrid grid = heatStrip(columns, profile, true);
    for (std::size_t i = 0; i < columns; ++i) {
        for (std::size_t j = 0; j < grid[i].size(); ++j) {
            editCell(grid, i, j, [&](Cell& cell) { cell.materialIndex = materialOf(i); });
        }
    }
    return grid;
}

}  // namespace

// k = 10 + 0.4 (T - 200) W/(m K), five times larger at 300 K than at 200 K
// (the table runs on to 400 K: a lookup at its last row is out of range).
// With Phi(T) = integral of k from 200 K = 10 u + 0.2 u^2 (u = T - 200),
// d/dx(k dT/dx) = 0 makes Phi linear in x: Phi(x) = 3000 (1 - x / L), so
// u = (-10 + sqrt(100 + 0.8 Phi)) / 0.4. Halfway that is 265.1 K, where a
// straight profile would give 250. The harmonic mean of the cells' k is the
// face's exact conductance only to second order in the cell (for a linear k
// the exact one is the arithmetic mean): the error falls four times per
// halving of the cell.
double kirchhoffWallError(const MaterialLibrary& materials, std::size_t columns)
{
    CellGrid grid = steadyWall(columns, [](std::size_t) { return 0; });
    settleSteadyWall(grid, materials);
    double worst = 0.0;
    for (std::size_t i = 0; i < columns; ++i) {
        const double phi = 3000.0 * (1.0 - static_cast<double>(i) / (columns - 1));
        const double exact = 200.0 + (-10.0 + std::sqrt(100.0 + 0.8 * phi)) / 0.4;
        worst = std::max(worst, std::fabs(grid[i][1].temperature - exact));
    }
    return worst;
}

TEST(SteadyWall, FollowsTheKirchhoffTransformWhereConductivityVaries)
{
    ScratchDirectory directory;
    const MaterialLibrary materials{Material(directory.writeFile("rising.txt", "Rising\n200 10 1 1\n300 50 1 1\n400 90 1 1\n_end_\n"))};
    ASSERT_TRUE(materials[0].valid);
    const double coarse = kirchhoffWallError(materials, 41);
    const double fine = kirchhoffWallError(materials, 81);
    std::printf("Kirchhoff wall: largest error %.4f K on 41 cells, %.4f K on 81\n", coarse, fine);
    EXPECT_LT(fine, 0.05);
    EXPECT_NEAR(coarse / fine, 4.0, 0.6);
}

// Aluminium (flat at 237 W/(m K) from 200 to 300 K) either side of a steel
// wall whose conductivity rises from 12.6 to 14.9 W/(m K) over the same
// range: in the steady state the heat that enters the steel leaves it, so the
// aluminium's slopes either side are equal.
TEST(SteadyWall, HeatEnteringASteelWallLeavesIt)
{
    MaterialLibrary materials{Material(PELMORA_ASSETS "/AluminumData.txt")};
    loadMaterialFolder(materials, PELMORA_ASSETS "/materials");
    std::int32_t steel = -1;
    for (std::size_t m = 0; m < materials.size(); ++m) {
        if (materials[m].name == "Stainless steel") {
            steel = static_cast<std::int32_t>(m);
        }
    }
    ASSERT_NE(steel, -1);
    CellGrid grid = steadyWall(100, [steel](std::size_t i) { return i >= 30 && i < 70 ? steel : 0; });
    settleSteadyWall(grid, materials);
    const double entering = (grid[5][1].temperature - grid[25][1].temperature) / 20.0;
    const double leaving = (grid[75][1].temperature - grid[95][1].temperature) / 20.0;
    std::printf("slopes either side of the steel wall: %.5f and %.5f K per cell\n", entering, leaving);
    EXPECT_NEAR(leaving / entering, 1.0, 1e-3);
}
