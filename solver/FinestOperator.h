#pragma once

#include <cstdint>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Sparse>

// Read-only compressed rows, owned elsewhere; each entry times the weight of
// its column, where there are weights. Rows list their columns in ascending
// order.
struct RowsView {
    const int* outer = nullptr;
    const int* inner = nullptr;
    const float* values = nullptr;
    const double* weight = nullptr;
};

// The step's matrix laid out as rows of five, for the fallback's products and
// the multigrid's finest sweeps: per row its diagonal, its cell's colour
// ((column + row) mod 2: the red-black order), and the values and distances
// (in unknowns) of the two entries on either side; a missing entry has value
// 0 and distance 1 (0 for the first row's lower ones and the last row's
// upper ones), so that every read stays within the vector. 32 bytes a row
// where compressed rows and the scale read through their columns take 52;
// and these are the matrix's own rows, where its column-major storage read
// as rows is its transpose's.
//
// A row fits where it has at most two entries on either side of the
// diagonal, each at most 65535 unknowns away, all of the other colour (a
// grid's neighbours). Which slot each entry fills depends on the pattern
// alone and is found once per pattern; the values are copied every frame.
class FiveRows {
public:
    // This frame's values of `matrix` (compressed, of the colours' size): the
    // slots first where the pattern is new. Usable where every row fits and
    // every diagonal times its row's scale is positive.
    void fill(const Eigen::SparseMatrix<float>& matrix, const Eigen::VectorXd& rowScale,
              const std::vector<std::uint8_t>& colour, int threads);
    bool usable() const { return isUsable; }
    // The next fill finds the slots afresh: the matrix has a new pattern.
    void forgetShape() { shapeKnown = false; }

    struct Row {
        float diagonal;
        std::uint8_t colour;
        float lower[2];
        float upper[2];
        std::uint16_t below[2];
        std::uint16_t above[2];
    };
    const Row* data() const { return rows.data(); }

private:
    void findShape(const Eigen::SparseMatrix<float>& matrix, const std::vector<std::uint8_t>& colour);

    std::vector<Row> rows;
    // Per entry of the matrix, the slot of its row it fills: 0 the diagonal,
    // 1 and 2 lower, 3 and 4 upper.
    std::vector<std::uint8_t> slot;
    bool shapeKnown = false;
    bool fits = false;
    bool isUsable = false;
};

// The fallback's system matrix as its iterations and the multigrid's finest
// level read it: row r of the step's single-precision, column-major matrix
// times rowScale[r], summed in double from the matrix's own floats. It reads
// the rows of five where they are usable, else the compressed matrix.
//
// A view: it holds references to the matrix, the scale and the rows of five,
// and is valid while they are unchanged. Its passes run on `threads` with the
// same result on any count.
class FinestOperator {
public:
    FinestOperator(const Eigen::SparseMatrix<float>& matrix, const Eigen::VectorXd& rowScale, const FiveRows& five,
                   int threads)
        : matrix(matrix), rowScale(rowScale), five(five), threads(threads)
    {
    }

    Eigen::Index size() const { return matrix.rows(); }
    bool fivePoint() const { return five.usable(); }

    // y = A x; with the dot, also returns x . y.
    void multiply(const Eigen::VectorXd& x, Eigen::VectorXd& y) const;
    double multiplyWithDot(const Eigen::VectorXd& x, Eigen::VectorXd& y) const;
    // r = b - A x.
    void residual(const Eigen::VectorXd& b, const Eigen::VectorXd& x, Eigen::VectorXd& r) const;

    // The matrix's column-major storage read as rows, each entry weighted by
    // its column's scale: the scaled matrix's transpose, the same matrix
    // where it is symmetric and a preconditioner as good where it is nearly
    // so.
    RowsView transposedRows() const
    {
        return RowsView{matrix.outerIndexPtr(), matrix.innerIndexPtr(), matrix.valuePtr(), rowScale.data()};
    }

    // Gauss-Seidel on the rows of five in red-black order, where
    // fivePoint(): the cells of even column + row first, then the odd ones.
    // A cell's neighbours are all of the other colour, so the rows of one
    // colour do not wait for each other and may run on several threads. The
    // sweep from x = 0 also gives the residual it leaves; the sweep back
    // relaxes black, then red, which keeps the cycle symmetric.
    void sweepFromZero(const Eigen::VectorXd& b, Eigen::VectorXd& x, Eigen::VectorXd& residual) const;
    void sweepForward(const Eigen::VectorXd& b, Eigen::VectorXd& x) const;
    void sweepBack(const Eigen::VectorXd& b, Eigen::VectorXd& x) const;

private:
    template <bool withDot>
    double fiveProduct(const Eigen::VectorXd& x, Eigen::VectorXd& y) const;
    void compressedProduct(const Eigen::VectorXd& x, Eigen::VectorXd& y) const;
    // Rows of one colour solved for their own unknowns, the others as they
    // stand.
    void relaxColour(std::uint8_t which, const Eigen::VectorXd& b, Eigen::VectorXd& x) const;

    const Eigen::SparseMatrix<float>& matrix;
    const Eigen::VectorXd& rowScale;
    const FiveRows& five;
    int threads;
};
