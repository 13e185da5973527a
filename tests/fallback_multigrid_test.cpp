// The fallback's multigrid path: the same answers as an independent direct
// solve of the step's assembled system, on plain and mixed plates, at a tiny
// time step and at time step 0, over held frames that reuse the hierarchy;
// no answer where the system has none; a symmetric V-cycle whose convergence
// factor stays small as the grid grows; and the finest operator's two
// products alike.
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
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

// The fallback on the multigrid from 10,000 unknowns, its large coarse levels
// split from 2,000, and every frame through it.
ConductionSolver multigridEveryFrame()
{
    FallbackSettings fallback;
    fallback.multigridFrom = 10000;
    fallback.multigrid.threadedFrom = 2000;
    return ConductionSolver(pelmora::testing::cappedAt(0), fallback);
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
    ConductionSolver solver = multigridEveryFrame();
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
        const FixedProductThreads fixed(threads);
        ConductionSolver solver = multigridEveryFrame();
        solver.setTimeStep(downThreeTimes());
        for (int frame = 1; frame <= 3; ++frame) {
            solver.step(grid, multigridMaterials());
            ASSERT_TRUE(solver.lastStep().solved);
            ASSERT_TRUE(solver.fallback().usedMultigrid());
        }
        solutions.push_back(solver.fallback().solutionInDouble());
    }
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
    ConductionSolver solver(pelmora::testing::cappedAt(0));
    solver.setTimeStep(0.0f);
    solver.renumber(grid);
    solver.assemble(grid, pelmora::testing::flatAluminium());
    solver.buildMatrix();
    ASSERT_TRUE(solver.solveByFallback());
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
    FallbackSettings fallback;
    fallback.multigridFrom = 10000;
    ConductionSolver solver(pelmora::testing::cappedAt(0), fallback);
    solver.setTimeStep(0.0f);
    const pelmora::testing::RecordingSink said;
    solver.step(grid, pelmora::testing::flatAluminium());
    EXPECT_FALSE(solver.lastStep().solved);
    EXPECT_NE(said.text(), "");
    EXPECT_TRUE(pelmora::testing::sameCell(grid[40][40], start[40][40]));
}

// A grid of `width` x `height` cells with a fixed wall a third of the way
// across (cells missing from the layout) and a gap at the bottom, and a
// five-point matrix on it: face weights from a fixed pseudo-random sequence,
// each written into both rows of its face (symmetric by construction), each
// diagonal the sum of its row's weights plus `shift`.
struct WalledGrid {
    std::vector<std::int32_t> columns;
    std::vector<std::int32_t> rows;
    Eigen::SparseMatrix<float> matrix;
};

WalledGrid walledGrid(int width, int height, float shift)
{
    WalledGrid grid;
    std::vector<std::vector<std::int32_t>> unknownAt(width, std::vector<std::int32_t>(height, -1));
    for (int i = 0; i < width; ++i) {
        for (int j = 0; j < height; ++j) {
            if (i == width / 3 && j > 8) {
                continue;
            }
            unknownAt[i][j] = static_cast<std::int32_t>(grid.columns.size());
            grid.columns.push_back(i);
            grid.rows.push_back(j);
        }
    }
    const auto n = static_cast<Eigen::Index>(grid.columns.size());
    std::srand(7u);
    std::vector<Eigen::Triplet<float>> entries;
    std::vector<float> diagonal(static_cast<std::size_t>(n), shift);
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
    grid.matrix.resize(n, n);
    grid.matrix.setFromTriplets(entries.begin(), entries.end());
    grid.matrix.makeCompressed();
    return grid;
}

// Conjugate gradients need the V-cycle B to be symmetric where the matrix
// is: u . B v = v . B u. The walled grid's large coarse levels split for
// side-by-side sweeps, on one and on two threads, with one sweep each way and
// with two: a sweep back that did not retrace the sweep forward (the band
// before the halves, each in reverse) would break the symmetry far above
// rounding.
TEST(MultigridCycle, IsSymmetricForASymmetricMatrix)
{
    const WalledGrid grid = walledGrid(160, 100, 1e-3f);
    const Eigen::Index n = grid.matrix.rows();
    const Eigen::VectorXd scale = Eigen::VectorXd::Ones(n);
    const Eigen::VectorXd u = Eigen::VectorXd::Random(n);
    const Eigen::VectorXd v = Eigen::VectorXd::Random(n);
    for (const int sweeps : {1, 2}) {
        for (const int threads : {1, 2}) {
            SCOPED_TRACE("sweeps " + std::to_string(sweeps) + ", threads " + std::to_string(threads));
            MultigridSettings settings;
            settings.threadedFrom = 500;
            settings.sweeps = sweeps;
            GridMultigrid cycle(settings);
            cycle.setThreads(threads);
            cycle.setLayout(grid.columns, grid.rows);
            const std::optional<FinestOperator> finest = cycle.finest(grid.matrix, scale);
            ASSERT_TRUE(finest.has_value());
            ASSERT_TRUE(cycle.build(*finest));
            ASSERT_GE(cycle.levelCount(), 4);
            Eigen::VectorXd bu;
            Eigen::VectorXd bv;
            cycle.apply(*finest, u, bu);
            cycle.apply(*finest, v, bv);
            const double uBv = u.dot(bv);
            EXPECT_LT(std::abs(uBv - v.dot(bu)), 1e-12 * u.norm() * bv.norm());
            EXPECT_GT(u.dot(bu), 0.0);  // and positive
        }
    }
}

// Assembles the step's matrix at time step 0 (the discrete Laplace problem,
// the hardest for the cycle) on a plate with a fixed border and a fixed wall
// across four fifths of its height, `columns` x `rows` cells.
void assembleWalledPlate(ConductionSolver& solver, std::size_t columns, std::size_t rows)
{
    CellGrid grid = pelmora::testing::borderedPlate(columns, rows);
    for (std::size_t j = 0; j < rows * 4 / 5; ++j) {
        pelmora::testing::setCellAt(grid, columns / 3, j, 200.0f, true, false);
    }
    solver.setTimeStep(0.0f);
    solver.renumber(grid);
    solver.assemble(grid, pelmora::testing::flatAluminium());
    solver.buildMatrix();
}

// The error of the stationary iteration x += B (b - A x) is multiplied by
// E = I - B A each step. For the symmetric A and B, E is self-adjoint in
// the A inner product, so the ratio of successive errors' A-norms from a
// random start tends to E's spectral radius: the cycle's convergence factor
// rho, on which the conjugate gradients' stopping rule rests (their error
// shrinks per iteration by at most (sqrt(k) - 1) / (sqrt(k) + 1) with
// k = (1 + rho) / (1 - rho), so that the last change bounds the error left).
// Here it is read after 30 steps on a plate with a wall, at two sizes: a
// multigrid keeps it small, and a few hundredths larger at most on the grid
// of four times the cells (one more level), where a single-level smoother's
// approaches 1. Two sweeps each way reduce it further.
class MultigridConvergence : public ::testing::TestWithParam<int> {};

TEST_P(MultigridConvergence, FactorIsSmallAndDoesNotGrowWithTheGrid)
{
    const int sweeps = GetParam();
    std::vector<double> factors;
    for (const std::size_t columns : {162u, 322u}) {
        ConductionSolver solver;
        assembleWalledPlate(solver, columns, columns * 9 / 16);
        const Eigen::SparseMatrix<double> a = solver.systemMatrix().cast<double>();
        const Eigen::Index n = a.rows();
        std::vector<std::int32_t> column(static_cast<std::size_t>(n));
        std::vector<std::int32_t> row(static_cast<std::size_t>(n));
        for (std::size_t i = 0; i < solver.numbering().size(); ++i) {
            for (std::size_t j = 0; j < solver.numbering()[i].size(); ++j) {
                const std::int32_t p = solver.numbering()[i][j];
                if (p != -1) {
                    column[static_cast<std::size_t>(p)] = static_cast<std::int32_t>(i);
                    row[static_cast<std::size_t>(p)] = static_cast<std::int32_t>(j);
                }
            }
        }
        MultigridSettings settings;
        settings.sweeps = sweeps;
        GridMultigrid cycle(settings);
        cycle.setLayout(column, row);
        const Eigen::VectorXd scale = Eigen::VectorXd::Ones(n);
        const std::optional<FinestOperator> finest = cycle.finest(solver.systemMatrix(), scale);
        ASSERT_TRUE(finest.has_value());
        ASSERT_TRUE(cycle.build(*finest));
        ASSERT_GE(cycle.levelCount(), 4);

        std::srand(11u);
        Eigen::VectorXd error = Eigen::VectorXd::Random(n);
        Eigen::VectorXd product;
        Eigen::VectorXd correction;
        double factor = 0.0;
        for (int step = 0; step < 30; ++step) {
            product = a * error;
            const double before = std::sqrt(error.dot(product));
            cycle.apply(*finest, product, correction);
            error -= correction;
            factor = std::sqrt(error.dot(a * error)) / before;
        }
        factors.push_back(factor);
    }
    SCOPED_TRACE("factors " + std::to_string(factors[0]) + ", " + std::to_string(factors[1]));
    EXPECT_LE(factors[0], sweeps == 1 ? 0.3 : 0.15);
    EXPECT_LE(factors[1], factors[0] + 0.05);
}

INSTANTIATE_TEST_SUITE_P(Sweeps, MultigridConvergence, ::testing::Values(1, 2),
                         [](const auto& info) { return std::to_string(info.param) + "Each"; });

// The finest operator's product reads the rows of five where every row fits
// and the compressed column-major matrix where one does not: the step's
// matrix on a mixed plate with insulating edges (mirrored entries, faces
// weighed by conductivities) and a row scale of its own, and the same matrix
// with an explicit zero between two cells of one colour, which no row of
// five holds. Both paths, their dot products and residuals must agree with
// each other and with Eigen's product in double to rounding, and the rows of
// five on two threads with one bit for bit.
TEST(FinestOperatorProduct, RowsOfFiveAndCompressedRowsAgree)
{
    std::srand(1);
    CellGrid grid = pelmora::testing::initialCondition(1, 360, 240);
    paintMaterial(grid, PlatePoint{10.0, 40.0}, PlatePoint{110.0, 40.0}, 1);
    paintMaterial(grid, PlatePoint{10.0, 20.0}, PlatePoint{110.0, 60.0}, 2);
    ConductionSolver solver;
    solver.setTimeStep(1e-4f);
    solver.renumber(grid);
    solver.assemble(grid, multigridMaterials());
    solver.buildMatrix();
    ASSERT_TRUE(solver.mixedMaterials());
    const Eigen::SparseMatrix<float>& matrix = solver.systemMatrix();
    const Eigen::Index n = matrix.rows();

    std::vector<std::uint8_t> colour(static_cast<std::size_t>(n));
    std::int32_t sameColourNeighbour = -1;  // an unknown two rows below unknown 0, in its column
    for (std::size_t i = 0; i < solver.numbering().size(); ++i) {
        for (std::size_t j = 0; j < solver.numbering()[i].size(); ++j) {
            const std::int32_t p = solver.numbering()[i][j];
            if (p != -1) {
                colour[static_cast<std::size_t>(p)] = static_cast<std::uint8_t>((i + j) & 1);
            }
            if (p == 0 && j + 2 < solver.numbering()[i].size()) {
                sameColourNeighbour = solver.numbering()[i][j + 2];
            }
        }
    }
    ASSERT_GT(sameColourNeighbour, 0);
    std::vector<Eigen::Triplet<float>> entries;
    for (Eigen::Index c = 0; c < matrix.outerSize(); ++c) {
        for (Eigen::SparseMatrix<float>::InnerIterator it(matrix, c); it; ++it) {
            entries.emplace_back(static_cast<int>(it.row()), static_cast<int>(it.col()), it.value());
        }
    }
    entries.emplace_back(0, sameColourNeighbour, 0.0f);
    Eigen::SparseMatrix<float> withZero(n, n);
    withZero.setFromTriplets(entries.begin(), entries.end());
    withZero.makeCompressed();
    ASSERT_EQ(withZero.nonZeros(), matrix.nonZeros() + 1);

    Eigen::VectorXd scale(n);
    for (Eigen::Index p = 0; p < n; ++p) {
        scale[p] = 0.5 + static_cast<double>(std::rand() % 1000) / 500.0;
    }
    FiveRows five;
    five.fill(matrix, scale, colour, 1);
    ASSERT_TRUE(five.usable());
    FiveRows none;
    none.fill(withZero, scale, colour, 1);
    ASSERT_FALSE(none.usable());
    const FinestOperator rowsOfFive(matrix, scale, five, 1);
    const FinestOperator rowsOfFiveOnTwo(matrix, scale, five, 2);
    const FinestOperator compressed(withZero, scale, none, 1);

    const Eigen::VectorXd x = Eigen::VectorXd::Random(n) * 100.0;
    const Eigen::VectorXd b = Eigen::VectorXd::Random(n);
    const Eigen::VectorXd expected = scale.asDiagonal() * (matrix.cast<double>() * x);
    const double bound = 1e-13 * expected.cwiseAbs().maxCoeff();
    Eigen::VectorXd y5;
    Eigen::VectorXd y5OnTwo;
    Eigen::VectorXd yc;
    const double dot5 = rowsOfFive.multiplyWithDot(x, y5);
    const double dot5OnTwo = rowsOfFiveOnTwo.multiplyWithDot(x, y5OnTwo);
    const double dotc = compressed.multiplyWithDot(x, yc);
    EXPECT_LT((y5 - expected).cwiseAbs().maxCoeff(), bound);
    EXPECT_LT((yc - expected).cwiseAbs().maxCoeff(), bound);
    EXPECT_LT((y5 - yc).cwiseAbs().maxCoeff(), bound);
    EXPECT_NEAR(dot5, dotc, 1e-12 * std::abs(x.dot(expected)));
    EXPECT_NEAR(dot5, x.dot(expected), 1e-12 * std::abs(x.dot(expected)));
    EXPECT_EQ(std::memcmp(y5.data(), y5OnTwo.data(), static_cast<std::size_t>(n) * sizeof(double)), 0);
    EXPECT_EQ(dot5, dot5OnTwo);

    Eigen::VectorXd product5;
    Eigen::VectorXd productc;
    rowsOfFive.multiply(x, product5);
    compressed.multiply(x, productc);
    EXPECT_EQ(std::memcmp(product5.data(), y5.data(), static_cast<std::size_t>(n) * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(productc.data(), yc.data(), static_cast<std::size_t>(n) * sizeof(double)), 0);
    Eigen::VectorXd r5;
    Eigen::VectorXd rc;
    rowsOfFive.residual(b, x, r5);
    compressed.residual(b, x, rc);
    EXPECT_LT((r5 - (b - expected)).cwiseAbs().maxCoeff(), bound);
    EXPECT_LT((rc - (b - expected)).cwiseAbs().maxCoeff(), bound);
}

} // namespace
