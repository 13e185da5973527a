// The row-parallel matrix: products and whole BiCGSTAB solves bit for bit as
// Eigen computes them with the column-major matrix, at any thread count.
#include <cmath>
#include <string>
#include <vector>

#include <Eigen/IterativeLinearSolvers>

#include <gtest/gtest.h>

#include "solver/CappedJacobiPreconditioner.h"
#include "solver/ConductionSolver.h"
#include "solver/RowParallelMatrix.h"
#include "solver/ThreadCountPolicy.h"
#include "AssembledSystem.h"

namespace {

using pelmora::testing::AssembledSystem;
using pelmora::testing::assembledSystem;
using pelmora::testing::ReferenceSolve;
using pelmora::testing::referenceSolve;
using pelmora::testing::sameBits;

// Restores the thread count the tests started with.
class Threads : public ::testing::TestWithParam<int> {
protected:
    const FixedProductThreads threads{GetParam()};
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

            const ReferenceSolve reference = referenceSolve(solver.matrix, solver.rhs, solver.guess);

            RowParallelMatrix rows;
            rows.assign(solver.matrix);
            Eigen::BiCGSTAB<RowParallelMatrix, CappedJacobiPreconditioner> parallel;
            parallel.setTolerance(1.1920929e-07f);
            parallel.setMaxIterations(n);
            parallel.compute(rows);
            const Eigen::VectorXf result = parallel.solveWithGuess(solver.rhs, solver.guess);

            EXPECT_EQ(parallel.info(), reference.info);
            EXPECT_EQ(parallel.iterations(), reference.iterations);
            EXPECT_EQ(parallel.error(), reference.error);
            EXPECT_TRUE(sameBits(result, reference.solution));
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

// Eigen sums A y onto +0, so with positive entries A (-0) is +0 in every
// row (+0 + -0 = +0), where a sum begun from its first term, or from the
// destination's old -0, would keep the sign.
TEST(RowParallelMatrix, ProductOfNegativeZerosIsPositiveZero)
{
    ConductionSolver::SparseMatrix matrix(3, 3);
    const std::vector<Eigen::Triplet<float>> entries{{0, 0, 2.0f}, {1, 1, 1.5f}, {1, 2, 0.25f}, {2, 2, 3.0f}};
    matrix.setFromTriplets(entries.begin(), entries.end());
    RowParallelMatrix rows;
    rows.assign(matrix);
    Eigen::VectorXf product = Eigen::VectorXf::Constant(3, -0.0f);
    product.noalias() = rows * Eigen::VectorXf::Constant(3, -0.0f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(product[i], 0.0f);
        EXPECT_FALSE(std::signbit(product[i])) << "row " << i;
    }
}

// A fixed count holds in every instance while its guard lives, and a guard
// that ends gives back the count fixed before it, not the measured choice:
// nested fixes (a test inside a fixture that fixes one) unwind in order.
TEST(RowParallelMatrix, FixedThreadCountsUnwindInOrder)
{
    const RowParallelMatrix rows;
    const FixedProductThreads outer(3);
    EXPECT_EQ(rows.productThreads(), 3);
    {
        const FixedProductThreads inner(1);
        EXPECT_EQ(rows.productThreads(), 1);
        EXPECT_EQ(RowParallelMatrix().productThreads(), 1);
    }
    EXPECT_EQ(rows.productThreads(), 3);
}

// Columns are kept as offsets from the row, in 16 bits where all of them fit
// (-32768 to 32767). An entry just beyond that reach, above or below the
// diagonal, must not wrap to a column on the other side.
TEST(RowParallelMatrix, EntriesFarFromTheDiagonalKeepTheirColumns)
{
    for (const int reach : {32767, 32768, 32769}) {
        SCOPED_TRACE("reach " + std::to_string(reach));
        const int n = reach + 8;
        std::vector<Eigen::Triplet<float>> entries;
        for (int i = 0; i < n; ++i) {
            entries.emplace_back(i, i, 2.0f + static_cast<float>(i % 5));
        }
        entries.emplace_back(3, 3 + reach, 0.5f);
        entries.emplace_back(4 + reach, 4, -0.25f);
        ConductionSolver::SparseMatrix matrix(n, n);
        matrix.setFromTriplets(entries.begin(), entries.end());
        matrix.makeCompressed();

        RowParallelMatrix rows;
        rows.assign(matrix);
        const Eigen::VectorXf x = Eigen::VectorXf::LinSpaced(n, 1.0f, 1000.0f);
        const Eigen::VectorXf product = rows * x;
        const Eigen::VectorXf expected = matrix * x;
        EXPECT_TRUE(sameBits(product, expected));
    }
}

// The thread-count policy, fed product times of a modelled machine. Times are
// in ticks of 2^-10 s, so that sums of them are exact and a re-check falls on
// the product the hand count says.
constexpr double policyTick = 1.0 / 1024.0;

ThreadCountPolicy::Settings smallPolicySettings(double longestTicks = 32)
{
    ThreadCountPolicy::Settings settings;
    settings.windowProducts = 4;
    settings.trialProducts = 3;
    settings.warmUpProducts = 1;
    settings.switchMargin = 0.1;
    settings.slowdownFactor = 1.5;
    settings.shortestInterval = 8 * policyTick;
    settings.longestInterval = longestTicks * policyTick;
    return settings;
}

// A product's time on one thread and on many, in ticks. Quiet and loaded are
// in the proportions measured on the 2-core machine: 576 / 316 us a product
// when quiet; under load about 1 ms on one thread and 2 to 8 ms on two.
struct ProductTicks {
    double one;
    double many;
};
constexpr ProductTicks quietMachine{6, 3};
constexpr ProductTicks loadedMachine{10, 50};

// Runs `products` products through the policy on a machine with these times;
// returns the count each of them ran on.
std::vector<int> runPolicy(ThreadCountPolicy& policy, int products, ProductTicks ticks)
{
    std::vector<int> counts;
    for (int k = 0; k < products; ++k) {
        const int threads = policy.threads();
        counts.push_back(threads);
        policy.record((threads > 1 ? ticks.many : ticks.one) * policyTick);
    }
    return counts;
}

// Products on the current count until a trial starts (at most 1000).
int productsUntilTrial(ThreadCountPolicy& policy, ProductTicks ticks)
{
    int products = 0;
    while (!policy.inTrial() && products < 1000) {
        runPolicy(policy, 1, ticks);
        ++products;
    }
    return products;
}

// Completes a trial under way; returns its length.
int finishTrial(ThreadCountPolicy& policy, ProductTicks ticks)
{
    int products = 0;
    while (policy.inTrial() && products < 1000) {
        runPolicy(policy, 1, ticks);
        ++products;
    }
    return products;
}

// The first choice: a window on many threads, then a trial of one thread,
// which takes over only when it is faster by more than the margin; and from
// one thread, many take over again only by that margin.
TEST(ThreadCountPolicy, KeepsTheFasterCountByAMargin)
{
    struct Case {
        const char* name;
        ProductTicks first;
        int firstChoice;
        ProductTicks then;
        int finalChoice;
    };
    const Case cases[] = {
        {"quiet stays on many", quietMachine, 2, quietMachine, 2},
        {"loaded goes to one", loadedMachine, 1, loadedMachine, 1},
        {"one 5 % faster: noise, many stay", {95, 100}, 2, {95, 100}, 2},
        {"one 15 % faster: one takes over", {85, 100}, 1, {85, 100}, 1},
        {"on one, many 5 % faster: one stays", {85, 100}, 1, {100, 95}, 1},
        {"on one, many 15 % faster: many take over", {85, 100}, 1, {100, 85}, 2},
        {"load gone: many come back", loadedMachine, 1, quietMachine, 2},
        {"load came: one takes over", quietMachine, 2, loadedMachine, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThreadCountPolicy policy(2, smallPolicySettings());
        // One window on many threads, then a trial of one decides.
        EXPECT_EQ(runPolicy(policy, 4, c.first), std::vector<int>(4, 2));
        EXPECT_TRUE(policy.inTrial());
        EXPECT_EQ(policy.threads(), 1);
        finishTrial(policy, c.first);
        EXPECT_EQ(policy.threads(), c.firstChoice);

        // Long enough for several re-checks at the longest interval.
        runPolicy(policy, 400, c.then);
        finishTrial(policy, c.then);
        EXPECT_EQ(policy.threads(), c.finalChoice);
    }
}

// Settled on one thread under load, the re-checks come after 8, 16, 32 and
// 32 ticks of one-thread products (whole windows of 4), each trying many
// threads for one product (its warm-up takes longer than 3 products on one
// thread); a switch starts the intervals again from the shortest.
TEST(ThreadCountPolicy, RechecksAtDoublingIntervalsAndAfterASwitchFromTheShortest)
{
    ThreadCountPolicy policy(2, smallPolicySettings());
    const ProductTicks loaded{1, 5};
    runPolicy(policy, 8, loaded);
    ASSERT_EQ(policy.threads(), 1);
    for (int gap : {8, 16, 32, 32}) {
        EXPECT_EQ(productsUntilTrial(policy, loaded), gap);
        EXPECT_EQ(finishTrial(policy, loaded), 1);
        EXPECT_EQ(policy.threads(), 1);
    }

    // The load goes: at the next re-check (32 ticks, 8 products of 4) many
    // threads take over, and their first re-check comes after 8 ticks again,
    // 4 products of 2, not after 32.
    const ProductTicks quiet{4, 2};
    EXPECT_EQ(productsUntilTrial(policy, quiet), 8);
    finishTrial(policy, quiet);
    ASSERT_EQ(policy.threads(), 2);
    EXPECT_EQ(productsUntilTrial(policy, quiet), 4);
}

// On many threads, a window 1.5 times slower than the last decision's
// measure asks for a trial at once, not after the interval: a program
// started beside this one costs a window, not seconds. On one thread a
// slowdown waits for the interval, since many threads would only be slower.
TEST(ThreadCountPolicy, ASlowdownOnManyThreadsIsRecheckedAtOnce)
{
    const double longest = 128;  // 64 products of 2 ticks
    {
        SCOPED_TRACE("on many threads");
        ThreadCountPolicy policy(2, smallPolicySettings(longest));
        // Settled on many, just after a decision, the interval at its longest.
        runPolicy(policy, 400, {4, 2});
        productsUntilTrial(policy, {4, 2});
        finishTrial(policy, {4, 2});
        ASSERT_EQ(policy.threads(), 2);
        ASSERT_EQ(policy.interval(), longest * policyTick);
        // 1.4 times slower: noise, no trial.
        EXPECT_EQ(runPolicy(policy, 8, {4, 2.8}), std::vector<int>(8, 2));
        // 3 times slower, one thread now faster: one window, the trial, then
        // one thread.
        EXPECT_EQ(runPolicy(policy, 4 + 4, {4, 6}), std::vector<int>({2, 2, 2, 2, 1, 1, 1, 1}));
        EXPECT_EQ(policy.threads(), 1);
    }
    {
        SCOPED_TRACE("on one thread");
        ThreadCountPolicy policy(2, smallPolicySettings(longest));
        runPolicy(policy, 800, {1, 5});
        productsUntilTrial(policy, {1, 5});
        finishTrial(policy, {1, 5});
        ASSERT_EQ(policy.threads(), 1);
        ASSERT_EQ(policy.interval(), longest * policyTick);
        EXPECT_EQ(runPolicy(policy, 8, {3, 15}), std::vector<int>(8, 1));
    }
}

// The first product of a trial wakes a sleeping thread: its time does not
// count, so a slow wake-up does not keep a quiet machine on one thread.
TEST(ThreadCountPolicy, ATrialsWarmUpProductIsNotCounted)
{
    ThreadCountPolicy policy(2, smallPolicySettings());
    runPolicy(policy, 8, {1, 5});
    ASSERT_EQ(policy.threads(), 1);
    runPolicy(policy, 4, {4, 2});
    ASSERT_TRUE(policy.inTrial());
    policy.record(10 * policyTick);  // the wake-up, 5 products' worth
    runPolicy(policy, 3, {4, 2});
    EXPECT_FALSE(policy.inTrial());
    EXPECT_EQ(policy.threads(), 2);
}

// A trial ends once the other count cannot win: when its products' sum
// reaches 0.9 times what 3 products on the current count took, or its
// warm-up alone took as long as those 3. Settled on one thread, whose
// products take 1 tick, a trial of many threads lasts (warm-up included):
TEST(ThreadCountPolicy, ATrialStopsOnceTheOtherCountCannotWin)
{
    struct Case {
        const char* name;
        double many;
        int trialLength;
        int choice;
    };
    const Case cases[] = {
        {"busy: the warm-up takes 5", 5, 1, 1},
        {"2 + 2 reach 2.7", 2, 3, 1},
        {"0.95 + 0.95 + 0.95 reach 2.7 at the last", 0.95, 4, 1},
        {"faster: the whole trial", 0.5, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThreadCountPolicy policy(2, smallPolicySettings());
        runPolicy(policy, 8, {1, 5});
        ASSERT_EQ(policy.threads(), 1);
        productsUntilTrial(policy, {1, c.many});
        EXPECT_EQ(finishTrial(policy, {1, c.many}), c.trialLength);
        EXPECT_EQ(policy.threads(), c.choice);
    }
}

// One thread at most: nothing to choose, never a trial.
TEST(ThreadCountPolicy, OneThreadAtMostIsAlwaysOne)
{
    ThreadCountPolicy policy(1, smallPolicySettings());
    EXPECT_EQ(runPolicy(policy, 50, {5, 1}), std::vector<int>(50, 1));
    policy.restart(2);
    EXPECT_EQ(policy.threads(), 2);
}

// A new pattern: products of another size. The count stays; the old times
// are forgotten, and the next trial follows the first window (without that,
// 32 ticks after the last decision: 16 products here).
TEST(ThreadCountPolicy, ForgettingMeasurementsKeepsTheCountAndTriesAfterOneWindow)
{
    ThreadCountPolicy policy(2, smallPolicySettings());
    runPolicy(policy, 8, {1, 5});
    for (int trial = 0; trial < 3; ++trial) {
        productsUntilTrial(policy, {1, 5});
        finishTrial(policy, {1, 5});
    }
    ASSERT_EQ(policy.threads(), 1);
    ASSERT_EQ(policy.interval(), 32 * policyTick);
    runPolicy(policy, 2, {1, 5});
    policy.forgetMeasurements();
    EXPECT_EQ(policy.threads(), 1);
    EXPECT_EQ(runPolicy(policy, 5, {2, 10}), std::vector<int>({1, 1, 1, 1, 2}));
}

} // namespace
