#pragma once

#include <Eigen/Sparse>
#include <Eigen/SparseCholesky>
#include <Eigen/SparseLU>

// Solves a conduction step's assembled system in double precision, to far
// below what single precision resolves: the step's fallback where
// single-precision BiCGSTAB gives no usable solution. It needs no convergence
// of BiCGSTAB, so it succeeds on every system that has a finite solution, at
// any time step.
//
// The stencil's matrix is symmetric except in rows whose mirrored slot names a
// neighbour twice (-0.5 instead of -0.25). Halving such a row once per doubled
// entry makes it symmetric, and then positive definite wherever the step is
// well posed, so a sparse LDL^T factorisation serves; a matrix that is not
// symmetric after this scaling is factorised by LU instead. So is every matrix
// of a plate of several materials: its face weights vary with the
// temperatures, and scaling row p by k_p makes a face between materials
// symmetric but not a face inside a material whose k varies with temperature.
//
// Factorising is the expensive part (a third to half a second on the default
// grid), and from one frame to the next the matrix changes only through the
// temperature-dependent properties. So a solve after the first on the same
// pattern iterates from the last solution with the factorisation it already
// has as preconditioner (see iterateOnEarlierFactor()), which takes one to a
// few iterations of a triangular solve each. Only when that does not converge
// within a few iterations are the values factorised again. The ordering and symbolic analysis
// are kept until the next reset (or a change of pattern).
class DirectSolver {
public:
    using FloatMatrix = Eigen::SparseMatrix<float>;
    using DoubleMatrix = Eigen::SparseMatrix<double>;

    // Writes the solution of matrix x = rhs into `solution`; false, leaving
    // `solution` as it was, when the system holds a non-finite value or no
    // finite solution is found.
    bool solve(const FloatMatrix& matrix, const Eigen::VectorXf& rhs, Eigen::VectorXf& solution);

    // Forgets the analysed pattern: the step calls it when it numbers the
    // cells anew, and the next solve analyses the matrix it is given.
    // `symmetryFromPattern` says whether the off-diagonal values follow from
    // the pattern alone, so that one frame's check for symmetry holds for
    // every later frame; without that the matrix always goes to LU.
    void reset(bool symmetryFromPattern = true)
    {
        analysed = false;
        factorised = false;
        symmetryMayBeKept = symmetryFromPattern;
    }

    // Whether the last analysed matrix was symmetric after row scaling and
    // so went to LDL^T rather than LU.
    bool usesCholesky() const { return symmetric; }
    // Times a pattern was analysed: once per new numbering at most.
    int analyses = 0;
    // Times values were factorised.
    int factorisations = 0;
    // The last solution in double precision, before rounding to single.
    const Eigen::VectorXd& solutionInDouble() const { return result; }
    // Iterations the last solve made on an earlier factorisation; 0 when it
    // factorised.
    int lastIterations = 0;

    // The largest correction, in kelvin, of the last iteration on an earlier
    // factorisation, and how many iterations it may take before the values
    // are factorised afresh.
    double correctionLimit = 1e-7;
    int reuseIterations = 6;

private:
    bool samePattern(const FloatMatrix& matrix) const;
    void analyse(const FloatMatrix& matrix);
    void copyScaledValues(const FloatMatrix& matrix);
    bool iterateOnEarlierFactor();
    bool factoriseAndSolve();

    bool analysed = false;
    bool factorised = false;
    bool symmetryMayBeKept = true;
    bool symmetric = false;
    Eigen::VectorXd rowWeight;
    DoubleMatrix scaled;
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
