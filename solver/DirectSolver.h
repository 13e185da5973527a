#pragma once

#include <cstdint>
#include <vector>

#include <Eigen/Sparse>
#include <Eigen/SparseCholesky>
#include <Eigen/SparseLU>

#include "GridMultigrid.h"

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
// agree, but only up to single-precision rounding of the weights. LU of
// that matrix costs about two and a half times LDL^T, more than a frame
// allows. So such a system is solved by BiCGSTAB in double precision,
// preconditioned by the LDL^T factor of the scaled matrix's symmetric part: a
// handful of iterations. Only where that does not converge does it go to LU.
//
// Factorising is the expensive part (a quarter to half a second on the
// default grid), and from one frame to the next the matrix changes only
// through the temperature-dependent properties. So a solve after the first on
// the same pattern iterates from the last solution with the factorisation it
// already has as preconditioner (see iterateOnEarlierFactor()): a few
// triangular solves. Only when that does not converge within a few iterations
// are the values factorised again. The ordering and symbolic analysis are
// kept until the next reset (or a change of pattern).
//
// A factorisation's cost and memory grow faster than the grid: on 1280 x 720
// cells it takes seconds and about a gigabyte. So a system of at least
// multigridFrom() unknowns whose cells' layout the step has given is solved
// by iterations in double precision preconditioned by one multigrid V-cycle
// (see GridMultigrid), which cost in proportion to the unknowns: conjugate
// gradients where the scaled matrix is symmetric, BiCGSTAB where it is not,
// to the same accuracy. The hierarchy is kept across frames like a factor,
// and made afresh when iterations on it grow or fail. Only where they do not
// converge (a singular system, say) do the factorisations above take over.
class DirectSolver {
public:
    using FloatMatrix = Eigen::SparseMatrix<float>;
    using DoubleMatrix = Eigen::SparseMatrix<double>;

    // Writes the solution of matrix x = rhs into `solution`; false, leaving
    // `solution` as it was, when the system holds a non-finite value or no
    // finite solution is found. Each row times its entry of `rowScale` (a
    // power of two, read when the pattern is analysed) should make the
    // matrix symmetric.
    bool solve(const FloatMatrix& matrix, const Eigen::VectorXf& rhs, const Eigen::VectorXd& rowScale,
               Eigen::VectorXf& solution);

    // The same for a matrix whose rows, each multiplied by its entry of
    // `rowScale` (positive), are nearly symmetric.
    bool solveNearlySymmetric(const FloatMatrix& matrix, const Eigen::VectorXf& rhs, const Eigen::VectorXd& rowScale,
                              Eigen::VectorXf& solution);

    // Where each unknown's cell lies: numbering[i][j] is the unknown of the
    // cell in column i, row j, or -1. Holds until the next reset(); the step
    // gives it at the first fallback after each numbering.
    bool hasLayout() const { return layoutCurrent; }
    void setLayout(const std::vector<std::vector<std::int32_t>>& numbering);
    // Threads the multigrid's passes and the iterations' vector passes may
    // use: the step passes its product's count, which measures whether a
    // second thread pays. Any count gives the same result.
    void setThreads(int count) { multigrid.setThreads(count); }
    // The least unknowns of a multigrid level whose passes are shared out
    // (see GridMultigrid::setThreadedFrom()); tests lower it to reach those
    // passes on small grids.
    void setThreadedFrom(Eigen::Index unknowns) { multigrid.setThreadedFrom(unknowns); }
    // The least unknowns a system needs for the multigrid path.
    Eigen::Index multigridFrom() const { return multigridLeast; }
    void setMultigridFrom(Eigen::Index unknowns) { multigridLeast = unknowns; }
    static constexpr Eigen::Index defaultMultigridFrom = 20000;

    // Forgets the analysed pattern and the factorisation: the step calls it
    // when it numbers the cells anew, and the next solve factorises the matrix
    // it is given. The analysis of a nearly symmetric matrix depends on its
    // pattern alone, which the next solve compares anyway: it is kept, so
    // that a stroke of material, which changes values but no pattern, costs
    // no new analysis.
    void reset()
    {
        analysed = analysed && analysedNearlySymmetric;
        factor = Factor::None;
        multigrid.forget();
        layoutCurrent = false;
        warmStartReady = false;
    }
    // Forgets every analysis: the next solve starts as a new solver would.
    void forgetAnalysis()
    {
        analysed = false;
        factor = Factor::None;
        multigrid.forget();
    }
    // Forgets the factorisation but not the analysis: the next solve
    // factorises the values again.
    void forgetFactorisation()
    {
        factor = Factor::None;
        multigrid.forget();
    }

    // Whether the last solve used an LDL^T factor (of the matrix or of its
    // symmetric part) rather than LU.
    bool usesCholesky() const { return !usedLu; }
    // Times a pattern was analysed: once per new numbering at most.
    int analyses() const { return analysisCount; }
    // Times values were factorised.
    int factorisations() const { return factorisationCount; }
    // Times a multigrid hierarchy was made of the values, and whether the
    // last solve was solved on one.
    int hierarchies() const { return hierarchyCount; }
    bool usedMultigrid() const { return multigridSolved; }
    // The last solution in double precision, before rounding to single.
    const Eigen::VectorXd& solutionInDouble() const { return result; }
    // Iterations the last solve made with a factor as preconditioner: on an
    // earlier factorisation, or (nearly symmetric) on a fresh one; 0 when a
    // fresh factorisation solved it directly.
    int lastIterations() const { return iterationCount; }

    // The largest correction, in kelvin, of the last iteration on an earlier
    // factorisation of the matrix, and how many iterations a solve on an
    // earlier factorisation may take before the values are factorised afresh.
    static constexpr double correctionLimit = 1e-7;
    static constexpr int reuseIterations = 6;
    // Iterations on a multigrid hierarchy: at most this many a solve, and
    // beyond `multigridReuseIterations` on an earlier one the next solve
    // makes it afresh.
    static constexpr int multigridIterations = 60;
    static constexpr int multigridReuseIterations = 12;

private:
    int analysisCount = 0;
    int factorisationCount = 0;
    int iterationCount = 0;
    int hierarchyCount = 0;

    // What the kept factorisation is of.
    enum class Factor { None, Matrix, SymmetricPart, Lu };

    bool samePattern(const FloatMatrix& matrix, bool nearly) const;
    void analyse(const FloatMatrix& matrix, const Eigen::VectorXd& rowScale);
    void analyseNearlySymmetric(const FloatMatrix& matrix);
    void copyScaledValues(const FloatMatrix& matrix);
    static bool solvable(const FloatMatrix& matrix, const Eigen::VectorXf& rhs);
    bool iterateOnEarlierFactor();
    // Adds `correction` to the result and says what the iteration does next.
    enum class Correction { NotFinite, SmallEnough, Continue };
    Correction applyCorrection();
    bool iterateOnSymmetricPart(int maximumIterations);
    bool factoriseAndSolve();
    bool factoriseSymmetricPart();
    bool solveByLu();
    bool ensureLdltAnalysis(const DoubleMatrix& pattern);
    bool multigridApplies(const FloatMatrix& matrix);
    bool solveByMultigrid(const FloatMatrix& matrix, const Eigen::VectorXf& rhs, const Eigen::VectorXd& rowScale,
                          bool plain);
    bool multigridConjugateGradients(const FloatMatrix& matrix, const Eigen::VectorXd& rowScale);
    bool multigridBiCGSTAB(const FloatMatrix& matrix, const Eigen::VectorXd& rowScale, bool warm);
    void startFromLastResult();

    bool analysed = false;
    bool analysedNearlySymmetric = false;
    bool symmetric = false;
    bool usedLu = false;
    bool luAnalysed = false;
    bool ldltAnalysed = false;
    bool multigridSolved = false;
    Eigen::Index multigridLeast = defaultMultigridFrom;
    bool layoutCurrent = false;
    // What the multigrid path found of the numbering's pattern.
    bool multigridPatternKnown = false;
    bool multigridSymmetric = false;
    // Whether the hierarchy was made under the plain row scale.
    bool hierarchyPlain = true;
    // Whether the last solve was the multigrid BiCGSTAB's, on this
    // numbering: its solution is then the next one's start.
    bool warmStartReady = false;
    Eigen::Index multigridEntries = 0;
    Eigen::VectorXd shadow;
    GridMultigrid multigrid;
    Factor factor = Factor::None;
    Eigen::VectorXd rowWeight;
    DoubleMatrix scaled;
    DoubleMatrix symmetricPart;
    Eigen::VectorXd scaledRhs;
    // The last solution, in double: the next solve's starting point.
    Eigen::VectorXd result;
    // The iterations' work vectors, kept between frames.
    Eigen::VectorXd residual;
    Eigen::VectorXd correction;
    Eigen::VectorXd preconditioned;
    Eigen::VectorXd direction;
    Eigen::VectorXd product;
    Eigen::SimplicialLDLT<DoubleMatrix> ldlt;
    Eigen::SparseLU<DoubleMatrix> lu;
};
