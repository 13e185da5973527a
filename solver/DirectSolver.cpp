#include "DirectSolver.h"

#include <algorithm>
#include <cmath>
#include <Eigen/IterativeLinearSolvers>

namespace {

bool allFinite(const DirectSolver::FloatMatrix& matrix)
{
    const float* values = matrix.valuePtr();
    return std::all_of(values, values + matrix.nonZeros(), [](float v) { return std::isfinite(v); });
}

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

// Iterations of BiCGSTAB on a fresh factor of the symmetric part: a plate
// fresh from a random field with steel in it needs up to about ten.
constexpr int freshFactorIterations = 30;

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

void DirectSolver::analyse(const FloatMatrix& matrix, const Eigen::VectorXd& rowScale)
{
    // The weights are powers of two, so the scaling is exact and the test
    // below for symmetry holds exactly or not at all.
    rowWeight = rowScale;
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
    factor = Factor::None;
    ++analysisCount;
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
    factor = Factor::None;
    ++analysisCount;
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

DirectSolver::Correction DirectSolver::applyCorrection()
{
    result += correction;
    const double largest = correction.cwiseAbs().maxCoeff();
    if (!std::isfinite(largest)) {
        return Correction::NotFinite;
    }
    return largest <= correctionLimit ? Correction::SmallEnough : Correction::Continue;
}

// Iterations with the earlier factor M of a nearby matrix A as
// preconditioner, from the last solution: conjugate gradients on the
// symmetric system, iterative refinement (x += M^-1 (b - A x)) on LU's.
// M differs from A only through the temperature-dependent properties since it
// was made, so a few iterations reach the exact solution to far below what
// single precision keeps. At least one iteration is made, so that a field
// that changes little per frame is not held at the last one by a residual
// that already looks small; they stop when one corrects no unknown by more
// than `correctionLimit` kelvin.
bool DirectSolver::iterateOnEarlierFactor()
{
    if (result.size() != scaledRhs.size() || !result.allFinite()) {
        result.setZero(scaledRhs.size());
    }
    residual = scaledRhs - scaled * result;
    if (factor == Factor::Lu) {
        for (iterationCount = 1; iterationCount <= reuseIterations; ++iterationCount) {
            correction = lu.solve(residual);
            const Correction next = applyCorrection();
            if (next != Correction::Continue) {
                return next == Correction::SmallEnough;
            }
            residual = scaledRhs - scaled * result;
        }
        return false;
    }
    preconditioned = ldlt.solve(residual);
    direction = preconditioned;
    double rho = residual.dot(preconditioned);
    for (iterationCount = 1; iterationCount <= reuseIterations; ++iterationCount) {
        product.noalias() = scaled * direction;
        const double alpha = rho / direction.dot(product);
        correction = alpha * direction;
        const Correction next = applyCorrection();
        if (next != Correction::Continue) {
            return next == Correction::SmallEnough;
        }
        residual -= alpha * product;
        preconditioned = ldlt.solve(residual);
        const double nextRho = residual.dot(preconditioned);
        direction = preconditioned + (nextRho / rho) * direction;
        rho = nextRho;
    }
    return false;
}

bool DirectSolver::factoriseAndSolve()
{
    if (!symmetric) {
        return solveByLu();
    }
    iterationCount = 0;
    ++factorisationCount;
    factor = Factor::None;
    ldlt.factorize(scaled);
    if (ldlt.info() != Eigen::Success) {
        return false;
    }
    factor = Factor::Matrix;
    result = ldlt.solve(scaledRhs);
    return result.allFinite();
}

bool DirectSolver::solveByLu()
{
    iterationCount = 0;
    ++factorisationCount;
    factor = Factor::None;
    if (!luAnalysed) {
        lu.analyzePattern(scaled);
        luAnalysed = true;
    }
    lu.factorize(scaled);
    if (lu.info() != Eigen::Success) {
        return false;
    }
    factor = Factor::Lu;
    result = lu.solve(scaledRhs);
    return result.allFinite();
}

bool DirectSolver::solve(const FloatMatrix& matrix, const Eigen::VectorXf& rhs, const Eigen::VectorXd& rowScale,
                         Eigen::VectorXf& solution)
{
    if (!solvable(matrix, rhs) || rowScale.size() != matrix.rows()) {
        return false;
    }
    if (samePattern(matrix, false)) {
        copyScaledValues(matrix);
    } else {
        analyse(matrix, rowScale);
    }
    scaledRhs = rowWeight.cwiseProduct(rhs.cast<double>());
    const bool solved = (factor != Factor::None && iterateOnEarlierFactor()) || factoriseAndSolve();
    usedLu = factor == Factor::Lu;
    if (!solved) {
        return false;
    }
    solution = result.cast<float>();
    return true;
}

bool DirectSolver::factoriseSymmetricPart()
{
    iterationCount = 0;
    ++factorisationCount;
    factor = Factor::None;
    // The same pattern as at the analysis, with this frame's values.
    const DoubleMatrix transposed = scaled.transpose();
    symmetricPart = 0.5 * (scaled + transposed);
    ldlt.factorize(symmetricPart);
    if (ldlt.info() != Eigen::Success) {
        return false;
    }
    factor = Factor::SymmetricPart;
    return true;
}

// BiCGSTAB in double precision on the scaled matrix A, preconditioned by the
// factor of a symmetric part M, from M^-1 b: not from the last solution,
// whose residual at tiny time steps can already look small while the field
// still changes (the step's system is then close to singular), so that a
// residual criterion would hold it. M^-1 A differs from the
// identity only by the unsymmetric part and by the temperature changes since
// M was made, which are small, so a few iterations reach the tolerance; a
// stationary refinement x += M^-1 (b - A x) would need M^-1 (A - M) to be
// small in norm, which a plate fresh from a random field with steel in it (k
// varying by a sixth from cell to cell) does not give.
bool DirectSolver::iterateOnSymmetricPart(int maximumIterations)
{
    // Far below what single precision resolves: the solution is rounded to
    // it afterwards.
    constexpr double tolerance = 1e-12;
    Eigen::BiCGSTAB<DoubleMatrix, FactorPreconditioner> bicgstab;
    bicgstab.preconditioner().factor = &ldlt;
    bicgstab.setTolerance(tolerance);
    bicgstab.setMaxIterations(maximumIterations);
    bicgstab.compute(scaled);
    residual = ldlt.solve(scaledRhs);
    result = bicgstab.solveWithGuess(scaledRhs, residual);
    iterationCount = static_cast<int>(bicgstab.iterations());
    return bicgstab.info() == Eigen::Success && result.allFinite();
}

// An earlier factor serves while it converges within a few iterations; then
// the symmetric part is factorised afresh, and LU is the last resort.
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
    scaledRhs = rowWeight.cwiseProduct(rhs.cast<double>());
    bool solved = false;
    if (factor == Factor::SymmetricPart) {
        solved = iterateOnSymmetricPart(reuseIterations);
    } else if (factor == Factor::Lu) {
        solved = iterateOnEarlierFactor();
    }
    solved = solved || (factoriseSymmetricPart() && iterateOnSymmetricPart(freshFactorIterations)) || solveByLu();
    usedLu = factor == Factor::Lu;
    if (!solved) {
        return false;
    }
    solution = result.cast<float>();
    return true;
}
