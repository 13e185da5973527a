#include "GridMultigrid.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "ThreadShares.h"

namespace {

using Rows = GridMultigrid::Rows;

RowsView viewOf(const Rows& rows)
{
    return RowsView{rows.outer.data(), rows.inner.data(), rows.values.data(), nullptr};
}

template <bool weighted>
double entryAt(const RowsView& m, int k)
{
    const double value = static_cast<double>(m.values[k]);
    if constexpr (weighted) {
        return m.weight[m.inner[k]] * value;
    }
    return value;
}

// y = M x, or y += M x, row by row on `threads`: a row-major product in
// Eigen would run on every core, whose barriers cost more than the product
// on a busy machine.
template <bool add, bool weighted>
void multiplyRows(const RowsView& m, Eigen::Index rows, const Eigen::VectorXd& x, Eigen::VectorXd& y, int threads)
{
    const double* in = x.data();
    double* out = y.data();
    shareRows(rows, threads, [&m, in, out](Eigen::Index begin, Eigen::Index end) {
        for (Eigen::Index i = begin; i < end; ++i) {
            double sum = 0.0;
            for (int k = m.outer[i]; k < m.outer[i + 1]; ++k) {
                sum += entryAt<weighted>(m, k) * in[m.inner[k]];
            }
            out[i] = add ? out[i] + sum : sum;
        }
    });
}

template <bool add>
void multiply(const RowsView& m, Eigen::Index rows, const Eigen::VectorXd& x, Eigen::VectorXd& y, int threads = 1)
{
    if (m.weight != nullptr) {
        multiplyRows<add, true>(m, rows, x, y, threads);
    } else {
        multiplyRows<add, false>(m, rows, x, y, threads);
    }
}

// One Gauss-Seidel sweep on a x = b, rows in order or in reverse.
template <bool forward, bool weighted>
void smoothRows(const RowsView& a, const std::vector<double>& inverseDiagonal, const Eigen::VectorXd& b,
                Eigen::VectorXd& x)
{
    const auto n = static_cast<Eigen::Index>(inverseDiagonal.size());
    double* values = x.data();
    for (Eigen::Index step = 0; step < n; ++step) {
        const Eigen::Index i = forward ? step : n - 1 - step;
        double sum = b[i];
        for (int k = a.outer[i]; k < a.outer[i + 1]; ++k) {
            sum -= entryAt<weighted>(a, k) * values[a.inner[k]];
        }
        values[i] += sum * inverseDiagonal[static_cast<std::size_t>(i)];
    }
}

// The forward sweep from x = 0, and the residual it leaves: for row i the
// sweep makes b_i - sum_{j <= i} a_ij x_j zero, so the residual is what the
// entries right of the diagonal give, -sum_{j > i} a_ij x_j. Together they
// read the matrix once where a sweep and a product would read it twice.
template <bool weighted>
void sweepFromZero(const RowsView& a, const std::vector<double>& inverseDiagonal, const Eigen::VectorXd& b,
                   Eigen::VectorXd& x, Eigen::VectorXd& residual)
{
    const auto n = static_cast<Eigen::Index>(inverseDiagonal.size());
    double* values = x.data();
    for (Eigen::Index i = 0; i < n; ++i) {
        double sum = b[i];
        for (int k = a.outer[i]; k < a.outer[i + 1] && a.inner[k] < i; ++k) {
            sum -= entryAt<weighted>(a, k) * values[a.inner[k]];
        }
        values[i] = sum * inverseDiagonal[static_cast<std::size_t>(i)];
    }
    double* r = residual.data();
    for (Eigen::Index i = 0; i < n; ++i) {
        double sum = 0.0;
        for (int k = a.outer[i + 1] - 1; k >= a.outer[i] && a.inner[k] > i; --k) {
            sum -= entryAt<weighted>(a, k) * values[a.inner[k]];
        }
        r[i] = sum;
    }
}

// A coarse level split in two halves of columns with a band of rows
// between them (see GridMultigrid::findBand()): its sweeps relax the left
// half and the right half side by side, then the band; the sweep back
// relaxes the band, then both halves, each row order reversed, so the cycle
// stays symmetric. Rows are in the unknowns' order: left half [0, from),
// band [from, to), right half [to, n).
struct Split {
    Eigen::Index from;
    Eigen::Index to;
    Eigen::Index n;
    Eigen::Index begin(int half) const { return half == 0 ? 0 : to; }
    Eigen::Index end(int half) const { return half == 0 ? from : n; }
};

// The sweep from x = 0 in that order, and the residual it leaves: for each
// row, what the rows relaxed after it give.
void sweepSplitFromZero(const RowsView& a, const std::vector<double>& inverseDiagonal, const Split& split,
                        const Eigen::VectorXd& b, Eigen::VectorXd& x, Eigen::VectorXd& residual, int threads)
{
    double* values = x.data();
    const double* rhs = b.data();
    const double* inverse = inverseDiagonal.data();
    for (Eigen::Index i = split.from; i < split.to; ++i) {
        values[i] = 0.0;  // the right half reads the band before it is relaxed
    }
    bothHalves(threads, [&a, &split, values, rhs, inverse](int half) {
        const Eigen::Index begin = split.begin(half);
        for (Eigen::Index i = begin; i < split.end(half); ++i) {
            // The half's rows before this one; a right row's first entries
            // are the band's, still zero.
            int k = a.outer[i];
            while (a.inner[k] < begin) {
                ++k;
            }
            double sum = rhs[i];
            for (; a.inner[k] < i; ++k) {
                sum -= static_cast<double>(a.values[k]) * values[a.inner[k]];
            }
            values[i] = sum * inverse[i];
        }
    });
    for (Eigen::Index i = split.from; i < split.to; ++i) {
        double sum = rhs[i];
        for (int k = a.outer[i]; k < a.outer[i + 1]; ++k) {
            const int j = a.inner[k];
            if (j < i || j >= split.to) {
                sum -= static_cast<double>(a.values[k]) * values[j];
            }
        }
        values[i] = sum * inverse[i];
    }
    double* r = residual.data();
    shareRows(split.n, threads, [&a, &split, values, r](Eigen::Index begin, Eigen::Index end) {
        for (Eigen::Index i = begin; i < end; ++i) {
            double sum = 0.0;
            int k = a.outer[i + 1] - 1;
            if (i >= split.from && i < split.to) {
                while (a.inner[k] >= split.to) {
                    --k;  // the right half's, relaxed before the band
                }
            } else if (i >= split.to) {
                // The band, relaxed after the halves: a right row's first
                // entries (it reaches no left row).
                for (int first = a.outer[i]; a.inner[first] < split.to; ++first) {
                    sum -= static_cast<double>(a.values[first]) * values[a.inner[first]];
                }
            }
            for (; k >= a.outer[i] && a.inner[k] > i; --k) {
                sum -= static_cast<double>(a.values[k]) * values[a.inner[k]];
            }
            r[i] = sum;
        }
    });
}

// Relaxes one row of a coarse level (no weights) for its own unknown.
struct RowRelaxation {
    const RowsView& a;
    double* values;
    const double* rhs;
    const double* inverse;

    void operator()(Eigen::Index i) const
    {
        double sum = rhs[i];
        for (int k = a.outer[i]; k < a.outer[i + 1]; ++k) {
            sum -= static_cast<double>(a.values[k]) * values[a.inner[k]];
        }
        values[i] += sum * inverse[i];
    }
};

// A sweep after the first: both halves side by side, then the band.
void smoothSplitForward(const RowsView& a, const std::vector<double>& inverseDiagonal, const Split& split,
                        const Eigen::VectorXd& b, Eigen::VectorXd& x, int threads)
{
    const RowRelaxation relax{a, x.data(), b.data(), inverseDiagonal.data()};
    bothHalves(threads, [&split, &relax](int half) {
        for (Eigen::Index i = split.begin(half); i < split.end(half); ++i) {
            relax(i);
        }
    });
    for (Eigen::Index i = split.from; i < split.to; ++i) {
        relax(i);
    }
}

// The sweep back: the band, then both halves, each in reverse.
void smoothSplitBackward(const RowsView& a, const std::vector<double>& inverseDiagonal, const Split& split,
                         const Eigen::VectorXd& b, Eigen::VectorXd& x, int threads)
{
    const RowRelaxation relax{a, x.data(), b.data(), inverseDiagonal.data()};
    for (Eigen::Index i = split.to - 1; i >= split.from; --i) {
        relax(i);
    }
    bothHalves(threads, [&split, &relax](int half) {
        for (Eigen::Index i = split.end(half) - 1; i >= split.begin(half); --i) {
            relax(i);
        }
    });
}

template <bool forward>
void smooth(const RowsView& a, const std::vector<double>& inverseDiagonal, const Eigen::VectorXd& b,
            Eigen::VectorXd& x)
{
    if (a.weight != nullptr) {
        smoothRows<forward, true>(a, inverseDiagonal, b, x);
    } else {
        smoothRows<forward, false>(a, inverseDiagonal, b, x);
    }
}

void sweepFromZero(const RowsView& a, const std::vector<double>& inverseDiagonal, const Eigen::VectorXd& b,
                   Eigen::VectorXd& x, Eigen::VectorXd& residual)
{
    if (a.weight != nullptr) {
        sweepFromZero<true>(a, inverseDiagonal, b, x, residual);
    } else {
        sweepFromZero<false>(a, inverseDiagonal, b, x, residual);
    }
}

// The transpose of `m` (rows x columns) as compressed rows.
Rows transposed(const Rows& m, Eigen::Index rows, Eigen::Index columns)
{
    Rows t;
    t.outer.assign(static_cast<std::size_t>(columns) + 1, 0);
    for (int column : m.inner) {
        ++t.outer[static_cast<std::size_t>(column) + 1];
    }
    for (std::size_t c = 0; c < static_cast<std::size_t>(columns); ++c) {
        t.outer[c + 1] += t.outer[c];
    }
    t.inner.resize(m.inner.size());
    t.values.resize(m.values.size());
    std::vector<int> next(t.outer.begin(), t.outer.end() - 1);
    for (Eigen::Index i = 0; i < rows; ++i) {
        for (int k = m.outer[static_cast<std::size_t>(i)]; k < m.outer[static_cast<std::size_t>(i) + 1]; ++k) {
            const int at = next[static_cast<std::size_t>(m.inner[static_cast<std::size_t>(k)])]++;
            t.inner[static_cast<std::size_t>(at)] = static_cast<int>(i);
            t.values[static_cast<std::size_t>(at)] = m.values[static_cast<std::size_t>(k)];
        }
    }
    return t;
}


// A level's cells: the column and row of each unknown, in the unknowns'
// order.
struct Cells {
    std::vector<std::int32_t> column;
    std::vector<std::int32_t> row;
};

// A level's cells on their grid, and the next coarser level's: each coarse
// cell merges a 2 x 2 block of fine ones and exists where the block holds an
// unknown, numbered column by column as the fine ones are.
struct Coarsening {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t coarseHeight = 0;
    // The unknown at each fine and each coarse position, or -1.
    std::vector<std::int32_t> fineAt;
    std::vector<std::int32_t> coarseAt;
    Cells coarse;

    bool fineUnknown(std::int32_t i, std::int32_t j) const
    {
        return i >= 0 && i < width && j >= 0 && j < height && fineAt[static_cast<std::size_t>(i) * height + j] != -1;
    }
    // The coarse unknown whose block holds fine position (i, j).
    std::int32_t coarseOf(std::int32_t i, std::int32_t j) const
    {
        return coarseAt[static_cast<std::size_t>(i / 2) * coarseHeight + j / 2];
    }
};

Coarsening coarsen(const Cells& fine)
{
    constexpr std::int32_t occupied = -2;
    Coarsening c;
    c.width = *std::max_element(fine.column.begin(), fine.column.end()) + 1;
    c.height = *std::max_element(fine.row.begin(), fine.row.end()) + 1;
    c.coarseHeight = (c.height + 1) / 2;
    const std::int32_t coarseWidth = (c.width + 1) / 2;
    c.fineAt.assign(static_cast<std::size_t>(c.width) * c.height, -1);
    c.coarseAt.assign(static_cast<std::size_t>(coarseWidth) * c.coarseHeight, -1);
    for (std::size_t k = 0; k < fine.column.size(); ++k) {
        c.fineAt[static_cast<std::size_t>(fine.column[k]) * c.height + fine.row[k]] = static_cast<std::int32_t>(k);
        c.coarseAt[static_cast<std::size_t>(fine.column[k] / 2) * c.coarseHeight + fine.row[k] / 2] = occupied;
    }
    for (std::int32_t I = 0; I < coarseWidth; ++I) {
        for (std::int32_t J = 0; J < c.coarseHeight; ++J) {
            std::int32_t& id = c.coarseAt[static_cast<std::size_t>(I) * c.coarseHeight + J];
            if (id == occupied) {
                id = static_cast<std::int32_t>(c.coarse.column.size());
                c.coarse.column.push_back(I);
                c.coarse.row.push_back(J);
            }
        }
    }
    return c;
}

// Bilinear interpolation from the coarse cells to the fine ones (see
// GridMultigrid), as the rows of the fine unknowns: weight 9 from a cell's
// own coarse cell, 3 from each of the two nearest beside and above or below
// it, 1 from the diagonal one, each taken only where the fine neighbour
// towards it is an unknown, then divided by their sum.
Rows interpolation(const Cells& fine, const Coarsening& c)
{
    const auto n = fine.column.size();
    Rows p;
    p.outer.assign(1, 0);
    p.inner.reserve(4 * n);
    p.values.reserve(4 * n);
    const auto add = [&p](int coarse, double weight) {
        p.inner.push_back(coarse);
        p.values.push_back(static_cast<float>(weight));
    };
    for (std::size_t k = 0; k < n; ++k) {
        const std::int32_t i = fine.column[k];
        const std::int32_t j = fine.row[k];
        // Towards the nearer coarse neighbours: an odd cell lies in the
        // upper half of its block.
        const std::int32_t di = (i % 2 == 1) ? 1 : -1;
        const std::int32_t dj = (j % 2 == 1) ? 1 : -1;
        const bool sideways = c.fineUnknown(i + di, j);
        const bool vertical = c.fineUnknown(i, j + dj);
        const bool diagonal = sideways && vertical && c.fineUnknown(i + di, j + dj);
        const double total = 9.0 + (sideways ? 3.0 : 0.0) + (vertical ? 3.0 : 0.0) + (diagonal ? 1.0 : 0.0);
        add(c.coarseOf(i, j), 9.0 / total);
        if (sideways) {
            add(c.coarseOf(i + di, j), 3.0 / total);
        }
        if (vertical) {
            add(c.coarseOf(i, j + dj), 3.0 / total);
        }
        if (diagonal) {
            add(c.coarseOf(i + di, j + dj), 1.0 / total);
        }
        p.outer.push_back(static_cast<int>(p.inner.size()));
    }
    return p;
}

} // namespace

void GridMultigrid::setLayout(const std::vector<std::int32_t>& column, const std::vector<std::int32_t>& row)
{
    levels.clear();
    isBuilt = false;
    patternsMade = false;
    five.forgetShape();
    colour.resize(column.size());
    for (std::size_t k = 0; k < column.size(); ++k) {
        colour[k] = static_cast<std::uint8_t>((column[k] + row[k]) & 1);
    }
    Cells cells{column, row};
    while (true) {
        const auto n = static_cast<Eigen::Index>(cells.column.size());
        Level& level = levels.emplace_back();
        level.size = n;
        if (levels.size() > 1) {
            level.column = cells.column;
        }
        if (n <= settings.coarsestSize || levels.size() >= static_cast<std::size_t>(settings.maximumLevels)) {
            break;
        }
        Coarsening coarsening = coarsen(cells);
        const auto coarseCount = static_cast<Eigen::Index>(coarsening.coarse.column.size());
        if (static_cast<double>(coarseCount) > settings.leastReduction * static_cast<double>(n)) {
            break;
        }
        level.interpolation = interpolation(cells, coarsening);
        level.restriction = transposed(level.interpolation, n, coarseCount);
        cells = std::move(coarsening.coarse);
    }
    for (Level& level : levels) {
        // The finest level works on the caller's vectors.
        const Eigen::Index own = &level == &levels.front() ? 0 : level.size;
        level.x.setZero(own);
        level.b.setZero(own);
        level.residual.setZero(level.size);
        level.inverseDiagonal.clear();
    }
    const auto second = levels.size() > 1 ? static_cast<std::size_t>(levels[1].size) : 0;
    accumulator.assign(second, 0.0);
    mark.assign(second, -1);
}

// The pattern of P^T A P of level `index`, the next level's operator: at the
// first build, with the split of its rows.
void GridMultigrid::makeCoarsePattern(std::size_t index, const RowsView& a)
{
    const Rows& p = levels[index].interpolation;
    const Rows& r = levels[index].restriction;
    Level& coarse = levels[index + 1];
    Rows& c = coarse.own;
    const auto n = static_cast<std::size_t>(coarse.size);
    c.outer.assign(1, 0);
    c.inner.clear();
    std::fill(mark.begin(), mark.begin() + static_cast<std::ptrdiff_t>(n), -1);
    for (std::size_t I = 0; I < n; ++I) {
        const std::size_t rowStart = c.inner.size();
        for (int q = r.outer[I]; q < r.outer[I + 1]; ++q) {
            const int i = r.inner[static_cast<std::size_t>(q)];
            for (int k = a.outer[i]; k < a.outer[i + 1]; ++k) {
                const int j = a.inner[k];
                for (int m = p.outer[static_cast<std::size_t>(j)]; m < p.outer[static_cast<std::size_t>(j) + 1]; ++m) {
                    const int J = p.inner[static_cast<std::size_t>(m)];
                    if (mark[static_cast<std::size_t>(J)] != static_cast<int>(I)) {
                        mark[static_cast<std::size_t>(J)] = static_cast<int>(I);
                        c.inner.push_back(J);
                    }
                }
            }
        }
        std::sort(c.inner.begin() + static_cast<std::ptrdiff_t>(rowStart), c.inner.end());
        c.outer.push_back(static_cast<int>(c.inner.size()));
    }
    c.values.assign(c.inner.size(), 0.0f);
    coarse.a = viewOf(c);
    findBand(coarse);
}

// The values of P^T A P of level `index`, in place: each coarse row summed in
// double in a dense row, then rounded to single precision.
void GridMultigrid::fillCoarseValues(std::size_t index, const RowsView& a)
{
    const Rows& p = levels[index].interpolation;
    const Rows& r = levels[index].restriction;
    Rows& c = levels[index + 1].own;
    const auto n = static_cast<std::size_t>(levels[index + 1].size);
    for (std::size_t I = 0; I < n; ++I) {
        for (int q = r.outer[I]; q < r.outer[I + 1]; ++q) {
            const int i = r.inner[static_cast<std::size_t>(q)];
            const double wi = r.values[static_cast<std::size_t>(q)];
            for (int k = a.outer[i]; k < a.outer[i + 1]; ++k) {
                const int j = a.inner[k];
                const double wa = wi * (a.weight != nullptr ? entryAt<true>(a, k) : entryAt<false>(a, k));
                for (int m = p.outer[static_cast<std::size_t>(j)]; m < p.outer[static_cast<std::size_t>(j) + 1]; ++m) {
                    accumulator[static_cast<std::size_t>(p.inner[static_cast<std::size_t>(m)])] +=
                        wa * p.values[static_cast<std::size_t>(m)];
                }
            }
        }
        for (int k = c.outer[I]; k < c.outer[I + 1]; ++k) {
            double& sum = accumulator[static_cast<std::size_t>(c.inner[static_cast<std::size_t>(k)])];
            c.values[static_cast<std::size_t>(k)] = static_cast<float>(sum);
            sum = 0.0;
        }
    }
}

// Splits a large coarse level in two halves of columns with a band between
// them as wide as its operator reaches, so that no row of one half reads a
// row of the other: their sweeps can run side by side. The split depends on
// the level alone, not on the threads, so every count gives the same result.
void GridMultigrid::findBand(Level& level) const
{
    level.bandFrom = 0;
    level.bandTo = 0;
    const auto n = static_cast<std::size_t>(level.size);
    if (level.size < settings.threadedFrom || level.column.size() != n) {
        return;
    }
    std::int32_t reach = 0;
    for (std::size_t i = 0; i < n; ++i) {
        for (int k = level.a.outer[i]; k < level.a.outer[i + 1]; ++k) {
            reach = std::max(reach, std::abs(level.column[i] - level.column[static_cast<std::size_t>(level.a.inner[k])]));
        }
    }
    const std::int32_t middle = (level.column.back() + 1) / 2;
    const auto firstAt = [&level](std::int32_t column) {
        return static_cast<Eigen::Index>(
            std::lower_bound(level.column.begin(), level.column.end(), column) - level.column.begin());
    };
    const Eigen::Index from = firstAt(middle - reach);
    const Eigen::Index to = firstAt(middle + reach);
    if (from > 0 && to < level.size && from < to) {
        level.bandFrom = from;
        level.bandTo = to;
    }
}


std::optional<FinestOperator> GridMultigrid::finest(const Eigen::SparseMatrix<float>& matrix,
                                                    const Eigen::VectorXd& rowScale)
{
    if (levels.empty() || matrix.rows() != levels.front().size || matrix.cols() != matrix.rows() ||
        !matrix.isCompressed() || rowScale.size() != matrix.rows()) {
        isBuilt = false;
        return std::nullopt;
    }
    const int count = threadsFor(matrix.rows());
    five.fill(matrix, rowScale, colour, count);
    if (!five.usable() && levels.front().inverseDiagonal.empty()) {
        isBuilt = false;  // the compressed rows need the build's diagonal
    }
    return FinestOperator(matrix, rowScale, five, count);
}

bool GridMultigrid::build(const FinestOperator& finest)
{
    isBuilt = false;
    if (levels.empty() || finest.size() != levels.front().size) {
        return false;
    }
    for (std::size_t l = 0; l < levels.size(); ++l) {
        Level& level = levels[l];
        if (l > 0) {
            const RowsView fine = rowsOf(l - 1, finest);
            if (!patternsMade) {
                makeCoarsePattern(l - 1, fine);
            }
            fillCoarseValues(l - 1, fine);
        }
        if (l == 0 && finest.fivePoint() && levels.size() > 1) {
            // The rows of five carry their own, of each frame's values.
            std::vector<double>().swap(level.inverseDiagonal);
            continue;
        }
        const RowsView a = rowsOf(l, finest);
        level.inverseDiagonal.resize(static_cast<std::size_t>(level.size));
        for (Eigen::Index i = 0; i < level.size; ++i) {
            double diagonal = 0.0;
            for (int k = a.outer[i]; k < a.outer[i + 1]; ++k) {
                if (a.inner[k] == i) {
                    diagonal = a.weight != nullptr ? entryAt<true>(a, k) : entryAt<false>(a, k);
                }
            }
            // Gauss-Seidel needs a positive diagonal; the step's matrices and
            // their Galerkin products have one wherever the step is posed.
            if (!(diagonal > 0.0) || !std::isfinite(diagonal)) {
                return false;
            }
            level.inverseDiagonal[static_cast<std::size_t>(i)] = 1.0 / diagonal;
        }
    }
    patternsMade = true;
    const std::size_t lastIndex = levels.size() - 1;
    const Eigen::Index n = levels.back().size;
    const RowsView last = rowsOf(lastIndex, finest);
    const Eigen::Map<const Eigen::SparseMatrix<float, Eigen::RowMajor>> lastRows(n, n, last.outer[n], last.outer,
                                                                                  last.inner, last.values);
    Eigen::SparseMatrix<double> lastColumns = lastRows.cast<double>();
    if (last.weight != nullptr) {
        // A grid small enough to be its own coarsest level: the scale too.
        lastColumns = lastColumns * Eigen::Map<const Eigen::VectorXd>(last.weight, n).asDiagonal();
    }
    coarsest.analyzePattern(lastColumns);
    coarsest.factorize(lastColumns);
    isBuilt = coarsest.info() == Eigen::Success;
    return isBuilt;
}

// The first sweep starts from x = 0 and gives the residual it leaves with
// the same read of the matrix; where there are more, the residual is
// computed after the last.
void GridMultigrid::smoothFromZero(std::size_t index, const FinestOperator& finest, const Eigen::VectorXd& b,
                                   Eigen::VectorXd& x, Eigen::VectorXd& residual) const
{
    const Level& level = levels[index];
    const int more = settings.sweeps - 1;
    if (index == 0 && finest.fivePoint()) {
        finest.sweepFromZero(b, x, residual);
        for (int sweep = 0; sweep < more; ++sweep) {
            finest.sweepForward(b, x);
        }
        if (more > 0) {
            finest.residual(b, x, residual);
        }
        return;
    }
    const RowsView a = rowsOf(index, finest);
    if (index > 0 && level.bandTo > 0) {
        const Split halves{level.bandFrom, level.bandTo, level.size};
        sweepSplitFromZero(a, level.inverseDiagonal, halves, b, x, residual, threads);
        for (int sweep = 0; sweep < more; ++sweep) {
            smoothSplitForward(a, level.inverseDiagonal, halves, b, x, threads);
        }
    } else {
        sweepFromZero(a, level.inverseDiagonal, b, x, residual);
        for (int sweep = 0; sweep < more; ++sweep) {
            smooth<true>(a, level.inverseDiagonal, b, x);
        }
    }
    if (more > 0) {
        multiply<false>(a, level.size, x, residual, threadsFor(level.size));
        residual = b - residual;
    }
}

// The sweeps back, each the forward one's order reversed: the cycle stays
// symmetric.
void GridMultigrid::smoothBack(std::size_t index, const FinestOperator& finest, const Eigen::VectorXd& b,
                               Eigen::VectorXd& x) const
{
    const Level& level = levels[index];
    const RowsView a = rowsOf(index, finest);
    for (int sweep = 0; sweep < settings.sweeps; ++sweep) {
        if (index == 0 && finest.fivePoint()) {
            finest.sweepBack(b, x);
        } else if (index > 0 && level.bandTo > 0) {
            smoothSplitBackward(a, level.inverseDiagonal, Split{level.bandFrom, level.bandTo, level.size}, b, x,
                                threads);
        } else {
            smooth<false>(a, level.inverseDiagonal, b, x);
        }
    }
}

void GridMultigrid::cycle(std::size_t index, const FinestOperator& finest, const Eigen::VectorXd& b,
                          Eigen::VectorXd& x) const
{
    const Level& level = levels[index];
    if (index + 1 == levels.size()) {
        x = coarsest.solve(b);
        return;
    }
    smoothFromZero(index, finest, b, x, level.residual);
    const Level& coarse = levels[index + 1];
    const int transferThreads = threadsFor(level.size);
    multiply<false>(viewOf(level.restriction), coarse.size, level.residual, coarse.b, transferThreads);
    cycle(index + 1, finest, coarse.b, coarse.x);
    multiply<true>(viewOf(level.interpolation), level.size, coarse.x, x, transferThreads);
    smoothBack(index, finest, b, x);
}

void GridMultigrid::apply(const FinestOperator& finest, const Eigen::VectorXd& r, Eigen::VectorXd& z) const
{
    z.resize(levels.front().size);
    cycle(0, finest, r, z);
}
