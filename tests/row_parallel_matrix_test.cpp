// The row-parallel matrix: products and whole BiCGSTAB solves bit for bit as
// Eigen computes them with the column-major matrix, at any thread count.
#include <string>

#include <omp.h>

#include <Eigen/IterativeLinearSolvers>

#include <gtest/gtest.h>

#include "solver/CappedJacobiPreconditioner.h"
#include "solver/ConductionSolver.h"
#include "solver/RowParallelMatrix.h"
#include "AssembledSystem.h"

namespace {

using pelmora::testing::AssembledSystem;
using pelmora::testing::assembledSystem;
using pelmora::testing::sameBits;

// Restores the thread count the tests started with.
class Threads : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { omp_set_num_threads(GetParam()); }
    void TearDown() override { omp_set_num_threads(omp_get_num_procs()); }
};

// Each form BiCGSTAB uses: a new vector b - A x, the same into an existing
// vector, and A y into an existing vector. FixedLeftEdge's insulated edges
// make the matrix unsymmetric (-0.5 beside -0.25), and the vectors' mixed
// magnitudes make every different rounding order show. After the values
// change in place, the copy follows.
TEST_P(Threads, ProductsGiveTheColumnMajorKernelsBits)
{
    AssembledSystem system = assembledSystem(1, 180, 120, 1e-4f);
    ConductionSolver::SparseMatrix& matrix = system.matrix;
    const Eigen::Index n = matrix.rows();
    const Eigen::VectorXf x = Eigen::VectorXf::Random(n) * 300.0f + Eigen::VectorXf::Random(n) * 1e-3f;
    const Eigen::VectorXf b = system.rhs;

    RowParallelMatrix rows;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        rows.assign(matrix);

        const Eigen::VectorXf expectedResidual = b - matrix * x;
        const Eigen::VectorXf residual = b - rows * x;
        EXPECT_TRUE(sameBits(residual, expectedResidual));

        Eigen::VectorXf existing = Eigen::VectorXf::Ones(n);
        Eigen::VectorXf expectedExisting = Eigen::VectorXf::Ones(n);
        existing = b - rows * x;
        expectedExisting = b - matrix * x;
        EXPECT_TRUE(sameBits(existing, expectedExisting));

        Eigen::VectorXf product = Eigen::VectorXf::Ones(n);
        Eigen::VectorXf expectedProduct = Eigen::VectorXf::Ones(n);
        product.noalias() = rows * x;
        expectedProduct.noalias() = matrix * x;
        EXPECT_TRUE(sameBits(product, expectedProduct));

        // New values in the same pattern, as the next frame's system.
        for (Eigen::Index k = 0; k < matrix.nonZeros(); ++k) {
            matrix.valuePtr()[k] *= 1.0f + 0.01f * static_cast<float>(k % 7);
        }
    }
}

// For every initial condition and time steps from large to the steady state,
// BiCGSTAB through the copy takes the same iterations to the same bits as
// Eigen's own solver with the column-major matrix and its Jacobi
// preconditioner.
TEST_P(Threads, BiCGSTABFollowsEigensOwnSolveBitForBit)
{
    for (int index = 0; index < 6; ++index) {
        for (float timeStep : {0.1f, 0.001f, 1e-5f, 0.0f}) {
            SCOPED_TRACE("initial condition " + std::to_string(index) + ", time step " + std::to_string(timeStep));
            const AssembledSystem solver = assembledSystem(index, 240, 150, timeStep);
            const Eigen::Index n = solver.matrix.rows();

            Eigen::BiCGSTAB<ConductionSolver::SparseMatrix, Eigen::DiagonalPreconditioner<float>> reference;
            reference.setTolerance(1.1920929e-07f);
            reference.setMaxIterations(n);
            reference.compute(solver.matrix);
            const Eigen::VectorXf expected = reference.solveWithGuess(solver.rhs, solver.guess);

            RowParallelMatrix rows;
            rows.assign(solver.matrix);
            Eigen::BiCGSTAB<RowParallelMatrix, CappedJacobiPreconditioner> parallel;
            parallel.setTolerance(1.1920929e-07f);
            parallel.setMaxIterations(n);
            parallel.compute(rows);
            const Eigen::VectorXf result = parallel.solveWithGuess(solver.rhs, solver.guess);

            EXPECT_EQ(parallel.info(), reference.info());
            EXPECT_EQ(parallel.iterations(), reference.iterations());
            EXPECT_EQ(parallel.error(), reference.error());
            EXPECT_TRUE(sameBits(result, expected));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RowParallelMatrix, Threads, ::testing::Values(1, 2, 4),
                         [](const auto& info) { return std::to_string(info.param) + "Threads"; });

// A new pattern is copied anew, not refilled through the old permutation.
TEST(RowParallelMatrix, NewPatternIsCopiedAnew)
{
    const AssembledSystem first = assembledSystem(1, 60, 45, 1e-3f);
    const AssembledSystem second = assembledSystem(3, 60, 45, 1e-3f);
    ASSERT_NE(first.matrix.nonZeros(), second.matrix.nonZeros());
    RowParallelMatrix rows;
    rows.assign(first.matrix);
    rows.assign(second.matrix);
    const Eigen::VectorXf x = Eigen::VectorXf::LinSpaced(second.matrix.cols(), 200.0f, 300.0f);
    const Eigen::VectorXf expected = second.matrix * x;
    const Eigen::VectorXf product = rows * x;
    EXPECT_TRUE(sameBits(product, expected));
}

} // namespace
