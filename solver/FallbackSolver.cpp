#include "FallbackSolver.h"

#include <algorithm>
#include <cmath>
#include <Eigen/IterativeLinearSolvers>

#include "VectorPasses.h"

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

// A non-finite coefficient (a NaN in the material table, an infinite time
// step) leaves no solution to find: skip the factorisation's cost. The values
// are copied by position, which needs a compressed matrix, as setFromTriplets
// leaves it.
bool solvable(const FallbackSolver::FloatMatrix& matrix, const Eigen::VectorXf& rhs)
{
    const float* values = matrix.valuePtr();
    return matrix.isCompressed() && std::all_of(values, values + matrix.nonZeros(), [](float v) { return std::isfinite(v); }) &&
           rhs.allFinite();
}

// The scaled matrix in double, read by Eigen's sparse products: the
// operator of the iterations on a factorisation.
struct ScaledMatrix {
    const FallbackSolver::DoubleMatrix& m;

    void residual(const Eigen::VectorXd& b, const Eigen::VectorXd& x, Eigen::VectorXd& r) const { r = b - m * x; }
    double multiplyWithDot(const Eigen::VectorXd& x, Eigen::VectorXd& y) const
    {
        y.noalias() = m * x;
        return x.dot(y);
    }
};

// The passes of the iterations on a factorisation (grids below the
// multigrid's threshold): on one thread, with Eigen's vectorised dot
// product.
struct FactorPasses : VectorPasses {
    FactorPasses() : VectorPasses(1) {}
    double dot(const Eigen::VectorXd& a, const Eigen::VectorXd& b) const { return a.dot(b); }
};

// Hands an existing factorisation to Eigen's iterative solvers as their
// preconditioner.
class FactorPreconditioner {
public:
    using Factor = Eigen::SimplicialLDLT<FallbackSolver::DoubleMatrix>;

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

bool FallbackSolver::solve(const FloatMatrix& matrix, const Eigen::VectorXf& rhs, const Eigen::VectorXd& rowScale,
                           Eigen::VectorXf& solution)
{
    if (!solvable(matrix, rhs) || rowScale.size() != matrix.rows()) {
        return false;
    }
    return solveScaled(matrix, rhs, rowScale, Scale::Plain, solution);
}

bool FallbackSolver::solveNearlySymmetric(const FloatMatrix& matrix, const Eigen::VectorXf& rhs,
                                          const Eigen::VectorXd& rowScale, Eigen::VectorXf& solution)
{
    if (!solvable(matrix, rhs) || rowScale.size() != matrix.rows() || !rowScale.allFinite() ||
        !(rowScale.array() > 0.0).all()) {
        return false;
    }
    return solveScaled(matrix, rhs, rowScale, Scale::Conductivity, solution);
}

// The multigrid where it applies, then the factorisations. The last solution
// is BiCGSTAB's start only where the multigrid's BiCGSTAB made it.
bool FallbackSolver::solveScaled(const FloatMatrix& matrix, const Eigen::VectorXf& rhs,
                                 const Eigen::VectorXd& rowScale, Scale scale, Eigen::VectorXf& solution)
{
    const bool warm = path == Path::MultigridBiCGSTAB;
    path = Path::None;
    scaledRhs = rowScale.cwiseProduct(rhs.cast<double>());
    if (multigridApplies(matrix)) {
        path = solveByMultigrid(matrix, rowScale, scale, warm);
    }
    if (path == Path::None) {
        path = solveByFactor(matrix, rowScale, scale);
    }
    if (path == Path::None) {
        return false;
    }
    solution = result.cast<float>();
    return true;
}

bool FallbackSolver::usesCholesky() const
{
    return !((path == Path::KeptFactor || path == Path::FreshFactor) && factor == Factor::Lu);
}

void FallbackSolver::reset()
{
    if (analysed.kind != Analysis::NearlySymmetric) {
        analysed.kind = Analysis::None;
    }
    factor = Factor::None;
    multigrid.forget();
    multigridState.layoutGiven = false;
    path = Path::None;
}

void FallbackSolver::forgetAnalysis()
{
    analysed.kind = Analysis::None;
    factor = Factor::None;
    multigrid.forget();
}

void FallbackSolver::forgetFactorisation()
{
    factor = Factor::None;
    multigrid.forget();
}

void FallbackSolver::setLayout(const std::vector<std::vector<std::int32_t>>& numbering)
{
    multigridState.layoutGiven = true;
    multigridState.pattern = MultigridState::Pattern::Unknown;
    multigrid.forget();
    std::size_t count = 0;
    for (const auto& column : numbering) {
        count += static_cast<std::size_t>(std::count_if(column.begin(), column.end(), [](std::int32_t p) { return p != -1; }));
    }
    std::vector<std::int32_t> columnOf;
    std::vector<std::int32_t> rowOf;
    if (static_cast<Eigen::Index>(count) >= settings.multigridFrom) {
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

bool FallbackSolver::multigridApplies(const FloatMatrix& matrix) const
{
    return multigridState.layoutGiven && matrix.rows() >= settings.multigridFrom &&
           multigrid.unknowns() == matrix.rows();
}

// A hierarchy made of an earlier frame's values still preconditions this
// frame's matrix well (they differ only through the temperatures); when it
// needs many iterations the next solve makes it afresh, and when it fails
// this one does. The scaled matrix is never formed: products and the
// finest level read the step's matrix and the row scale.
FallbackSolver::Path FallbackSolver::solveByMultigrid(const FloatMatrix& matrix, const Eigen::VectorXd& rowScale,
                                                      Scale scale, bool warm)
{
    // Before the finest operator: its rows' slots are made once per pattern,
    // so a new one must be forgotten before they are filled.
    checkMultigridPattern(matrix, rowScale, scale);
    const std::optional<FinestOperator> finest = multigrid.finest(matrix, rowScale);
    if (!finest) {
        return Path::None;
    }
    if (scale != multigridState.hierarchyScale) {
        // The coarse levels were made under the other row scale (powers of
        // two against conductivities): off by a conductivity's factor.
        multigrid.forget();
        multigridState.hierarchyScale = scale;
    }
    const bool symmetric =
        scale == Scale::Plain && multigridState.pattern == MultigridState::Pattern::Symmetric;
    bool fresh = false;
    if (!multigrid.built()) {
        ++hierarchyCount;
        if (!multigrid.build(*finest)) {
            return Path::None;
        }
        fresh = true;
    }
    const bool fromLast = warm && !symmetric;
    IterationOutcome outcome = iterateOnMultigrid(*finest, symmetric, fromLast);
    if (!outcome.converged && fresh && fromLast) {
        outcome = iterateOnMultigrid(*finest, symmetric, false);  // the start, not the hierarchy, may be at fault
    }
    if (!outcome.converged && !fresh) {
        ++hierarchyCount;
        fresh = true;
        if (multigrid.build(*finest)) {
            outcome = iterateOnMultigrid(*finest, symmetric, false);
        }
    }
    iterationCount = outcome.iterations;
    if (!outcome.converged || (!fresh && outcome.iterations > settings.reuse.hierarchyIterations)) {
        multigrid.forget();
    }
    if (!outcome.converged) {
        return Path::None;
    }
    return symmetric ? Path::MultigridConjugateGradients : Path::MultigridBiCGSTAB;
}

// Once per numbering's pattern: whether the scaled matrix is symmetric (the
// plain scale is fixed until the next numbering), and the multigrid's
// patterns forgotten.
void FallbackSolver::checkMultigridPattern(const FloatMatrix& matrix, const Eigen::VectorXd& rowScale, Scale scale)
{
    using Pattern = MultigridState::Pattern;
    if (multigridState.pattern != Pattern::Unknown && matrix.nonZeros() == multigridState.entries) {
        return;
    }
    const bool symmetric = scale == Scale::Plain && exactlySymmetric(matrix, rowScale.data());
    multigridState.pattern = symmetric ? Pattern::Symmetric : Pattern::Unsymmetric;
    multigridState.entries = matrix.nonZeros();
    multigrid.forgetPattern();
}

// Iterations preconditioned by one V-cycle: conjugate gradients from the
// last solution where the scaled matrix is symmetric; else BiCGSTAB, from
// the last solution where it is BiCGSTAB's own (fromLast), or from a
// V-cycle applied to the right-hand side.
IterationOutcome FallbackSolver::iterateOnMultigrid(const FinestOperator& finest, bool symmetric, bool fromLast)
{
    const VectorPasses passes(multigrid.threadsFor(finest.size()));
    const auto precondition = [&](const Eigen::VectorXd& r, Eigen::VectorXd& z) { multigrid.apply(finest, r, z); };
    if (symmetric) {
        startFromLastResult();
        return conjugateGradients(finest, precondition, scaledRhs, result, settings.stop, work, passes);
    }
    const bool given = fromLast && result.size() == scaledRhs.size() && result.allFinite();
    return bicgstab(finest, precondition, scaledRhs, result, given ? Start::Given : Start::Preconditioned,
                    settings.stop, work, passes);
}

// A kept factor serves while it converges within a few iterations; then the
// values are factorised afresh, LU the last resort.
FallbackSolver::Path FallbackSolver::solveByFactor(const FloatMatrix& matrix, const Eigen::VectorXd& rowScale,
                                                   Scale scale)
{
    rowWeight = rowScale;
    if (samePattern(matrix, scale)) {
        copyScaledValues(matrix);
    } else {
        analyse(matrix, scale);
    }
    if (factor != Factor::None && iterateOnKeptFactor()) {
        return Path::KeptFactor;
    }
    return solveOnFreshFactor() ? Path::FreshFactor : Path::None;
}

bool FallbackSolver::samePattern(const FloatMatrix& matrix, Scale scale) const
{
    const bool nearly = scale == Scale::Conductivity;
    if (analysed.kind == Analysis::None || nearly != (analysed.kind == Analysis::NearlySymmetric) ||
        matrix.rows() != scaled.rows() || matrix.cols() != scaled.cols() || matrix.nonZeros() != scaled.nonZeros()) {
        return false;
    }
    const auto columns = static_cast<std::size_t>(matrix.outerSize()) + 1;
    const auto entries = static_cast<std::size_t>(matrix.nonZeros());
    return std::equal(matrix.outerIndexPtr(), matrix.outerIndexPtr() + columns, scaled.outerIndexPtr()) &&
           std::equal(matrix.innerIndexPtr(), matrix.innerIndexPtr() + entries, scaled.innerIndexPtr());
}

// The factorisations' symbolic analyses wait for a factorisation to need
// them. The plain weights are powers of two, so the scaling is exact and the
// test for symmetry holds exactly or not at all; the diagonal changes every
// frame but does not bear on symmetry, and the off-diagonal entries follow
// from the numbering alone, so one check per pattern is enough. A nearly
// symmetric matrix's symmetric part has the pattern of the matrix and its
// transpose together (for the stencil, which is structurally symmetric, the
// matrix's own).
void FallbackSolver::analyse(const FloatMatrix& matrix, Scale scale)
{
    scaled = matrix.cast<double>();
    copyScaledValues(matrix);
    if (scale == Scale::Conductivity) {
        analysed.kind = Analysis::NearlySymmetric;
    } else {
        analysed.kind = exactlySymmetric(scaled, nullptr) ? Analysis::Symmetric : Analysis::Unsymmetric;
    }
    analysed.ldlt = false;
    analysed.lu = false;
    factor = Factor::None;
    ++analysisCount;
}

void FallbackSolver::copyScaledValues(const FloatMatrix& matrix)
{
    // Same pattern, so the values line up entry for entry.
    const float* from = matrix.valuePtr();
    const int* rows = matrix.innerIndexPtr();
    double* to = scaled.valuePtr();
    for (Eigen::Index k = 0; k < matrix.nonZeros(); ++k) {
        to[k] = rowWeight[rows[k]] * static_cast<double>(from[k]);
    }
}

void FallbackSolver::startFromLastResult()
{
    if (result.size() != scaledRhs.size() || !result.allFinite()) {
        result.setZero(scaledRhs.size());
    }
}

// The kept factor M of a nearby matrix A preconditions iterations from the
// last solution: conjugate gradients on LDL^T of the symmetric matrix,
// iterative refinement on LU, BiCGSTAB on LDL^T of the symmetric part (see
// iterateOnSymmetricPart()). M differs from A only through the
// temperature-dependent properties since it was made, so a few iterations
// reach the exact solution to far below what single precision keeps.
bool FallbackSolver::iterateOnKeptFactor()
{
    StoppingRule rule = settings.stop;
    rule.maxIterations = settings.reuse.factorIterations;
    const ScaledMatrix a{scaled};
    IterationOutcome outcome;
    switch (factor) {
    case Factor::Matrix:
        startFromLastResult();
        outcome = conjugateGradients(a, [this](const Eigen::VectorXd& r, Eigen::VectorXd& z) { z = ldlt.solve(r); },
                                     scaledRhs, result, rule, work, FactorPasses{});
        break;
    case Factor::Lu:
        startFromLastResult();
        outcome = refine(a, [this](const Eigen::VectorXd& r, Eigen::VectorXd& z) { z = lu.solve(r); }, scaledRhs,
                         result, rule, work, FactorPasses{});
        break;
    case Factor::SymmetricPart:
        return iterateOnSymmetricPart(rule.maxIterations);
    case Factor::None:
        return false;
    }
    iterationCount = outcome.iterations;
    return outcome.converged;
}

bool FallbackSolver::solveOnFreshFactor()
{
    switch (analysed.kind) {
    case Analysis::Symmetric:
        return factoriseMatrixAndSolve();
    case Analysis::NearlySymmetric:
        return (factoriseSymmetricPart() && iterateOnSymmetricPart(settings.freshFactorIterations)) || solveByLu();
    default:
        return solveByLu();
    }
}

bool FallbackSolver::factoriseMatrixAndSolve()
{
    iterationCount = 0;
    ++factorisationCount;
    factor = Factor::None;
    analyseLdlt(scaled);
    ldlt.factorize(scaled);
    if (ldlt.info() != Eigen::Success) {
        return false;
    }
    factor = Factor::Matrix;
    result = ldlt.solve(scaledRhs);
    return result.allFinite();
}

bool FallbackSolver::factoriseSymmetricPart()
{
    iterationCount = 0;
    ++factorisationCount;
    factor = Factor::None;
    // The same pattern as at the analysis, with this frame's values.
    const DoubleMatrix transposed = scaled.transpose();
    symmetricPart = 0.5 * (scaled + transposed);
    analyseLdlt(symmetricPart);
    ldlt.factorize(symmetricPart);
    if (ldlt.info() != Eigen::Success) {
        return false;
    }
    factor = Factor::SymmetricPart;
    return true;
}

// Eigen's BiCGSTAB in double precision on the scaled matrix A, preconditioned
// by the factor of a symmetric part M, from M^-1 b: not from the last
// solution, whose residual at tiny time steps can already look small while
// the field still changes (the step's system is then close to singular), so
// that a residual criterion would hold it. M^-1 A differs from the identity
// only by the unsymmetric part and by the temperature changes since M was
// made, which are small, so a few iterations reach the tolerance; a
// stationary refinement x += M^-1 (b - A x) would need M^-1 (A - M) to be
// small in norm, which a plate fresh from a random field with steel in it (k
// varying by a sixth from cell to cell) does not give.
bool FallbackSolver::iterateOnSymmetricPart(int maximumIterations)
{
    Eigen::BiCGSTAB<DoubleMatrix, FactorPreconditioner> bicgstab;
    bicgstab.preconditioner().factor = &ldlt;
    bicgstab.setTolerance(settings.stop.relativeResidual);
    bicgstab.setMaxIterations(maximumIterations);
    bicgstab.compute(scaled);
    work.residual = ldlt.solve(scaledRhs);
    result = bicgstab.solveWithGuess(scaledRhs, work.residual);
    iterationCount = static_cast<int>(bicgstab.iterations());
    return bicgstab.info() == Eigen::Success && result.allFinite();
}

bool FallbackSolver::solveByLu()
{
    iterationCount = 0;
    ++factorisationCount;
    factor = Factor::None;
    if (!analysed.lu) {
        lu.analyzePattern(scaled);
        analysed.lu = true;
    }
    lu.factorize(scaled);
    if (lu.info() != Eigen::Success) {
        return false;
    }
    factor = Factor::Lu;
    result = lu.solve(scaledRhs);
    return result.allFinite();
}

void FallbackSolver::analyseLdlt(const DoubleMatrix& pattern)
{
    if (!analysed.ldlt) {
        ldlt.analyzePattern(pattern);
        analysed.ldlt = true;
    }
}
