// The step against the heat equation in seconds, through the plate clock:
// analytic solutions for a constant-property material, the orders of
// backward Euler in time and of the five-point stencil in space, and the
// steady flux through walls whose conductivity varies with temperature.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GridChecks.h"
#include "ScratchDirectory.h"
#include "materials/MaterialFolder.h"
#include "sim/InitialConditions.h"
#include "sim/PlateClock.h"
#include "solver/ConductionSolver.h"

namespace {

using pelmora::testing::ScratchDirectory;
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
            setCell(grid[i][j], static_cast<float>(profile[i]), fixed, !fixed && (j != 1 || i + 1 == columns));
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

}  // namespace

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
