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
// symmetric after this scaling is factorised by LU instead. So is every matrix
// of a plate of several materials: its face weights vary with the
// temperatures, and scaling row p by k_p makes a face between materials
// symmetric but not a face inside a material whose k varies with temperature.
// The ordering and symbolic analysis are kept until the next reset (or a
// change of pattern), so a fallback in the frames after the first only
// factorises the values.
class DirectSolver {
public:
    using FloatMatrix = Eigen::SparseMatrix<float>;
    using DoubleMatrix = Eigen::SparseMatrix<double>;

    // Writes the solution of matrix x = rhs into `solution`; false, leaving
    // `solution` as it was, when the system holds a non-finite value or the
    // factorisation finds no finite solution.
    bool solve(const FloatMatrix& matrix, const Eigen::VectorXf& rhs, Eigen::VectorXf& solution);

    // Forgets the analysed pattern: the step calls it when it numbers the
    // cells anew, and the next solve analyses the matrix it is given.
    // `symmetryFromPattern` says whether the off-diagonal values follow from
    // the pattern alone, so that one frame's check for symmetry holds for
    // every later frame; without that the matrix always goes to LU.
    void reset(bool symmetryFromPattern = true)
    {
        analysed = false;
        symmetryMayBeKept = symmetryFromPattern;
    }

    // Whether the last analysed matrix was symmetric after row scaling and
    // so went to LDL^T rather than LU.
    bool usesCholesky() const { return symmetric; }
    // Times a pattern was analysed: once per new numbering at most.
    int analyses = 0;

private:
    bool samePattern(const FloatMatrix& matrix) const;
    void analyse(const FloatMatrix& matrix);
    void copyScaledValues(const FloatMatrix& matrix);

    bool analysed = false;
    bool symmetryMayBeKept = true;
    bool symmetric = false;
    Eigen::VectorXd rowWeight;
    DoubleMatrix scaled;
    Eigen::VectorXd scaledRhs;
    Eigen::VectorXd result;
    Eigen::SimplicialLDLT<DoubleMatrix> ldlt;
    Eigen::SparseLU<DoubleMatrix> lu;
};
