#include "DirectSolver.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <Eigen/IterativeLinearSolvers>

namespace {

// What one slot of the five-point stencil puts off the diagonal.
constexpr double slotCoefficient = -0.25;

bool allFinite(const DirectSolver::FloatMatrix& matrix)
{
    const float* values = matrix.valuePtr();
    return std::all_of(values, values + matrix.nonZeros(), [](float v) { return std::isfinite(v); });
}

} // namespace

bool DirectSolver::samePattern(const FloatMatrix& matrix, bool nearly) const
{
    if (!analysed || nearly != analysedNearlySymmetric || matrix.rows() != scaled.rows() ||
        matrix.cols() != scaled.cols() || matrix.nonZeros() != scaled.nonZeros()) {
        return false;
    }
    const auto columns = static_cast<std::size_t>(matrix.outerSize()) + 1;
    const auto entries = static_cast<std::size_t>(matrix.nonZeros());
    return std::equal(matrix.outerIndexPtr(), matrix.outerIndexPtr() + columns, scaled.outerIndexPtr()) &&
           std::equal(matrix.innerIndexPtr(), matrix.innerIndexPtr() + entries, scaled.innerIndexPtr());
}

void DirectSolver::analyse(const FloatMatrix& matrix)
{
    // Halve a row once for every neighbour its slots name twice. The weights
    // are powers of two, so the scaling is exact and the test below for
    // symmetry holds exactly or not at all.
    rowWeight.setOnes(matrix.rows());
    for (Eigen::Index k = 0; k < matrix.outerSize(); ++k) {
        for (FloatMatrix::InnerIterator it(matrix, k); it; ++it) {
            if (it.row() != it.col() && static_cast<double>(it.value()) == 2.0 * slotCoefficient) {
                rowWeight[it.row()] *= 0.5;
            }
        }
    }
    scaled = matrix.cast<double>();
    copyScaledValues(matrix);

    // The diagonal changes every frame but does not bear on symmetry; the
    // off-diagonal entries follow from the numbering alone, so one check per
    // pattern is enough.
    const DoubleMatrix transposed = scaled.transpose();
    symmetric = transposed.nonZeros() == scaled.nonZeros() &&
                std::equal(scaled.outerIndexPtr(), scaled.outerIndexPtr() + scaled.outerSize() + 1,
                           transposed.outerIndexPtr()) &&
                std::equal(scaled.innerIndexPtr(), scaled.innerIndexPtr() + scaled.nonZeros(),
                           transposed.innerIndexPtr()) &&
                std::equal(scaled.valuePtr(), scaled.valuePtr() + scaled.nonZeros(), transposed.valuePtr());
    if (symmetric) {
        ldlt.analyzePattern(scaled);
    } else {
        lu.analyzePattern(scaled);
    }
    luAnalysed = !symmetric;
    analysed = true;
    analysedNearlySymmetric = false;
    ++analyses;
}

void DirectSolver::analyseNearlySymmetric(const FloatMatrix& matrix)
{
    // The symmetric part's pattern is that of the matrix and its transpose
    // together (for the stencil, which is structurally symmetric, the
    // matrix's own). LU is analysed only if a solve ever needs it.
    scaled = matrix.cast<double>();
    copyScaledValues(matrix);
    const DoubleMatrix transposed = scaled.transpose();
    symmetricPart = 0.5 * (scaled + transposed);
    ldlt.analyzePattern(symmetricPart);
    luAnalysed = false;
    analysed = true;
    analysedNearlySymmetric = true;
    ++analyses;
}

void DirectSolver::copyScaledValues(const FloatMatrix& matrix)
{
    // Same pattern, so the values line up entry for entry.
    const float* from = matrix.valuePtr();
    const int* rows = matrix.innerIndexPtr();
    double* to = scaled.valuePtr();
    for (Eigen::Index k = 0; k < matrix.nonZeros(); ++k) {
        to[k] = rowWeight[rows[k]] * static_cast<double>(from[k]);
    }
}

// A non-finite coefficient (a NaN in the material table, an infinite time
// step) leaves no solution to find: skip the factorisation's cost. The values
// are copied by position, which needs a compressed matrix, as setFromTriplets
// leaves it.
bool DirectSolver::solvable(const FloatMatrix& matrix, const Eigen::VectorXf& rhs)
{
    return matrix.isCompressed() && allFinite(matrix) && rhs.allFinite();
}

bool DirectSolver::solveByLu()
{
    usedLu = true;
    if (!luAnalysed) {
        lu.analyzePattern(scaled);
        luAnalysed = true;
    }
    lu.factorize(scaled);
    if (lu.info() != Eigen::Success) {
        return false;
    }
    result = lu.solve(scaledRhs);
    return true;
}

bool DirectSolver::solve(const FloatMatrix& matrix, const Eigen::VectorXf& rhs, Eigen::VectorXf& solution)
{
    if (!solvable(matrix, rhs)) {
        return false;
    }
    if (samePattern(matrix, false)) {
        copyScaledValues(matrix);
    } else {
        analyse(matrix);
    }
    scaledRhs = rowWeight.cwiseProduct(rhs.cast<double>());
    usedLu = false;
    if (symmetric) {
        ldlt.factorize(scaled);
        if (ldlt.info() != Eigen::Success) {
            return false;
        }
        result = ldlt.solve(scaledRhs);
    } else if (!solveByLu()) {
        return false;
    }
    if (!result.allFinite()) {
        return false;
    }
    solution = result.cast<float>();
    return true;
}

namespace {

// Hands an existing factorisation to Eigen's iterative solvers as their
// preconditioner.
class FactorPreconditioner {
public:
    using Factor = Eigen::SimplicialLDLT<DirectSolver::DoubleMatrix>;

    template <typename Matrix>
    FactorPreconditioner& analyzePattern(const Matrix&) { return *this; }
    template <typename Matrix>
    FactorPreconditioner& factorize(const Matrix&) { return *this; }
    template <typename Matrix>
    FactorPreconditioner& compute(const Matrix&) { return *this; }
    Eigen::VectorXd solve(const Eigen::VectorXd& b) const { return factor->solve(b); }
    Eigen::ComputationInfo info() const { return Eigen::Success; }

    const Factor* factor = nullptr;
};

} // namespace

// BiCGSTAB in double precision on the scaled matrix A, preconditioned by the
// factor of its symmetric part M. M^-1 A differs from the identity only by
// the unsymmetric part, which is small, so a few iterations reach the
// tolerance; a stationary refinement x += M^-1 (b - A x) would need M^-1 (A -
// M) to be small in norm, which a plate fresh from a random field with steel
// in it (k varying by a sixth from cell to cell) does not give.
bool DirectSolver::refine()
{
    constexpr int maximumIterations = 30;
    // Far below what single precision resolves: the solution is rounded to
    // it afterwards.
    constexpr double tolerance = 1e-12;
    refinements = 0;
    ldlt.factorize(symmetricPart);
    if (ldlt.info() != Eigen::Success) {
        return false;
    }
    Eigen::BiCGSTAB<DoubleMatrix, FactorPreconditioner> bicgstab;
    bicgstab.preconditioner().factor = &ldlt;
    bicgstab.setTolerance(tolerance);
    bicgstab.setMaxIterations(maximumIterations);
    bicgstab.compute(scaled);
    residual = ldlt.solve(scaledRhs);
    result = bicgstab.solveWithGuess(scaledRhs, residual);
    refinements = static_cast<int>(bicgstab.iterations());
    return bicgstab.info() == Eigen::Success && result.allFinite();
}

bool DirectSolver::solveNearlySymmetric(const FloatMatrix& matrix, const Eigen::VectorXf& rhs,
                                        const Eigen::VectorXd& rowScale, Eigen::VectorXf& solution)
{
    if (!solvable(matrix, rhs) || rowScale.size() != matrix.rows() || !rowScale.allFinite() ||
        !(rowScale.array() > 0.0).all()) {
        return false;
    }
    rowWeight = rowScale;
    if (samePattern(matrix, true)) {
        copyScaledValues(matrix);
    } else {
        analyseNearlySymmetric(matrix);
    }
    // The same pattern as at the analysis, with this frame's values.
    const DoubleMatrix transposed = scaled.transpose();
    symmetricPart = 0.5 * (scaled + transposed);
    scaledRhs = rowWeight.cwiseProduct(rhs.cast<double>());
    usedLu = false;
    if (!refine() && !solveByLu()) {
        return false;
    }
    if (!result.allFinite()) {
        return false;
    }
    solution = result.cast<float>();
    return true;
}
