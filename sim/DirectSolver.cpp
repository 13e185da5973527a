#include "DirectSolver.h"

#include <algorithm>
#include <cmath>

namespace {

// What one slot of the five-point stencil puts off the diagonal.
constexpr double slotCoefficient = -0.25;

bool allFinite(const DirectSolver::FloatMatrix& matrix)
{
    const float* values = matrix.valuePtr();
    return std::all_of(values, values + matrix.nonZeros(), [](float v) { return std::isfinite(v); });
}

} // namespace

bool DirectSolver::samePattern(const FloatMatrix& matrix) const
{
    if (!analysed || matrix.rows() != scaled.rows() || matrix.cols() != scaled.cols() ||
        matrix.nonZeros() != scaled.nonZeros()) {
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
    symmetric = symmetryMayBeKept && transposed.nonZeros() == scaled.nonZeros() &&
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
    analysed = true;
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

bool DirectSolver::solve(const FloatMatrix& matrix, const Eigen::VectorXf& rhs, Eigen::VectorXf& solution)
{
    // A non-finite coefficient (a NaN in the material table, an infinite time
    // step) leaves no solution to find: skip the factorisation's cost. The
    // values are copied by position, which needs a compressed matrix, as
    // setFromTriplets leaves it.
    if (!matrix.isCompressed() || !allFinite(matrix) || !rhs.allFinite()) {
        return false;
    }
    if (samePattern(matrix)) {
        copyScaledValues(matrix);
    } else {
        analyse(matrix);
    }
    scaledRhs = rowWeight.cwiseProduct(rhs.cast<double>());
    if (symmetric) {
        ldlt.factorize(scaled);
        if (ldlt.info() != Eigen::Success) {
            return false;
        }
        result = ldlt.solve(scaledRhs);
    } else {
        lu.factorize(scaled);
        if (lu.info() != Eigen::Success) {
            return false;
        }
        result = lu.solve(scaledRhs);
    }
    if (!result.allFinite()) {
        return false;
    }
    solution = result.cast<float>();
    return true;
}
