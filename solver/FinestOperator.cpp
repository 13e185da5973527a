/*
 * Applies the row-scaled matrix of the multigrid's finest level and relaxes on it. Where each row
 * has at most a diagonal, two entries left of it and two right, fill() copies the floats into
 * fixed five-slot rows using positions found by findShape(), and later fills reuse those
 * positions. Products run on these rows or, failing that, on the compressed matrix; the red-black
 * sweeps have no such second route and need the rows. The row scale stays separate and multiplies
 * in as each row is computed, so the scaled matrix is never stored.
 */
#include "FinestOperator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "ThreadShares.h"

// Refreshes the coefficients for new values and redoes the shape search only when none is known or
// the entry count changed. A different pattern with the same count is not noticed here, so the
// known shape must be dropped before such a matrix arrives.
void FiveRows::fill(const Eigen::SparseMatrix<float>& matrix, const Eigen::VectorXd& rowScale,
                    const std::vector<std::uint8_t>& colour, int threads)
{
    const auto entries = static_cast<std::size_t>(matrix.nonZeros());
    if (!shapeKnown || slot.size() != entries) {
        findShape(matrix, colour);
        shapeKnown = true;
    }
    // Stays false on the early return, so rows that do not fit are not taken for a filled
    // operator.
    isUsable = false;
    if (!fits) {
        return;
    }
    // Where in its row each slot's float lies.
    static constexpr std::size_t slotOffset[5] = {offsetof(Row, diagonal), offsetof(Row, lower),
                                                  offsetof(Row, lower) + sizeof(float), offsetof(Row, upper),
                                                  offsetof(Row, upper) + sizeof(float)};
    // Every entry has a slot of its own, so the columns can be shared out.
    auto* bytes = reinterpret_cast<unsigned char*>(rows.data());
    const int* outer = matrix.outerIndexPtr();
    const int* inner = matrix.innerIndexPtr();
    const float* values = matrix.valuePtr();
    const std::uint8_t* slots = slot.data();
    const Eigen::Index columns = matrix.cols();
    shareRows(columns, threads, [=](Eigen::Index begin, Eigen::Index end) {
        // A column's entries lie together, so a range of columns is one unbroken run of k.
        for (int k = outer[begin]; k < outer[end]; ++k) {
            const auto row = static_cast<std::size_t>(inner[k]);
            std::memcpy(bytes + row * sizeof(Row) + slotOffset[slots[k]], &values[k], sizeof(float));
        }
    });
    // The sweeps divide by weight times diagonal. A row without a diagonal entry keeps 0 and fails
    // here, as does a NaN, since comparisons with it are false.
    bool positive = true;
    for (Eigen::Index i = 0; i < columns && positive; ++i) {
        const double diagonal = rowScale[i] * static_cast<double>(rows[static_cast<std::size_t>(i)].diagonal);
        positive = diagonal > 0.0 && std::isfinite(diagonal);
    }
    isUsable = positive;
}

// Gives each stored entry a slot number: 0 for the diagonal, 1 and 2 for the left, 3 and 4 for the
// right. Columns are visited in ascending order, so row 10 with neighbours 3, 9, 11 and 17 gets
// below = {7, 1} and above = {1, 7}. Any early return leaves fits false.
void FiveRows::findShape(const Eigen::SparseMatrix<float>& matrix, const std::vector<std::uint8_t>& colour)
{
    const auto n = static_cast<std::size_t>(matrix.cols());
    const int* outer = matrix.outerIndexPtr();
    const int* inner = matrix.innerIndexPtr();
    fits = false;
    rows.resize(n);
    // Unused slots hold a zero coefficient and a distance of 1, so the row kernels read a real
    // element and add nothing, without branching on the number of neighbours.
    const Row empty{0.0f, 0, {0.0f, 0.0f}, {0.0f, 0.0f}, {1, 1}, {1, 1}};
    std::fill(rows.begin(), rows.end(), empty);
    slot.assign(static_cast<std::size_t>(matrix.nonZeros()), 0);
    if (colour.size() != n || n == 0 || static_cast<std::size_t>(matrix.rows()) != n) {
        return;
    }
    std::vector<std::uint8_t> sides(n, 0);  // low nibble: entries left of the diagonal so far; high: right
    // At the ends a distance of 1 would read outside the vector. The first row can have no left
    // entry and the last no right one, so theirs point at the row itself.
    rows.front().below[0] = rows.front().below[1] = 0;
    rows.back().above[0] = rows.back().above[1] = 0;
    // Column c of the column-major matrix gives row r its entry for c.
    for (std::size_t c = 0; c < n; ++c) {
        for (int k = outer[c]; k < outer[c + 1]; ++k) {
            const auto r = static_cast<std::size_t>(inner[k]);
            Row& e = rows[r];
            std::uint8_t& entry = slot[static_cast<std::size_t>(k)];
            if (r == c) {
                entry = 0;
                continue;
            }
            if (colour[r] == colour[c]) {
                return;  // not a grid's neighbours: no red-black order
            }
            // With sides at 0x12 the row has two left entries and one right: another right one
            // takes slot 4, another left one ends the search.
            const int lower = sides[r] & 0x0f;
            const int upper = sides[r] >> 4;
            // Distances are stored in 16 bits, hence the limit of 65535.
            if (c < r && lower < 2 && r - c <= 65535) {
                entry = static_cast<std::uint8_t>(1 + lower);
                e.below[lower] = static_cast<std::uint16_t>(r - c);
                ++sides[r];
            } else if (c > r && upper < 2 && c - r <= 65535) {
                entry = static_cast<std::uint8_t>(3 + upper);
                e.above[upper] = static_cast<std::uint16_t>(c - r);
                sides[r] = static_cast<std::uint8_t>(sides[r] + 0x10);
            } else {
                return;
            }
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        rows[i].colour = colour[i];
    }
    fits = true;
}

namespace {

// What row i's neighbours give: the sum of its off-diagonal entries times x.
double neighbourSum(const FiveRows::Row& e, const double* x, Eigen::Index i)
{
    return static_cast<double>(e.lower[0]) * x[i - e.below[0]] + static_cast<double>(e.lower[1]) * x[i - e.below[1]] +
           static_cast<double>(e.upper[0]) * x[i + e.above[0]] + static_cast<double>(e.upper[1]) * x[i + e.above[1]];
}

} // namespace

// x . y in two fixed halves, added in order: the same on any count.
template <bool withDot>
double FinestOperator::fiveProduct(const Eigen::VectorXd& x, Eigen::VectorXd& y) const
{
    const Eigen::Index n = size();
    // Sized before the raw pointers are taken. x and y must be different vectors, because later
    // rows still read x.
    y.resize(n);
    const double* weight = rowScale.data();
    const double* in = x.data();
    double* out = y.data();
    const FiveRows::Row* rows = five.data();
    const auto row = [=](Eigen::Index i) {
        const FiveRows::Row& e = rows[i];
        const double sum = static_cast<double>(e.diagonal) * in[i] + static_cast<double>(e.lower[0]) * in[i - e.below[0]] +
                           static_cast<double>(e.lower[1]) * in[i - e.below[1]] +
                           static_cast<double>(e.upper[0]) * in[i + e.above[0]] +
                           static_cast<double>(e.upper[1]) * in[i + e.above[1]];
        out[i] = weight[i] * sum;
    };
    if constexpr (withDot) {
        return sumsInHalves<1>(n, threads, [=](Eigen::Index begin, Eigen::Index end) {
            double dot = 0.0;
            for (Eigen::Index i = begin; i < end; ++i) {
                row(i);
                dot += in[i] * out[i];
            }
            return std::array<double, 1>{dot};
        })[0];
    }
    shareRows(n, threads, [=](Eigen::Index begin, Eigen::Index end) {
        for (Eigen::Index i = begin; i < end; ++i) {
            row(i);
        }
    });
    return 0.0;
}

// y = W A x from the column-major A: each column scattered into the rows it
// reaches, then every row scaled.
void FinestOperator::compressedProduct(const Eigen::VectorXd& x, Eigen::VectorXd& y) const
{
    const int* outer = matrix.outerIndexPtr();
    const int* inner = matrix.innerIndexPtr();
    const float* values = matrix.valuePtr();
    // The loop accumulates, so y starts at zero. Different columns reach the same row, so columns
    // cannot be shared among threads as rows can.
    y.setZero(matrix.rows());
    double* out = y.data();
    for (Eigen::Index c = 0; c < matrix.outerSize(); ++c) {
        const double xc = x[c];
        for (int k = outer[c]; k < outer[c + 1]; ++k) {
            out[inner[k]] += static_cast<double>(values[k]) * xc;
        }
    }
    y.array() *= rowScale.array();
}

void FinestOperator::multiply(const Eigen::VectorXd& x, Eigen::VectorXd& y) const
{
    if (fivePoint()) {
        fiveProduct<false>(x, y);
    } else {
        compressedProduct(x, y);
    }
}

double FinestOperator::multiplyWithDot(const Eigen::VectorXd& x, Eigen::VectorXd& y) const
{
    // The five-slot rows yield the dot product in the same pass; the compressed route needs a
    // second one, as its rows are complete only at the end.
    if (fivePoint()) {
        return fiveProduct<true>(x, y);
    }
    compressedProduct(x, y);
    return x.dot(y);
}

void FinestOperator::residual(const Eigen::VectorXd& b, const Eigen::VectorXd& x, Eigen::VectorXd& r) const
{
    // r holds the product first, so it must be neither b nor x.
    multiply(x, r);
    r = b - r;
}

// Solves each row of one colour for its own unknown, in place. Entries couple only opposite
// colours, so the order within a colour does not matter. With weight 0.5, diagonal 4, right-hand
// side 3 and neighbour sum -2, x becomes (3 + 1) / 2 = 2.
void FinestOperator::relaxColour(std::uint8_t which, const Eigen::VectorXd& b, Eigen::VectorXd& x) const
{
    const double* weight = rowScale.data();
    const double* rhs = b.data();
    double* values = x.data();
    const FiveRows::Row* rows = five.data();
    shareRows(size(), threads, [which, weight, rhs, values, rows](Eigen::Index begin, Eigen::Index end) {
        for (Eigen::Index i = begin; i < end; ++i) {
            const FiveRows::Row& e = rows[i];
            if (e.colour == which) {
                values[i] =
                    (rhs[i] - weight[i] * neighbourSum(e, values, i)) / (weight[i] * static_cast<double>(e.diagonal));
            }
        }
    });
}

// Red rows see zeros around them; black rows see the red values; the
// residual left is the black values' part of the red rows, and zero on the
// black ones.
void FinestOperator::sweepFromZero(const Eigen::VectorXd& b, Eigen::VectorXd& x, Eigen::VectorXd& residual) const
{
    // Equals sweepForward() from x = 0, plus the residual. Both outputs must already have full
    // size; their old contents are ignored.
    const double* weight = rowScale.data();
    const double* rhs = b.data();
    double* values = x.data();
    double* r = residual.data();
    const FiveRows::Row* rows = five.data();
    shareRows(size(), threads, [weight, rhs, values, rows](Eigen::Index begin, Eigen::Index end) {
        for (Eigen::Index i = begin; i < end; ++i) {
            const FiveRows::Row& e = rows[i];
            values[i] = e.colour == 0 ? rhs[i] / (weight[i] * static_cast<double>(e.diagonal)) : 0.0;
        }
    });
    relaxColour(1, b, x);
    shareRows(size(), threads, [weight, values, r, rows](Eigen::Index begin, Eigen::Index end) {
        for (Eigen::Index i = begin; i < end; ++i) {
            const FiveRows::Row& e = rows[i];
            // The red solve made weight times diagonal times x equal b, so those terms cancel and
            // only the neighbours' part remains, sparing a full product. It must follow the black
            // pass, whose values it reads.
            r[i] = e.colour == 0 ? -weight[i] * neighbourSum(e, values, i) : 0.0;
        }
    });
}

void FinestOperator::sweepForward(const Eigen::VectorXd& b, Eigen::VectorXd& x) const
{
    relaxColour(0, b, x);
    relaxColour(1, b, x);
}

// Reverses the colour order of sweepForward(). On a symmetric scaled matrix the two are adjoint,
// which lets a V-cycle using one before and the other after the coarse correction stay symmetric,
// as conjugate gradients need.
void FinestOperator::sweepBack(const Eigen::VectorXd& b, Eigen::VectorXd& x) const
{
    relaxColour(1, b, x);
    relaxColour(0, b, x);
}
