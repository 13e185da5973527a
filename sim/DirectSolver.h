#pragma once

#include <Eigen/Sparse>
#include <Eigen/SparseCholesky>
#include <Eigen/SparseLU>

// Solves a conduction step's assembled system by sparse factorisation in
// double precision: the step's fallback where single-precision BiCGSTAB gives
// no usable solution. It needs no convergence, so it succeeds on every system
// that has a finite solution, at any time step.
//
// The stencil's matrix is symmetric except in rows whose mirrored slot names a
// neighbour twice (-0.5 instead of -0.25). Halving such a row once per doubled
// entry makes it symmetric, and then positive definite wherever the step is
// well posed, so a sparse LDL^T factorisation serves; a matrix that is not
// symmetric after this scaling is factorised by LU instead. The ordering and
// symbolic analysis are kept until the next reset (or a change of pattern), so
// a fallback in the frames after the first only factorises the values.
//
// On a plate of several materials no row scaling makes the matrix symmetric:
// scaling row p by k_p (and by the share of a cell that an edge insulator's
// mirror stands for) makes a face between materials symmetric, but a face
// inside a material whose k varies with temperature stays unsymmetric. LU of
// that matrix costs about two and a half times LDL^T, more than a frame
// allows. So such a system is solved by BiCGSTAB in double precision,
// preconditioned by the LDL^T factor of the scaled matrix's symmetric part: a
// handful of iterations. Only where that does not converge does it go to LU.
class DirectSolver {
public:
    using FloatMatrix = Eigen::SparseMatrix<float>;
    using DoubleMatrix = Eigen::SparseMatrix<double>;

    // Writes the solution of matrix x = rhs into `solution`; false, leaving
    // `solution` as it was, when the system holds a non-finite value or the
    // factorisation finds no finite solution.
    bool solve(const FloatMatrix& matrix, const Eigen::VectorXf& rhs, Eigen::VectorXf& solution);

    // The same for a matrix whose rows, each multiplied by its entry of
    // `rowScale` (positive), are nearly symmetric.
    bool solveNearlySymmetric(const FloatMatrix& matrix, const Eigen::VectorXf& rhs, const Eigen::VectorXd& rowScale,
                              Eigen::VectorXf& solution);

    // Forgets the analysed pattern: the step calls it when it numbers the
    // cells anew, and the next solve analyses the matrix it is given. The
    // analysis of a nearly symmetric matrix depends on its pattern alone,
    // which the next solve compares anyway: it is kept, so that a stroke of
    // material, which changes values but no pattern, costs no new analysis.
    void reset()
    {
        analysed = analysed && analysedNearlySymmetric;
    }
    // Forgets every analysis: the next solve starts as a new solver would.
    void forgetAnalysis() { analysed = false; }

    // Whether the last solve factorised by LDL^T (with or without
    // refinement) rather than by LU.
    bool usesCholesky() const { return !usedLu; }
    // Times a pattern was analysed: once per new numbering at most.
    int analyses = 0;
    // Preconditioned iterations of the last nearly symmetric solve.
    int refinements = 0;

private:
    bool samePattern(const FloatMatrix& matrix, bool nearly) const;
    void analyse(const FloatMatrix& matrix);
    void analyseNearlySymmetric(const FloatMatrix& matrix);
    void copyScaledValues(const FloatMatrix& matrix);
    static bool solvable(const FloatMatrix& matrix, const Eigen::VectorXf& rhs);
    bool solveByLu();
    bool refine();

    bool analysed = false;
    bool analysedNearlySymmetric = false;
    bool symmetric = false;
    bool usedLu = false;
    bool luAnalysed = false;
    Eigen::VectorXd rowWeight;
    DoubleMatrix scaled;
    DoubleMatrix symmetricPart;
    Eigen::VectorXd scaledRhs;
    Eigen::VectorXd result;
    Eigen::VectorXd residual;
    Eigen::VectorXd correction;
    Eigen::SimplicialLDLT<DoubleMatrix> ldlt;
    Eigen::SparseLU<DoubleMatrix> lu;
};
