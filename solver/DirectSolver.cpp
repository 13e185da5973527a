#include "DirectSolver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <Eigen/IterativeLinearSolvers>

#include "ThreadShares.h"

namespace {

// Whether every entry (r, c), times the weight of its row, has an equal
// entry (c, r): a search of the short columns of a five-point stencil,
// without a transposed copy.
template <typename Scalar>
bool exactlySymmetric(const Eigen::SparseMatrix<Scalar>& m, const double* weight)
{
    const int* outer = m.outerIndexPtr();
    const int* inner = m.innerIndexPtr();
    const Scalar* values = m.valuePtr();
    const auto scaled = [&](int k) { return (weight != nullptr ? weight[inner[k]] : 1.0) * static_cast<double>(values[k]); };
    for (Eigen::Index c = 0; c < m.outerSize(); ++c) {
        for (int k = outer[c]; k < outer[c + 1]; ++k) {
            const int r = inner[k];
            const int* begin = inner + outer[r];
            const int* end = inner + outer[r + 1];
            const int* found = std::lower_bound(begin, end, static_cast<int>(c));
            if (found == end || *found != c || !(scaled(static_cast<int>(found - inner)) == scaled(k))) {
                return false;
            }
        }
    }
    return true;
}

// y = W A x for the column-major A and the row scale W.
void scaledProduct(const DirectSolver::FloatMatrix& a, const Eigen::VectorXd& weight, const Eigen::VectorXd& x,
                   Eigen::VectorXd& y)
{
    const int* outer = a.outerIndexPtr();
    const int* inner = a.innerIndexPtr();
    const float* values = a.valuePtr();
    y.setZero(a.rows());
    double* out = y.data();
    for (Eigen::Index c = 0; c < a.outerSize(); ++c) {
        const double xc = x[c];
        for (int k = outer[c]; k < outer[c + 1]; ++k) {
            out[inner[k]] += static_cast<double>(values[k]) * xc;
        }
    }
    y.array() *= weight.array();
}

// x += factor v, and the largest change, in one pass and no vector of its
// own; NaN where a change is NaN.
double addScaled(Eigen::VectorXd& x, double factor, const Eigen::VectorXd& v, int threads = 1)
{
    double* to = x.data();
    const double* from = v.data();
    // The largest change of each half; one that is not a number stays so.
    const Eigen::Index n = x.size();
    std::array<double, 2> largest{};
    bothHalves(threads, [=, &largest](int half) {
        double most = 0.0;
        for (Eigen::Index i = half == 0 ? 0 : n / 2; i < (half == 0 ? n / 2 : n); ++i) {
            const double change = factor * from[i];
            to[i] += change;
            const double size = std::fabs(change);
            most = size <= most || std::isnan(most) ? most : size;
        }
        largest[static_cast<std::size_t>(half)] = most;
    });
    return largest[0] >= largest[1] || std::isnan(largest[0]) ? largest[0] : largest[1];
}

// The vector passes of the multigrid iterations, each on `threads` with the
// same result on any count (see ThreadShares.h).

// r -= factor v; returns r . r and r . s.
std::array<double, 2> subtractScaledWithSums(Eigen::VectorXd& r, double factor, const Eigen::VectorXd& v,
                                     const Eigen::VectorXd& s, int threads)
{
    double* to = r.data();
    const double* from = v.data();
    const double* shadow = s.data();
    return sumsInHalves<2>(r.size(), threads, [=](Eigen::Index begin, Eigen::Index end) {
        double squares = 0.0;
        double dot = 0.0;
        for (Eigen::Index i = begin; i < end; ++i) {
            to[i] -= factor * from[i];
            squares += to[i] * to[i];
            dot += to[i] * shadow[i];
        }
        return std::array<double, 2>{squares, dot};
    });
}

// a . b and a . a.
std::array<double, 2> dotAndSquares(const Eigen::VectorXd& a, const Eigen::VectorXd& b, int threads)
{
    const double* x = a.data();
    const double* y = b.data();
    return sumsInHalves<2>(a.size(), threads, [=](Eigen::Index begin, Eigen::Index end) {
        double dot = 0.0;
        double squares = 0.0;
        for (Eigen::Index i = begin; i < end; ++i) {
            dot += x[i] * y[i];
            squares += x[i] * x[i];
        }
        return std::array<double, 2>{dot, squares};
    });
}

// r -= factor v.
void subtractScaled(Eigen::VectorXd& r, double factor, const Eigen::VectorXd& v, int threads)
{
    double* to = r.data();
    const double* from = v.data();
    shareRows(r.size(), threads, [=](Eigen::Index begin, Eigen::Index end) {
        for (Eigen::Index i = begin; i < end; ++i) {
            to[i] -= factor * from[i];
        }
    });
}

// a . b.
double dot(const Eigen::VectorXd& a, const Eigen::VectorXd& b, int threads)
{
    const double* x = a.data();
    const double* y = b.data();
    return sumsInHalves<1>(a.size(), threads, [=](Eigen::Index begin, Eigen::Index end) {
        double sum = 0.0;
        for (Eigen::Index i = begin; i < end; ++i) {
            sum += x[i] * y[i];
        }
        return std::array<double, 1>{sum};
    })[0];
}

// The conjugate gradients' direction: p = z + beta p.
void updateDirection(Eigen::VectorXd& p, const Eigen::VectorXd& z, double beta, int threads)
{
    double* to = p.data();
    const double* from = z.data();
    shareRows(p.size(), threads, [=](Eigen::Index begin, Eigen::Index end) {
        for (Eigen::Index i = begin; i < end; ++i) {
            to[i] = from[i] + beta * to[i];
        }
    });
}

// BiCGSTAB's direction: p = r + beta (p - omega v).
void updateDirection(Eigen::VectorXd& p, const Eigen::VectorXd& r, double beta, double omega,
                     const Eigen::VectorXd& v, int threads)
{
    double* to = p.data();
    const double* residual = r.data();
    const double* product = v.data();
    shareRows(p.size(), threads, [=](Eigen::Index begin, Eigen::Index end) {
        for (Eigen::Index i = begin; i < end; ++i) {
            to[i] = residual[i] + beta * (to[i] - omega * product[i]);
        }
    });
}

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

// BiCGSTAB in double stops at this residual relative to the right-hand
// side's: far below what single precision resolves.
constexpr double relativeResidual = 1e-12;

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
    symmetric = exactlySymmetric(scaled, nullptr);
    // The factorisations' analyses wait for a factorisation to need them:
    // the multigrid path does without.
    ldltAnalysed = false;
    luAnalysed = false;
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
    ldltAnalysed = false;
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
void DirectSolver::startFromLastResult()
{
    if (result.size() != scaledRhs.size() || !result.allFinite()) {
        result.setZero(scaledRhs.size());
    }
}

bool DirectSolver::iterateOnEarlierFactor()
{
    startFromLastResult();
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
    ensureLdltAnalysis(scaled);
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
    if (solveByMultigrid(matrix, rhs, rowScale, true)) {
        solution = result.cast<float>();
        return true;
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
    ensureLdltAnalysis(symmetricPart);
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
    Eigen::BiCGSTAB<DoubleMatrix, FactorPreconditioner> bicgstab;
    bicgstab.preconditioner().factor = &ldlt;
    bicgstab.setTolerance(relativeResidual);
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
    if (solveByMultigrid(matrix, rhs, rowScale, false)) {
        solution = result.cast<float>();
        return true;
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

bool DirectSolver::ensureLdltAnalysis(const DoubleMatrix& pattern)
{
    if (!ldltAnalysed) {
        ldlt.analyzePattern(pattern);
        ldltAnalysed = true;
    }
    return true;
}

void DirectSolver::setLayout(const std::vector<std::vector<std::int32_t>>& numbering)
{
    layoutCurrent = true;
    multigridPatternKnown = false;
    multigrid.forget();
    std::size_t count = 0;
    for (const auto& column : numbering) {
        count += static_cast<std::size_t>(std::count_if(column.begin(), column.end(), [](std::int32_t p) { return p != -1; }));
    }
    std::vector<std::int32_t> columnOf;
    std::vector<std::int32_t> rowOf;
    if (static_cast<Eigen::Index>(count) >= multigridLeast) {
        columnOf.resize(count);
        rowOf.resize(count);
        for (std::size_t i = 0; i < numbering.size(); ++i) {
            for (std::size_t j = 0; j < numbering[i].size(); ++j) {
                const std::int32_t p = numbering[i][j];
                if (p >= 0 && static_cast<std::size_t>(p) < count) {
                    columnOf[static_cast<std::size_t>(p)] = static_cast<std::int32_t>(i);
                    rowOf[static_cast<std::size_t>(p)] = static_cast<std::int32_t>(j);
                }
            }
        }
    }
    multigrid.setLayout(columnOf, rowOf);
}

bool DirectSolver::multigridApplies(const FloatMatrix& matrix)
{
    return layoutCurrent && matrix.rows() >= multigridLeast && multigrid.unknowns() == matrix.rows();
}

// A hierarchy made of an earlier frame's values still preconditions this
// frame's matrix well (they differ only through the temperatures); when it
// needs many iterations the next solve makes it afresh, and when it fails
// this one does. The scaled matrix is never formed: products and the
// finest level read the step's matrix and the row scale.
bool DirectSolver::solveByMultigrid(const FloatMatrix& matrix, const Eigen::VectorXf& rhs,
                                   const Eigen::VectorXd& rowScale, bool plain)
{
    // The last solution is a good start only if this path made it.
    const bool warm = warmStartReady;
    warmStartReady = false;
    multigridSolved = false;
    if (!multigridApplies(matrix)) {
        return false;
    }
    if (!multigridPatternKnown || matrix.nonZeros() != multigridEntries) {
        // Once per numbering: the plain scale is fixed until the next one.
        multigridSymmetric = plain && exactlySymmetric(matrix, rowScale.data());
        multigridEntries = matrix.nonZeros();
        multigridPatternKnown = true;
        multigrid.forgetPattern();
    }
    // After the pattern's check: the finest rows' slots are made once per
    // pattern, so a new one must be forgotten before they are filled.
    if (!multigrid.setFinest(matrix, rowScale)) {
        return false;
    }
    if (plain != hierarchyPlain) {
        // The coarse levels were made under the other row scale (powers of
        // two against conductivities): off by a conductivity's factor.
        multigrid.forget();
        hierarchyPlain = plain;
    }
    const bool symmetricMatrix = plain && multigridSymmetric;
    scaledRhs = rowScale.cwiseProduct(rhs.cast<double>());
    const auto iterate = [&](bool fromLast) {
        return symmetricMatrix ? multigridConjugateGradients(matrix, rowScale)
                               : multigridBiCGSTAB(matrix, rowScale, fromLast);
    };
    bool fresh = false;
    if (!multigrid.built()) {
        ++hierarchyCount;
        if (!multigrid.build()) {
            return false;
        }
        fresh = true;
    }
    const bool fromLast = warm && !symmetricMatrix;
    bool solved = iterate(fromLast);
    if (!solved && fresh && fromLast) {
        solved = iterate(false);  // the start, not the hierarchy, may be at fault
    }
    if (!solved && !fresh) {
        ++hierarchyCount;
        fresh = true;
        solved = multigrid.build() && iterate(false);
    }
    if (!solved || (!fresh && iterationCount > multigridReuseIterations)) {
        multigrid.forget();
    }
    multigridSolved = solved;
    warmStartReady = solved && !symmetricMatrix;
    usedLu = usedLu && !solved;
    return solved;
}

// Preconditioned conjugate gradients from the last solution, as on an
// earlier factor (see iterateOnEarlierFactor()): at least one iteration,
// until one corrects no unknown by more than `correctionLimit` kelvin. A
// V-cycle reduces the error by about a tenth or more, so the error left is
// below the last correction.
bool DirectSolver::multigridConjugateGradients(const FloatMatrix& matrix, const Eigen::VectorXd& rowScale)
{
    startFromLastResult();
    const int threads = multigrid.threadsFor(result.size());
    const bool five = multigrid.fivePoint();
    if (five) {
        multigrid.multiplyFinest(result, product);
    } else {
        scaledProduct(matrix, rowScale, result, product);
    }
    residual = scaledRhs - product;
    multigrid.apply(residual, preconditioned);
    direction = preconditioned;
    double rho = residual.dot(preconditioned);
    for (iterationCount = 1; iterationCount <= multigridIterations; ++iterationCount) {
        if (rho == 0.0) {
            // The residual is exactly zero: the start solves the system.
            return result.allFinite();
        }
        double curvature = 0.0;
        if (five) {
            curvature = multigrid.multiplyFinest(direction, product);
        } else {
            scaledProduct(matrix, rowScale, direction, product);
            curvature = direction.dot(product);
        }
        const double alpha = rho / curvature;
        const double largest = addScaled(result, alpha, direction, threads);
        if (!std::isfinite(largest)) {
            return false;
        }
        if (largest <= correctionLimit) {
            return true;
        }
        subtractScaled(residual, alpha, product, threads);
        multigrid.apply(residual, preconditioned);
        const double nextRho = dot(residual, preconditioned, threads);
        updateDirection(direction, preconditioned, nextRho / rho, threads);
        rho = nextRho;
    }
    return false;
}

// BiCGSTAB in double, right-preconditioned by one V-cycle, to a residual of
// `relativeResidual` times the right-hand side's: from the last solution
// where `warm` (the last solve was this one's, on the same numbering), else
// from a V-cycle applied to the right-hand side. At a tiny time step the
// last solution's residual can look small while the field still changes
// (see iterateOnSymmetricPart()), so at least one iteration is made from
// it.
bool DirectSolver::multigridBiCGSTAB(const FloatMatrix& matrix, const Eigen::VectorXd& rowScale, bool warm)
{
    const auto multiply = [&](const Eigen::VectorXd& x, Eigen::VectorXd& y) {
        if (multigrid.fivePoint()) {
            multigrid.multiplyFinest(x, y);
        } else {
            scaledProduct(matrix, rowScale, x, y);
        }
    };
    const double target = relativeResidual * scaledRhs.norm();
    warm = warm && result.size() == scaledRhs.size() && result.allFinite();
    if (!warm) {
        multigrid.apply(scaledRhs, result);
    }
    const int threads = multigrid.threadsFor(result.size());
    multiply(result, product);
    residual = scaledRhs - product;
    shadow = residual;
    direction.setZero(residual.size());
    product.setZero(residual.size());  // v
    double rho = 1.0;
    double alpha = 1.0;
    double omega = 1.0;
    // r . r and shadow . r, kept up to date as r changes (the shadow is r
    // now).
    const double startSquares = dot(residual, residual, threads);
    std::array<double, 2> residualSums{startSquares, startSquares};
    // From the last solution the residual alone could stop at the start
    // or soon after while the field still changes, so there the last
    // correction must be below `correctionLimit` kelvin too, as in the
    // conjugate gradients.
    const auto converged = [&](double lastChange) {
        return !(std::sqrt(residualSums[0]) > target) && (!warm || lastChange <= correctionLimit);
    };
    double lastChange = warm ? std::numeric_limits<double>::infinity() : 0.0;
    for (iterationCount = 0; iterationCount < multigridIterations; ++iterationCount) {
        if (converged(lastChange)) {
            return result.allFinite();
        }
        const double nextRho = residualSums[1];
        if (nextRho == 0.0 || omega == 0.0 || !std::isfinite(nextRho)) {
            return false;  // a breakdown: the factorisations take over
        }
        const double beta = (nextRho / rho) * (alpha / omega);
        rho = nextRho;
        updateDirection(direction, residual, beta, omega, product, threads);
        multigrid.apply(direction, preconditioned);
        multiply(preconditioned, product);
        alpha = rho / dot(shadow, product, threads);
        lastChange = addScaled(result, alpha, preconditioned, threads);
        residualSums = subtractScaledWithSums(residual, alpha, product, shadow, threads);
        if (converged(lastChange)) {
            ++iterationCount;
            return result.allFinite();
        }
        multigrid.apply(residual, preconditioned);
        multiply(preconditioned, correction);  // t
        const std::array<double, 2> t = dotAndSquares(correction, residual, threads);
        omega = t[0] / t[1];
        lastChange = std::max(lastChange, addScaled(result, omega, preconditioned, threads));
        residualSums = subtractScaledWithSums(residual, omega, correction, shadow, threads);
    }
    return false;
}
