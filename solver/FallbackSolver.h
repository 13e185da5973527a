#pragma once

#include <cstdint>
#include <vector>

#include <Eigen/Sparse>
#include <Eigen/SparseCholesky>
#include <Eigen/SparseLU>

#include "GridMultigrid.h"
#include "IterativeMethods.h"

struct FallbackSettings {
    // When every iteration of the fallback stops: at most 60 iterations of a
    // multigrid-preconditioned solve, a residual of 1e-12 times the
    // right-hand side's, a change of 1e-7 K (far below what single precision
    // resolves: the solution is rounded to it afterwards).
    StoppingRule stop{60, 1e-12, 1e-7};
    // How long a kept factorisation or multigrid hierarchy serves: while a
    // solve on it converges within this many iterations. A solve on a kept
    // factor stops there and factorises afresh, which then costs less than
    // iterating on; a solve on a kept hierarchy goes on to
    // stop.maxIterations, and the next solve makes a new hierarchy.
    struct Reuse {
        int factorIterations = 6;
        int hierarchyIterations = 12;
    } reuse;
    // BiCGSTAB's iterations on a fresh factor of the symmetric part, before
    // LU takes over.
    int freshFactorIterations = 30;
    // The least unknowns a system needs for the multigrid path.
    Eigen::Index multigridFrom = 20000;
    MultigridSettings multigrid;
};

// Solves a conduction step's assembled system in double precision, to far
// below what single precision resolves: the step's fallback where
// single-precision BiCGSTAB gives no usable solution. It needs no convergence
// of BiCGSTAB, so it succeeds on every system that has a finite solution, at
// any time step.
//
// The stencil's matrix is symmetric except in rows whose mirrored slot names a
// neighbour twice. The assembler knows those rows and hands over a scale that
// halves each once per doubled neighbour: that makes it symmetric, and then
// positive definite wherever the step is well posed, so a sparse LDL^T
// factorisation serves; a matrix that is not symmetric after this scaling is
// factorised by LU instead.
//
// Where two cells' conductivities differ, no power-of-two scaling makes the
// matrix symmetric: scaling row p by k_p (and by the share of a cell that an
// edge insulator's mirror stands for) makes each face's harmonic-mean entries
// agree, but only up to single-precision rounding of the weights. LU of that
// matrix costs several times LDL^T, so such a system is solved by BiCGSTAB in
// double precision, preconditioned by the LDL^T factor of the scaled matrix's
// symmetric part: a handful of iterations. Only where that does not converge
// does it go to LU.
//
// Factorising is the expensive part, and from one frame to the next the
// matrix changes only through the temperature-dependent properties. So a
// solve after the first on the same pattern iterates from the last solution
// with the factorisation it already has as preconditioner: a few triangular
// solves. Only when that does not converge within a few iterations are the
// values factorised again. The ordering and symbolic analysis are kept until
// the next reset (or a change of pattern).
//
// A factorisation's cost and memory grow faster than the grid. So a system of
// at least `multigridFrom` unknowns whose cells' layout the step has given is
// solved by iterations in double precision preconditioned by one multigrid
// V-cycle (see GridMultigrid), which cost in proportion to the unknowns:
// conjugate gradients where the scaled matrix is symmetric, BiCGSTAB where it
// is not, to the same accuracy. The hierarchy is kept across frames like a
// factor, and made afresh when iterations on it grow or fail. Only where they
// do not converge (a singular system, say) do the factorisations above take
// over.
class FallbackSolver {
public:
    using FloatMatrix = Eigen::SparseMatrix<float>;
    using DoubleMatrix = Eigen::SparseMatrix<double>;

    explicit FallbackSolver(const FallbackSettings& settings = {}) : settings(settings), multigrid(settings.multigrid)
    {
    }

    // Writes the solution of matrix x = rhs into `solution`; false, leaving
    // `solution` as it was, when the system holds a non-finite value or no
    // finite solution is found. Each row times its entry of `rowScale` (a
    // power of two, fixed until the next reset) should make the matrix
    // symmetric.
    bool solve(const FloatMatrix& matrix, const Eigen::VectorXf& rhs, const Eigen::VectorXd& rowScale,
               Eigen::VectorXf& solution);

    // The same for a matrix whose rows, each multiplied by its entry of
    // `rowScale` (positive), are nearly symmetric.
    bool solveNearlySymmetric(const FloatMatrix& matrix, const Eigen::VectorXf& rhs, const Eigen::VectorXd& rowScale,
                              Eigen::VectorXf& solution);

    // Where each unknown's cell lies: numbering[i][j] is the unknown of the
    // cell in column i, row j, or -1. Holds until the next reset(); the step
    // gives it at the first fallback after each numbering.
    bool hasLayout() const { return multigridState.layoutGiven; }
    void setLayout(const std::vector<std::vector<std::int32_t>>& numbering);
    // Threads the multigrid's passes and the iterations' vector passes may
    // use: the step passes its product's count, which measures whether a
    // second thread pays. Any count gives the same result.
    void setThreads(int count) { multigrid.setThreads(count); }

    // Forgets the analysed pattern and the factorisation: the step calls it
    // when it numbers the cells anew, and the next solve factorises the matrix
    // it is given. The analysis of a nearly symmetric matrix depends on its
    // pattern alone, which the next solve compares anyway: it is kept, so
    // that a stroke of material, which changes values but no pattern, costs
    // no new analysis.
    void reset();
    // Forgets every analysis: the next solve starts as a new solver would.
    void forgetAnalysis();
    // Forgets the factorisation and the hierarchy but not the analysis: the
    // next solve factorises the values again.
    void forgetFactorisation();

    // Whether the last solve did without LU: on the multigrid or an LDL^T
    // factor (of the matrix or of its symmetric part).
    bool usesCholesky() const;
    // Times a pattern was analysed: once per new numbering at most.
    int analyses() const { return analysisCount; }
    // Times values were factorised.
    int factorisations() const { return factorisationCount; }
    // Times a multigrid hierarchy was made of the values, and whether the
    // last solve was solved on one.
    int hierarchies() const { return hierarchyCount; }
    bool usedMultigrid() const { return path == Path::MultigridConjugateGradients || path == Path::MultigridBiCGSTAB; }
    // The last solution in double precision, before rounding to single.
    const Eigen::VectorXd& solutionInDouble() const { return result; }
    // Iterations the last solve made: on the multigrid, on an earlier
    // factorisation, or (nearly symmetric) on a fresh one; 0 when a fresh
    // factorisation solved it directly.
    int lastIterations() const { return iterationCount; }

private:
    // The paths a solve tries, in this order: the multigrid where the layout
    // allows it, a kept factorisation, a fresh one. Which one solved the last
    // solve (None: it failed, or none since the last reset).
    enum class Path { None, MultigridConjugateGradients, MultigridBiCGSTAB, KeptFactor, FreshFactor };
    // What the analysed pattern's scaled matrix is.
    enum class Analysis { None, Symmetric, Unsymmetric, NearlySymmetric };
    // What the kept factorisation is of.
    enum class Factor { None, Matrix, SymmetricPart, Lu };
    // The row scale a solve is given: powers of two (solve()) or the
    // conductivities (solveNearlySymmetric()).
    enum class Scale { Plain, Conductivity };

    bool solveScaled(const FloatMatrix& matrix, const Eigen::VectorXf& rhs, const Eigen::VectorXd& rowScale,
                     Scale scale, Eigen::VectorXf& solution);
    bool multigridApplies(const FloatMatrix& matrix) const;
    Path solveByMultigrid(const FloatMatrix& matrix, const Eigen::VectorXd& rowScale, Scale scale, bool warm);
    void checkMultigridPattern(const FloatMatrix& matrix, const Eigen::VectorXd& rowScale, Scale scale);
    IterationOutcome iterateOnMultigrid(const FinestOperator& finest, bool symmetric, bool fromLast);
    Path solveByFactor(const FloatMatrix& matrix, const Eigen::VectorXd& rowScale, Scale scale);

    bool samePattern(const FloatMatrix& matrix, Scale scale) const;
    void analyse(const FloatMatrix& matrix, Scale scale);
    void copyScaledValues(const FloatMatrix& matrix);
    void startFromLastResult();
    bool iterateOnKeptFactor();
    bool solveOnFreshFactor();
    bool factoriseMatrixAndSolve();
    bool factoriseSymmetricPart();
    bool iterateOnSymmetricPart(int maximumIterations);
    bool solveByLu();
    void analyseLdlt(const DoubleMatrix& pattern);

    FallbackSettings settings;
    GridMultigrid multigrid;

    Path path = Path::None;
    // The pattern analysed last: what its matrix is, and which
    // factorisations' symbolic analyses hold for it (each made when a
    // factorisation first needs it: the multigrid path does without).
    struct Analysed {
        Analysis kind = Analysis::None;
        bool ldlt = false;
        bool lu = false;
    } analysed;
    Factor factor = Factor::None;
    // What the multigrid path knows: whether the layout was given since the
    // last reset, whether the numbering's scaled matrix is symmetric (checked
    // once per pattern: `entries` tells a new one), and the row scale the
    // hierarchy was made under.
    struct MultigridState {
        bool layoutGiven = false;
        enum class Pattern { Unknown, Symmetric, Unsymmetric } pattern = Pattern::Unknown;
        Eigen::Index entries = 0;
        Scale hierarchyScale = Scale::Plain;
    } multigridState;

    int analysisCount = 0;
    int factorisationCount = 0;
    int hierarchyCount = 0;
    int iterationCount = 0;

    Eigen::VectorXd rowWeight;
    DoubleMatrix scaled;
    DoubleMatrix symmetricPart;
    Eigen::VectorXd scaledRhs;
    // The last solution, in double: the next solve's starting point.
    Eigen::VectorXd result;
    // The iterations' work vectors, kept between frames.
    IterationWork work;
    Eigen::SimplicialLDLT<DoubleMatrix> ldlt;
    Eigen::SparseLU<DoubleMatrix> lu;
};
