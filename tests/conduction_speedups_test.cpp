// What makes the step fast must not change what it computes: the fallback
// held across frames and iterating on an earlier factorisation, the cap that
// leaves Eigen's own solve alone, the matrix refilled in place, and the
// products on several threads.
#include <string>

#include <Eigen/SparseLU>

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include "solver/ConductionSolver.h"
#include "solver/FallbackSolver.h"
#include "sim/PlateEditing.h"
#include "AssembledSystem.h"
#include "GridChecks.h"

namespace {

using pelmora::testing::editCell;
using pelmora::testing::initialCondition;
using pelmora::testing::sameBits;

using pelmora::testing::aluminium;
using pelmora::testing::ReferenceSolve;
using pelmora::testing::referenceSolve;

// The step's system solved from scratch, independently of the fallback's
// scaling and reuse: sparse LU in double precision.
Eigen::VectorXd freshSolution(const ConductionSolver& solver)
{
    const Eigen::SparseMatrix<double> matrix = solver.systemMatrix().cast<double>();
    Eigen::SparseLU<Eigen::SparseMatrix<double>> lu(matrix);
    return lu.solve(solver.rightHandSide().cast<double>());
}

// FixedLeftEdge on 40 x 30 cells at time step 1e-6, with a cap of three
// iterations, which no BiCGSTAB solve there meets on any machine: every frame
// needs the fallback. Over 20 frames the fallback's answers, held frames and
// iterations on the first frame's factorisation included, stay within 1e-6 K
// of a fresh factorisation of each frame's system; the values were
// factorised only once. At that step single precision lets the field stray
// below 200 K, where aluminium's conductivity varies and the faces would
// weigh otherwise: the flat variant keeps the one system the hold is about.
TEST(HeldFallback, IteratesOnTheFirstFactorisationWithinAMicrokelvin)
{
    CellGrid grid = initialCondition(1, 120, 90);
    ConductionSolver solver(pelmora::testing::cappedAt(3));
    solver.setTimeStep(1e-6f);
    int skipped = 0;
    for (int frame = 1; frame <= 20; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        solver.step(grid, pelmora::testing::flatAluminium());
        ASSERT_TRUE(solver.lastStep().solved);
        ASSERT_TRUE(solver.lastStep().usedFallback);
        skipped += solver.lastStep().skippedBiCGSTAB ? 1 : 0;
        const Eigen::VectorXd expected = freshSolution(solver);
        EXPECT_LT((solver.fallback().solutionInDouble() - expected).cwiseAbs().maxCoeff(), 1e-6);
        if (frame > 1) {
            EXPECT_GT(solver.fallback().lastIterations(), 0);
        }
    }
    EXPECT_EQ(solver.fallback().factorisations(), 1);
    EXPECT_GT(skipped, 10);
}

// A chain of 40 cells, the stencil's 1-D analogue: diagonal s + 0.5, each
// neighbour -0.25, fixed temperatures 200..300 with a 5 K bump, on the
// right-hand side s times them.
FallbackSolver::FloatMatrix heldChain(float s, Eigen::VectorXf& rhs)
{
    constexpr int n = 40;
    std::vector<Eigen::Triplet<float>> entries;
    rhs.resize(n);
    for (int i = 0; i < n; ++i) {
        entries.emplace_back(i, i, s + 0.5f);
        if (i > 0) {
            entries.emplace_back(i, i - 1, -0.25f);
            entries.emplace_back(i - 1, i, -0.25f);
        }
        rhs[i] = s * (200.0f + 100.0f * static_cast<float>(i) / (n - 1) + (i == n / 2 ? 5.0f : 0.0f));
    }
    FallbackSolver::FloatMatrix matrix(n, n);
    matrix.setFromTriplets(entries.begin(), entries.end());
    return matrix;
}

// The next frame's system differs from the factorised one as a held frame's
// does (s 0.1 -> 0.105): preconditioned by the earlier factor, each
// iteration's correction is about a hundredth of the last (worked out
// independently: 2.6 K, 0.02, 2e-4, 3e-6, 3e-8), so stopping once no
// correction exceeds 1e-7 K leaves an error below 1e-9 K, while stopping at
// 1e-3 K would leave about 3e-6 K.
TEST(HeldFallback, IteratesUntilNoCorrectionExceedsATenthOfAMicrokelvin)
{
    FallbackSolver fallback;
    const Eigen::VectorXd unscaled = Eigen::VectorXd::Ones(40);
    Eigen::VectorXf rhs;
    Eigen::VectorXf solution;
    ASSERT_TRUE(fallback.solve(heldChain(0.1f, rhs), rhs, unscaled, solution));
    const FallbackSolver::FloatMatrix next = heldChain(0.105f, rhs);
    ASSERT_TRUE(fallback.solve(next, rhs, unscaled, solution));
    ASSERT_EQ(fallback.factorisations(), 1);  // iterated on the first factor
    EXPECT_GE(fallback.lastIterations(), 4);

    const Eigen::MatrixXd dense = Eigen::MatrixXd(next.cast<double>());
    const Eigen::VectorXd exact = dense.partialPivLu().solve(rhs.cast<double>());
    EXPECT_LT((fallback.solutionInDouble() - exact).cwiseAbs().maxCoeff(), 1e-8);
}


// The frames after one that needed the fallback skip BiCGSTAB, trying it
// only now and then; a new time step or a new numbering goes through
// BiCGSTAB first.
TEST(HeldFallback, EndsWithTheTimeStepOrTheNumbering)
{
    CellGrid grid = initialCondition(1, 120, 90);
    ConductionSolver solver(pelmora::testing::cappedAt(3));
    solver.setTimeStep(1e-6f);
    std::string tried;
    const auto step = [&](bool reset) {
        if (reset) {
            solver.restart();
        }
        solver.step(grid, aluminium());
        tried += solver.lastStep().skippedBiCGSTAB ? '-' : 'B';
        EXPECT_TRUE(solver.lastStep().usedFallback);
    };
    for (int frame = 1; frame <= 8; ++frame) {
        step(frame == 1);
    }
    EXPECT_EQ(tried, "BB-B---B");  // the 1st, 3rd and 7th held frames try again

    tried.clear();
    solver.setTimeStep(1e-7f);
    step(false);
    step(false);
    step(false);
    EXPECT_EQ(tried, "BB-");

    tried.clear();
    step(true);
    step(false);
    step(false);
    EXPECT_EQ(tried, "BB-");
}

// Back at an ordinary time step, BiCGSTAB solves the frame again, on the
// plain path: held frames do not outlast the time step that caused them.
TEST(HeldFallback, OrdinaryTimeStepSolvesWithBiCGSTABAgain)
{
    CellGrid grid = initialCondition(1, 120, 90);
    ConductionSolver solver(pelmora::testing::cappedAt(3));
    solver.setTimeStep(1e-6f);
    for (int frame = 1; frame <= 3; ++frame) {
        solver.step(grid, aluminium());
    }
    ASSERT_TRUE(solver.lastStep().skippedBiCGSTAB);

    solver.setStepSettings(StepSettings{});
    solver.setTimeStep(0.001f);
    solver.step(grid, aluminium());
    EXPECT_TRUE(solver.lastStep().converged);
    EXPECT_FALSE(solver.lastStep().usedFallback);
    EXPECT_GT(solver.lastStep().iterations, 3);
}

// A held frame whose retry converges ends the hold: the next frame is a
// plain BiCGSTAB frame again.
TEST(HeldFallback, RetryThatConvergesEndsTheHold)
{
    CellGrid grid = initialCondition(1, 120, 90);
    ConductionSolver solver(pelmora::testing::cappedAt(3));
    solver.setTimeStep(0.001f);
    solver.restart();
    solver.step(grid, aluminium());
    ASSERT_TRUE(solver.lastStep().usedFallback);
    solver.setStepSettings(StepSettings{});  // the retry of the next frame now has room
    solver.step(grid, aluminium());
    EXPECT_FALSE(solver.lastStep().skippedBiCGSTAB);
    EXPECT_TRUE(solver.lastStep().converged);
    for (int frame = 0; frame < 3; ++frame) {
        solver.step(grid, aluminium());
        EXPECT_FALSE(solver.lastStep().skippedBiCGSTAB);
        EXPECT_TRUE(solver.lastStep().converged);
    }
}

// The step's single attempt, against Eigen's own solver on the same system
// with at most n iterations: a cap of exactly the iterations it needs
// changes nothing, bit for bit; one fewer ends it at the cap and hands the
// frame to the fallback.
TEST(StepIterationCap, LeavesEigensOwnSolveAloneUpToTheCap)
{
    CellGrid grid = initialCondition(0, 360, 270);
    ConductionSolver solver;
    solver.restart();
    solver.renumber(grid);
    solver.assemble(grid, aluminium());
    solver.buildMatrix();
    const Eigen::VectorXf guess = solver.currentSolution();

    const ReferenceSolve reference = referenceSolve(solver.systemMatrix(), solver.rightHandSide(), guess);
    ASSERT_EQ(reference.info, Eigen::Success);
    const long long needed = reference.iterations;

    ASSERT_TRUE(solver.solve(needed));
    EXPECT_EQ(solver.lastStep().attempts, 1);
    EXPECT_EQ(solver.lastStep().iterations, needed);
    EXPECT_TRUE(sameBits(solver.currentSolution(), reference.solution));

    solver.startFrom(guess);
    EXPECT_FALSE(solver.solve(needed - 1));
    EXPECT_EQ(solver.lastStep().iterations, needed - 1);
    EXPECT_FALSE(solver.lastStep().converged);
    EXPECT_TRUE(solver.solveByFallback());
}

// Whole steps of every initial condition on 1, 2 and 4 threads: each frame
// that BiCGSTAB solves writes back, bit for bit, what Eigen's own solver
// gives on the same system.
class StepThreads : public ::testing::TestWithParam<int> {
protected:
    const FixedProductThreads threads{GetParam()};
};

TEST_P(StepThreads, BiCGSTABFramesAreEigensOwnSolve)
{
    for (int index = 0; index < 6; ++index) {
        SCOPED_TRACE("initial condition " + std::to_string(index));
        CellGrid grid = initialCondition(index, 300, 180);
        ConductionSolver solver;
        for (int frame = 1; frame <= 3; ++frame) {
            solver.step(grid, aluminium());
            ASSERT_TRUE(solver.lastStep().converged);

            // The same frame's system, solved by Eigen from the temperatures
            // before the step.
            Eigen::VectorXf guess(solver.unknowns());
            for (std::size_t i = 0; i < grid.size(); ++i) {
                for (std::size_t j = 0; j < grid[i].size(); ++j) {
                    const std::int32_t p = solver.numbering()[i][j];
                    if (p != -1) {
                        guess[p] = grid[i][j].previousTemperature;
                    }
                }
            }
            const ReferenceSolve reference = referenceSolve(solver.systemMatrix(), solver.rightHandSide(), guess);
            EXPECT_EQ(reference.iterations, solver.lastStep().iterations);
            EXPECT_TRUE(sameBits(solver.currentSolution(), reference.solution)) << "frame " << frame;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ConductionSolver, StepThreads, ::testing::Values(1, 2, 4),
                         [](const auto& info) { return std::to_string(info.param) + "Threads"; });

// The matrix refilled in place in a later frame is, bit for bit, the one a
// solver that has not seen the grid builds with setFromTriplets, on a plate
// of one material and on one with copper painted into it.
TEST(InPlaceAssembly, LaterFramesMatrixIsSetFromTripletsOwn)
{
    MaterialLibrary materials = aluminium();
    materials.push_back(Material(PELMORA_ASSETS "/materials/Copper.txt"));
    ASSERT_TRUE(materials.back().valid);
    for (const bool painted : {false, true}) {
        SCOPED_TRACE(painted ? "copper painted in" : "aluminium only");
        CellGrid grid = initialCondition(4, 150, 120);
        if (painted) {
            for (std::size_t i = 10; i < 30; ++i) {
                for (std::size_t j = 5; j < 25; ++j) {
                    editCell(grid, i, j, [](Cell& cell) { cell.materialIndex = 1; });
                }
            }
        }
        ConductionSolver solver;
        solver.setTimeStep(1e-4f);
        for (int frame = 1; frame <= 3; ++frame) {
            solver.step(grid, materials);
        }
        solver.assemble(grid, materials);
        solver.buildMatrix();

        ConductionSolver fresh;
        fresh.setTimeStep(solver.timeStep());
        fresh.restart();
        fresh.renumber(grid);
        fresh.assemble(grid, materials);
        fresh.buildMatrix();
        EXPECT_TRUE(sameBits(solver.systemMatrix(), fresh.systemMatrix()));
        EXPECT_TRUE(sameBits(solver.rightHandSide(), fresh.rightHandSide()));
    }
}

} // namespace
