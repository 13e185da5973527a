#pragma once

#include <cstdint>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Sparse>

#include "ThreadCountPolicy.h"

class RowParallelMatrix;

namespace Eigen {
namespace internal {

// Seen by Eigen as a sparse float matrix, so that it takes sparse-times-dense
// products.
template <>
struct traits<RowParallelMatrix> : public traits<SparseMatrix<float>> {};

} // namespace internal
} // namespace Eigen

// A read-only row-ordered copy of a column-major Eigen::SparseMatrix<float>
// whose products with a vector run on one thread or on all cores (OpenMP),
// whichever its products measure faster (see ThreadCountPolicy), giving the
// very bits that Eigen's single-threaded column-major product gives. Eigen's
// column-major kernel adds, for every column j in ascending order, value *
// (alpha * x[j]) onto each row's running sum, which starts from the
// destination's value. Here each row accumulates
// the same terms in the same order, so every sum rounds the same way; rows are
// independent, so they can run on any thread. (A row-major SparseMatrix
// would not do: Eigen's row-major kernel sums a row first and scales it
// afterwards, another rounding.)
//
// It plugs into Eigen's iterative solvers as a matrix-free operator. Products
// are DefaultProduct, so that Eigen evaluates `b - A * x` as a copy of b
// followed by a subtraction into it, exactly as it does for the column-major
// matrix. Preconditioners take their diagonal from `columnMajor()`.
class RowParallelMatrix : public Eigen::EigenBase<RowParallelMatrix> {
public:
    using ColumnMajorMatrix = Eigen::SparseMatrix<float>;
    using Scalar = float;
    using RealScalar = float;
    using StorageIndex = ColumnMajorMatrix::StorageIndex;
    enum {
        ColsAtCompileTime = Eigen::Dynamic,
        MaxColsAtCompileTime = Eigen::Dynamic,
        IsRowMajor = false
    };

    // Copies `matrix`, which must be compressed and must outlive its use here.
    // When it has the pattern of the last copy (same size, same column
    // starts, same row indices), only the values are copied, through the
    // permutation found the first time: the cheap path for a matrix refilled
    // in place.
    void assign(const ColumnMajorMatrix& matrix);

    // Copies the values of the matrix last assigned, whose pattern the caller
    // knows to be unchanged.
    void refreshValues();

    Eigen::Index rows() const { return rowCount; }
    Eigen::Index cols() const { return columnCount; }
    const ColumnMajorMatrix& columnMajor() const { return *source; }

    // y[i] = y[i] + sum over row i's entries, by ascending column, of
    // value * (alpha * x[column]).
    void multiplyAdd(float alpha, const float* x, float* y) const;
    // The same onto a y of zeros, without reading y: Eigen's `y = A x` sets y
    // to +0 and adds onto it, so every row's sum starts from +0 here too.
    void multiply(const float* x, float* y) const;

    // Runs every product on `threads` threads from now on, in every instance;
    // 0 gives the choice back to each instance's measurements. An
    // OMP_NUM_THREADS in the environment fixes the count too (at OpenMP's
    // maximum, which it sets), since the user asked for it. Returns the count
    // fixed before (0: none). See FixedProductThreads.
    static int fixThreadCount(int threads);
    // The count the next product runs on.
    int productThreads() const;

    // Products run so far in this process, by all instances, on one thread
    // and on more: for benchmarks.
    struct ThreadUse {
        long long onOne = 0;
        long long onMany = 0;
    };
    static ThreadUse threadUse();

    template <typename Rhs>
    Eigen::Product<RowParallelMatrix, Rhs, Eigen::DefaultProduct> operator*(const Eigen::MatrixBase<Rhs>& x) const
    {
        return Eigen::Product<RowParallelMatrix, Rhs, Eigen::DefaultProduct>(*this, x.derived());
    }

private:
    bool samePattern(const ColumnMajorMatrix& matrix) const;
    void copyPattern(const ColumnMajorMatrix& matrix);
    template <bool fromZero>
    void product(float alpha, const float* x, float* y) const;
    template <bool fromZero, typename Offset>
    void sumRows(float alpha, const float* x, float* y, const Offset* offsets, int threads) const;

    const ColumnMajorMatrix* source = nullptr;
    Eigen::Index rowCount = 0;
    Eigen::Index columnCount = 0;
    // The row-ordered copy: row i's entries are rowStart[i] .. rowStart[i + 1]
    // - 1, by ascending column; entry k came from the source's entry
    // sourceEntry[k]. Its column is the row plus its offset: 16 bits wide
    // where every offset fits (a five-point stencil's reach sideways is about
    // a grid column), halving what a product reads of them, else 32.
    std::vector<std::int32_t> rowStart;
    std::vector<std::int16_t> narrowOffset;
    std::vector<std::int32_t> wideOffset;
    std::vector<float> value;
    std::vector<std::int32_t> sourceEntry;
    // The source's pattern, to tell a refill from a new pattern.
    std::vector<std::int32_t> sourceColumnStart;
    std::vector<std::int32_t> sourceRow;
    // Fed each product's wall time while no count is fixed.
    mutable ThreadCountPolicy threadPolicy;
};

// Fixes every product's thread count while it lives and gives back the count
// fixed before it when it ends, so that a test or benchmark that fixes one
// leaves the process as it found it.
class FixedProductThreads {
public:
    explicit FixedProductThreads(int threads) : previous(RowParallelMatrix::fixThreadCount(threads)) {}
    ~FixedProductThreads() { RowParallelMatrix::fixThreadCount(previous); }
    FixedProductThreads(const FixedProductThreads&) = delete;
    FixedProductThreads& operator=(const FixedProductThreads&) = delete;

private:
    int previous;
};

namespace Eigen {
namespace internal {

template <typename Rhs>
struct generic_product_impl<RowParallelMatrix, Rhs, SparseShape, DenseShape, GemvProduct>
    : generic_product_impl_base<RowParallelMatrix, Rhs, generic_product_impl<RowParallelMatrix, Rhs>> {
    using Scalar = typename Product<RowParallelMatrix, Rhs>::Scalar;

    template <typename Dest>
    static void scaleAndAddTo(Dest& dst, const RowParallelMatrix& lhs, const Rhs& rhs, const Scalar& alpha)
    {
        // Plain vectors in every use by the solvers; anything else is
        // evaluated first.
        const Ref<const VectorXf> x(rhs);
        Ref<VectorXf> y(dst);
        lhs.multiplyAdd(alpha, x.data(), y.data());
    }

    // `y = A x` (BiCGSTAB's v and t each iteration): the base would set y to
    // zero and then add onto it, a pass over y that the rows' sums, starting
    // from +0 themselves, make needless.
    template <typename Dest>
    static void evalTo(Dest& dst, const RowParallelMatrix& lhs, const Rhs& rhs)
    {
        const Ref<const VectorXf> x(rhs);
        Ref<VectorXf> y(dst);
        lhs.multiply(x.data(), y.data());
    }
};

} // namespace internal
} // namespace Eigen
