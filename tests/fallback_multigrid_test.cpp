// The fallback's multigrid path: the same answers as an independent direct
// solve of the step's assembled system, on plain and mixed plates, at a tiny
// time step and at time step 0, over held frames that reuse the hierarchy;
// and no answer where the system has none.
#include <cmath>
#include <cstring>
#include <utility>
#include <string>
#include <vector>

#include <Eigen/SparseLU>
#include <gtest/gtest.h>

#include "materials/MaterialFolder.h"
#include "sim/PlateEditing.h"
#include "solver/ConductionSolver.h"
#include "solver/GridMultigrid.h"
#include "AssembledSystem.h"
#include "GridChecks.h"
#include "RecordingSink.h"

namespace {

// Aluminium, then the shipped folder: copper at 1, stainless steel at 2.
const MaterialLibrary& multigridMaterials()
{
    static const MaterialLibrary library = [] {
        MaterialLibrary loaded{Material(PELMORA_ASSETS "/AluminumData.txt")};
        loadMaterialFolder(loaded, PELMORA_ASSETS "/materials");
        return loaded;
    }();
    return library;
}

// The step's own system solved from scratch in double precision by sparse
// LU: independent of the fallback's scaling, hierarchy and iterations.
Eigen::VectorXd luSolution(const ConductionSolver& solver)
{
    const Eigen::SparseMatrix<double> matrix = solver.systemMatrix().cast<double>();
    Eigen::SparseLU<Eigen::SparseMatrix<double>> lu(matrix);
    EXPECT_EQ(lu.info(), Eigen::Success);
    return lu.solve(solver.rightHandSide().cast<double>());
}

// 0.001 s with Down pressed three times, as the key reaches it.
float downThreeTimes()
{
    float timeStep = 0.001f;
    for (int press = 0; press < 3; ++press) {
        timeStep *= 0.1f;
    }
    return timeStep;
}

struct MultigridCase {
    const char* name;
    int initialCondition;
    bool strips;  // copper and steel strips across the plate: a mixed plate
    bool steadyState;  // time step 0, or Down x 3
};

void PrintTo(const MultigridCase& c, std::ostream* out)
{
    *out << c.name;
}

class MultigridFallback : public ::testing::TestWithParam<MultigridCase> {};

// 240 x 135 cells (32,400, above the multigrid's threshold set here), every
// frame through the fallback: FixedLeftEdge's insulating edges mirror their
// neighbours (halved rows make the matrix symmetric); the strips make faces
// weigh by the conductivities (nearly symmetric, BiCGSTAB). Each of five
// frames stays within 1e-7 K of sparse LU's solution of that frame's system,
// and the hierarchy made at the first frame serves all of them. The two
// largest coarse levels are split for side-by-side sweeps here (on the
// default grid only the largest is), so that the split's order is checked.
TEST_P(MultigridFallback, MatchesAnIndependentSolveFrameAfterFrame)
{
    const MultigridCase& c = GetParam();
    std::srand(1);
    CellGrid grid = pelmora::testing::initialCondition(c.initialCondition, 720, 405);
    if (c.strips) {
        const double width = static_cast<double>(grid.size());
        const double height = static_cast<double>(grid.front().size());
        paintMaterial(grid, PlatePoint{0.05 * width, height / 3.0}, PlatePoint{0.95 * width, height / 3.0}, 1);
        paintMaterial(grid, PlatePoint{0.05 * width, 2.0 * height / 3.0},
                      PlatePoint{0.95 * width, 2.0 * height / 3.0}, 2);
    }
    ConductionSolver solver;
    solver.fallback().setMultigridFrom(10000);
    solver.fallback().setThreadedFrom(2000);
    solver.setIterationCap(0);  // the fallback every frame
    solver.setTimeStep(c.steadyState ? 0.0f : downThreeTimes());
    for (int frame = 1; frame <= 5; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        solver.step(grid, multigridMaterials());
        ASSERT_TRUE(solver.lastStep().solved);
        ASSERT_TRUE(solver.fallback().usedMultigrid());
        EXPECT_EQ(solver.mixedMaterials(), c.strips);
        const Eigen::VectorXd expected = luSolution(solver);
        EXPECT_LT((solver.fallback().solutionInDouble() - expected).cwiseAbs().maxCoeff(), 1e-7);
    }
    EXPECT_EQ(solver.fallback().hierarchies(), 1);
    EXPECT_EQ(solver.fallback().factorisations(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Plates, MultigridFallback,
    ::testing::Values(MultigridCase{"PlainDownThreeTimes", 1, false, false},
                      MultigridCase{"PlainSteadyState", 1, false, true},
                      MultigridCase{"MixedDownThreeTimes", 0, true, false},
                      MultigridCase{"MixedSteadyState", 0, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The cycle's passes run on the product's threads: the finest level's
// red-black sweeps, the transfers, the products and the split coarse
// sweeps. Every thread count must give the same bits, frame after frame (a
// sweep that let rows of both colours, or both halves of a coarse level and
// its band, run together would depend on where the threads' shares begin).
TEST(MultigridFallbackThreads, EveryThreadCountGivesTheSameSolution)
{
    std::vector<Eigen::VectorXd> solutions;
    for (const int threads : {1, 2, 4}) {
        std::srand(1);
        CellGrid grid = pelmora::testing::initialCondition(0, 720, 405);
        const double width = static_cast<double>(grid.size());
        paintMaterial(grid, PlatePoint{0.05 * width, 45.0}, PlatePoint{0.95 * width, 45.0}, 1);
        RowParallelMatrix::fixThreadCount(threads);
        ConductionSolver solver;
        solver.fallback().setMultigridFrom(10000);
        solver.fallback().setThreadedFrom(2000);
        solver.setIterationCap(0);
        solver.setTimeStep(downThreeTimes());
        for (int frame = 1; frame <= 3; ++frame) {
            solver.step(grid, multigridMaterials());
            ASSERT_TRUE(solver.lastStep().solved);
            ASSERT_TRUE(solver.fallback().usedMultigrid());
        }
        solutions.push_back(solver.fallback().solutionInDouble());
    }
    RowParallelMatrix::fixThreadCount(0);
    for (std::size_t k = 1; k < solutions.size(); ++k) {
        SCOPED_TRACE("thread count " + std::to_string(k == 1 ? 2 : 4));
        ASSERT_EQ(solutions[k].size(), solutions[0].size());
        EXPECT_EQ(std::memcmp(solutions[k].data(), solutions[0].data(),
                              static_cast<std::size_t>(solutions[0].size()) * sizeof(double)),
                  0);
    }
}

// The largest grid a window gives, 1280 x 720 cells, at time step 0: every
// border cell fixed at 200 K and every face weighing 0.25, so each row reads
// T_p - (sum of the four neighbours) / 4 = 0 and 200 K everywhere solves it
// exactly, in single precision as in real numbers. The fallback's solve, on
// its default path, finds it within 1e-7 K from the random field.
TEST(MultigridFallbackLargestGrid, SteadyStateOfAUniformBorderIsUniform)
{
    std::srand(1);
    CellGrid grid = pelmora::testing::initialCondition(0, 3840, 2160);
    ASSERT_EQ(grid.size(), 1280u);
    ASSERT_EQ(grid.front().size(), 720u);
    ConductionSolver solver;
    solver.setTimeStep(0.0f);
    solver.setIterationCap(0);
    solver.renumber(grid);
    solver.assemble(grid, pelmora::testing::flatAluminium());
    solver.buildMatrix();
    ASSERT_TRUE(solver.solveDirectly());
    EXPECT_TRUE(solver.fallback().usedMultigrid());
    const Eigen::VectorXd& solution = solver.fallback().solutionInDouble();
    EXPECT_LT((solution.array() - 200.0).abs().maxCoeff(), 1e-7);
}

// Every edge insulating and no fixed cell: at time step 0 any uniform field
// solves the system, so it has no unique solution, and the multigrid path
// must not make one up.
TEST(MultigridFallbackSingular, InsulatedPlateAtTimeStepZeroHasNoSolution)
{
    std::srand(3u);
    CellGrid grid = pelmora::testing::uniformGrid(160, 90, 0.0f);
    for (std::size_t i = 0; i < grid.size(); ++i) {
        for (std::size_t j = 0; j < grid[i].size(); ++j) {
            const bool edge = isEdgeCell(i, j, grid.size(), grid[i].size());
            pelmora::testing::setCellAt(grid, i, j, 200.0f + static_cast<float>(std::rand() % 100), false, edge);
        }
    }
    const CellGrid start = grid;
    ConductionSolver solver;
    solver.fallback().setMultigridFrom(10000);
    solver.setTimeStep(0.0f);
    solver.setIterationCap(0);
    const pelmora::testing::RecordingSink said;
    solver.step(grid, pelmora::testing::flatAluminium());
    EXPECT_FALSE(solver.lastStep().solved);
    EXPECT_NE(said.text(), "");
    EXPECT_TRUE(pelmora::testing::sameCell(grid[40][40], start[40][40]));
}

// Conjugate gradients need the V-cycle B to be symmetric where the matrix
// is: u . B v = v . B u. A five-point matrix with varying weights on a grid
// with a fixed wall part-way across (cells missing from the layout), its
// large coarse levels split for side-by-side sweeps, on one and on two
// threads: a sweep back that did not retrace the sweep forward (the band
// before the halves, each in reverse) would break the symmetry far above
// rounding.
TEST(MultigridCycle, IsSymmetricForASymmetricMatrix)
{
    constexpr int width = 160;
    constexpr int height = 100;
    std::vector<std::vector<std::int32_t>> unknownAt(width, std::vector<std::int32_t>(height, -1));
    std::vector<std::int32_t> columns;
    std::vector<std::int32_t> rows;
    for (int i = 0; i < width; ++i) {
        for (int j = 0; j < height; ++j) {
            if (i == width / 3 && j > 8) {
                continue;  // a wall with a gap at the bottom
            }
            unknownAt[i][j] = static_cast<std::int32_t>(columns.size());
            columns.push_back(i);
            rows.push_back(j);
        }
    }
    const auto n = static_cast<Eigen::Index>(columns.size());
    // Face weights from a fixed pseudo-random sequence, each face's weight
    // written into both of its rows: symmetric by construction.
    std::srand(7u);
    std::vector<Eigen::Triplet<float>> entries;
    std::vector<float> diagonal(static_cast<std::size_t>(n), 1e-3f);
    for (int i = 0; i < width; ++i) {
        for (int j = 0; j < height; ++j) {
            const std::int32_t p = unknownAt[i][j];
            for (const auto& [di, dj] : {std::pair{1, 0}, std::pair{0, 1}}) {
                if (p < 0 || i + di >= width || j + dj >= height || unknownAt[i + di][j + dj] < 0) {
                    continue;
                }
                const std::int32_t q = unknownAt[i + di][j + dj];
                const float w = 0.25f + 0.5f * static_cast<float>(std::rand() % 1000) / 1000.0f;
                entries.emplace_back(p, q, -w);
                entries.emplace_back(q, p, -w);
                diagonal[static_cast<std::size_t>(p)] += w;
                diagonal[static_cast<std::size_t>(q)] += w;
            }
        }
    }
    for (Eigen::Index p = 0; p < n; ++p) {
        entries.emplace_back(p, p, diagonal[static_cast<std::size_t>(p)]);
    }
    Eigen::SparseMatrix<float> matrix(n, n);
    matrix.setFromTriplets(entries.begin(), entries.end());
    matrix.makeCompressed();
    const Eigen::VectorXd scale = Eigen::VectorXd::Ones(n);
    const Eigen::VectorXd u = Eigen::VectorXd::Random(n);
    const Eigen::VectorXd v = Eigen::VectorXd::Random(n);
    for (const int threads : {1, 2}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        GridMultigrid cycle;
        cycle.setThreadedFrom(500);
        cycle.setThreads(threads);
        cycle.setLayout(columns, rows);
        ASSERT_TRUE(cycle.setFinest(matrix, scale));
        ASSERT_TRUE(cycle.build());
        ASSERT_GE(cycle.levelCount(), 4);
        Eigen::VectorXd bu;
        Eigen::VectorXd bv;
        cycle.apply(u, bu);
        cycle.apply(v, bv);
        const double uBv = u.dot(bv);
        EXPECT_LT(std::abs(uBv - v.dot(bu)), 1e-12 * u.norm() * bv.norm());
        EXPECT_GT(u.dot(bu), 0.0);  // and positive
    }
}

} // namespace
