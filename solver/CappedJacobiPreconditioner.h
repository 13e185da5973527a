#pragma once

#include <algorithm>
#include <limits>

#include <Eigen/Core>
#include <Eigen/Sparse>

#include "RowParallelMatrix.h"

// Eigen's Jacobi (diagonal) preconditioner, bit for bit, that also counts how
// often BiCGSTAB applies it (twice per iteration, so the count gives the
// iterations performed, which BiCGSTAB's own count does not after its first
// restart) and enforces a cap on them without changing any iteration before
// it. Once the iterations allowed are spent, the next application returns a
// vector of NaN: BiCGSTAB's next residual is NaN, which ends its loop at
// once, and the caller learns from capReached() that the cap ended it, not a
// breakdown. So a solve that finishes within the cap is exactly the solve
// without one, and the cap is a hard bound over any number of attempts.
class CappedJacobiPreconditioner {
public:
    using Vector = Eigen::VectorXf;

    CappedJacobiPreconditioner() = default;

    // Iterations allowed from now on, over every solve until the next call.
    void startCount(long long iterationCap)
    {
        applicationCap = 2 * iterationCap;
        applications = 0;
        capped = false;
    }
    bool capReached() const { return capped; }
    // Iterations run in full since startCount(); the one the cap ends is not
    // counted.
    long long iterationsPerformed() const { return std::min(applications, applicationCap) / 2; }

    // The diagonal of the column-major matrix, as Eigen's preconditioner takes
    // it: 1 / a_jj, or 1 where the diagonal entry is missing or zero.
    CappedJacobiPreconditioner& factorize(const Eigen::SparseMatrix<float>& matrix)
    {
        inverseDiagonal.resize(matrix.cols());
        for (Eigen::Index j = 0; j < matrix.outerSize(); ++j) {
            Eigen::SparseMatrix<float>::InnerIterator it(matrix, j);
            while (it && it.index() != j) {
                ++it;
            }
            inverseDiagonal[j] = it && it.index() == j && it.value() != 0.0f ? 1.0f / it.value() : 1.0f;
        }
        return *this;
    }
    CappedJacobiPreconditioner& factorize(const RowParallelMatrix& matrix)
    {
        return factorize(matrix.columnMajor());
    }
    template <typename Matrix>
    CappedJacobiPreconditioner& analyzePattern(const Matrix&)
    {
        return *this;
    }
    template <typename Matrix>
    CappedJacobiPreconditioner& compute(const Matrix& matrix)
    {
        return factorize(matrix);
    }

    template <typename Rhs>
    auto solve(const Eigen::MatrixBase<Rhs>& b) const
    {
        if (++applications > applicationCap && !capped) {
            capped = true;
            inverseDiagonal.setConstant(std::numeric_limits<float>::quiet_NaN());
        }
        return inverseDiagonal.cwiseProduct(b);
    }

    Eigen::ComputationInfo info() const { return Eigen::Success; }

private:
    // Mutable: the cap poisons it from inside the solver's const call.
    mutable Vector inverseDiagonal;
    mutable long long applications = 0;
    mutable bool capped = false;
    long long applicationCap = std::numeric_limits<long long>::max();
};
