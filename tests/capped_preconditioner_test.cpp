// The iteration cap: no effect on a solve that finishes within it, a hard end
// to one that does not.
#include <string>

#include <Eigen/IterativeLinearSolvers>

#include <gtest/gtest.h>

#include "solver/CappedJacobiPreconditioner.h"
#include "solver/ConductionSolver.h"
#include "AssembledSystem.h"

namespace {

using pelmora::testing::AssembledSystem;
using pelmora::testing::assembledSystem;
using pelmora::testing::ReferenceSolve;
using pelmora::testing::referenceSolve;
using pelmora::testing::sameBits;

using pelmora::testing::stepTolerance;

using Capped = Eigen::BiCGSTAB<ConductionSolver::SparseMatrix, CappedJacobiPreconditioner>;

class IterationCap : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ReferenceSolve reference = referenceSolve(system.matrix, system.rhs, system.guess);
        ASSERT_EQ(reference.info, Eigen::Success);
        expected = reference.solution;
        needed = reference.iterations;
        ASSERT_GT(needed, 10);

        capped.setTolerance(stepTolerance);
        capped.setMaxIterations(system.matrix.rows());
        capped.compute(system.matrix);
    }

    // FixedLeftEdge at time step 0 on 20 x 15 cells: the steady state, which
    // BiCGSTAB reaches only in tens of iterations.
    const AssembledSystem system = assembledSystem(1, 60, 45, 0.0f);
    Capped capped;
    Eigen::VectorXf expected;
    long long needed = 0;
};

// A cap of exactly the iterations needed lets the solve finish as without
// one; a cap one lower ends it after that many, with no usable result.
TEST_F(IterationCap, EndsASolveOnlyWhenItNeedsMore)
{
    capped.preconditioner().startCount(needed);
    const Eigen::VectorXf result = capped.solveWithGuess(system.rhs, system.guess);
    EXPECT_FALSE(capped.preconditioner().capReached());
    EXPECT_EQ(capped.preconditioner().iterationsPerformed(), needed);
    EXPECT_EQ(capped.info(), Eigen::Success);
    EXPECT_EQ(capped.iterations(), needed);
    EXPECT_TRUE(sameBits(result, expected));

    capped.preconditioner().startCount(needed - 1);
    const Eigen::VectorXf cut = capped.solveWithGuess(system.rhs, system.guess);
    EXPECT_TRUE(capped.preconditioner().capReached());
    EXPECT_EQ(capped.preconditioner().iterationsPerformed(), needed - 1);
    EXPECT_NE(capped.info(), Eigen::Success);
    EXPECT_FALSE(cut.allFinite());
}

// Attempts allowed a few iterations each, continuing from one another: the
// cap counts over all of them, and every attempt before it is Eigen's own.
TEST_F(IterationCap, CountsOverAttempts)
{
    constexpr int perAttempt = 4;
    capped.setMaxIterations(perAttempt);
    capped.preconditioner().startCount(3 * perAttempt - 1);
    Eigen::VectorXf expectedGuess = system.guess;
    Eigen::VectorXf guess = system.guess;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        const ReferenceSolve reference = referenceSolve(system.matrix, system.rhs, expectedGuess, perAttempt);
        expectedGuess = reference.solution;
        guess = capped.solveWithGuess(system.rhs, Eigen::VectorXf(guess));
        ASSERT_EQ(reference.info, Eigen::NoConvergence);
        EXPECT_EQ(capped.info(), Eigen::NoConvergence);
        EXPECT_FALSE(capped.preconditioner().capReached());
        EXPECT_TRUE(sameBits(guess, expectedGuess));
    }
    guess = capped.solveWithGuess(system.rhs, Eigen::VectorXf(guess));
    EXPECT_TRUE(capped.preconditioner().capReached());
    EXPECT_EQ(capped.preconditioner().iterationsPerformed(), 3 * perAttempt - 1);
    EXPECT_FALSE(guess.allFinite());
}

// Eigen's Jacobi preconditioner treats a missing or zero diagonal entry as 1.
TEST(CappedJacobiPreconditioner, MissingOrZeroDiagonalActsAsOne)
{
    Eigen::SparseMatrix<float> matrix(3, 3);
    matrix.insert(0, 0) = 4.0f;
    matrix.insert(1, 0) = 2.0f;  // row 1 has no diagonal entry
    matrix.insert(2, 2) = 0.0f;
    matrix.makeCompressed();
    CappedJacobiPreconditioner preconditioner;
    preconditioner.compute(matrix);
    Eigen::VectorXf residual(3);
    residual << 8.0f, 3.0f, 5.0f;
    const Eigen::VectorXf applied = preconditioner.solve(residual);
    EXPECT_EQ(applied, Eigen::Vector3f(2.0f, 3.0f, 5.0f));
}

} // namespace
