#include "GridMultigrid.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "ThreadShares.h"

namespace {

// Below this many unknowns a level is solved directly; a layout that merges
// too few cells per level (isolated cells far apart) stops coarsening too.
constexpr Eigen::Index coarsestSize = 400;
constexpr std::size_t maximumLevels = 24;
constexpr double leastReduction = 0.9;
constexpr std::int32_t occupied = -2;

using Rows = GridMultigrid::Rows;
using RowsView = GridMultigrid::RowsView;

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

// y = M x, or y += M x, row by row on this thread: a row-major product in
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

// The sweep back: the band, then both halves, each in reverse.
void smoothSplitBackward(const RowsView& a, const std::vector<double>& inverseDiagonal, const Split& split,
                         const Eigen::VectorXd& b, Eigen::VectorXd& x, int threads)
{
    double* values = x.data();
    const double* rhs = b.data();
    const double* inverse = inverseDiagonal.data();
    const auto relax = [&a, values, rhs, inverse](Eigen::Index i) {
        double sum = rhs[i];
        for (int k = a.outer[i]; k < a.outer[i + 1]; ++k) {
            sum -= static_cast<double>(a.values[k]) * values[a.inner[k]];
        }
        values[i] += sum * inverse[i];
    };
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

} // namespace

void GridMultigrid::setLayout(const std::vector<std::int32_t>& column, const std::vector<std::int32_t>& row)
{
    levels.clear();
    isBuilt = false;
    patternsMade = false;
    fiveShapeKnown = false;
    std::vector<std::int32_t> columns = column;
    std::vector<std::int32_t> rows = row;
    colour.resize(column.size());
    for (std::size_t k = 0; k < column.size(); ++k) {
        colour[k] = static_cast<std::uint8_t>((column[k] + row[k]) & 1);
    }
    std::vector<std::int32_t> fineAt;
    std::vector<std::int32_t> coarseAt;
    while (true) {
        levels.emplace_back();
        const auto n = static_cast<Eigen::Index>(columns.size());
        levels.back().size = n;
        if (levels.size() > 1) {
            levels.back().column = columns;
        }
        if (n <= coarsestSize || levels.size() >= maximumLevels) {
            break;
        }
        const std::int32_t width = *std::max_element(columns.begin(), columns.end()) + 1;
        const std::int32_t height = *std::max_element(rows.begin(), rows.end()) + 1;
        const std::int32_t coarseHeight = (height + 1) / 2;
        const std::int32_t coarseWidth = (width + 1) / 2;
        fineAt.assign(static_cast<std::size_t>(width) * height, -1);
        coarseAt.assign(static_cast<std::size_t>(coarseWidth) * coarseHeight, -1);
        for (Eigen::Index k = 0; k < n; ++k) {
            fineAt[static_cast<std::size_t>(columns[k]) * height + rows[k]] = static_cast<std::int32_t>(k);
            coarseAt[static_cast<std::size_t>(columns[k] / 2) * coarseHeight + rows[k] / 2] = occupied;
        }
        // Coarse cells numbered column by column, as the fine ones are.
        std::vector<std::int32_t> coarseColumns;
        std::vector<std::int32_t> coarseRows;
        for (std::int32_t I = 0; I < coarseWidth; ++I) {
            for (std::int32_t J = 0; J < coarseHeight; ++J) {
                std::int32_t& id = coarseAt[static_cast<std::size_t>(I) * coarseHeight + J];
                if (id == occupied) {
                    id = static_cast<std::int32_t>(coarseColumns.size());
                    coarseColumns.push_back(I);
                    coarseRows.push_back(J);
                }
            }
        }
        const auto coarseCount = static_cast<Eigen::Index>(coarseColumns.size());
        if (static_cast<double>(coarseCount) > leastReduction * static_cast<double>(n)) {
            break;
        }

        const auto fineUnknown = [&](std::int32_t i, std::int32_t j) {
            return i >= 0 && i < width && j >= 0 && j < height &&
                   fineAt[static_cast<std::size_t>(i) * height + j] != -1;
        };
        const auto coarseOf = [&](std::int32_t i, std::int32_t j) {
            return coarseAt[static_cast<std::size_t>(i / 2) * coarseHeight + j / 2];
        };
        Rows& p = levels.back().interpolation;
        p.outer.assign(1, 0);
        p.inner.reserve(static_cast<std::size_t>(4 * n));
        p.values.reserve(static_cast<std::size_t>(4 * n));
        const auto add = [&](int coarse, double weight) {
            p.inner.push_back(coarse);
            p.values.push_back(static_cast<float>(weight));
        };
        for (Eigen::Index k = 0; k < n; ++k) {
            const std::int32_t i = columns[k];
            const std::int32_t j = rows[k];
            // Towards the nearer coarse neighbours: an odd cell lies in the
            // upper half of its block.
            const std::int32_t di = (i % 2 == 1) ? 1 : -1;
            const std::int32_t dj = (j % 2 == 1) ? 1 : -1;
            const bool sideways = fineUnknown(i + di, j);
            const bool vertical = fineUnknown(i, j + dj);
            const bool diagonal = sideways && vertical && fineUnknown(i + di, j + dj);
            const double total = 9.0 + (sideways ? 3.0 : 0.0) + (vertical ? 3.0 : 0.0) + (diagonal ? 1.0 : 0.0);
            add(coarseOf(i, j), 9.0 / total);
            if (sideways) {
                add(coarseOf(i + di, j), 3.0 / total);
            }
            if (vertical) {
                add(coarseOf(i, j + dj), 3.0 / total);
            }
            if (diagonal) {
                add(coarseOf(i + di, j + dj), 1.0 / total);
            }
            p.outer.push_back(static_cast<int>(p.inner.size()));
        }
        levels.back().restriction = transposed(p, n, coarseCount);
        columns.swap(coarseColumns);
        rows.swap(coarseRows);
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

// P^T A P of level `index` into the next level's operator: its pattern at the
// first build, its values in place at every build.
bool GridMultigrid::makeCoarseOperator(std::size_t index)
{
    const Level& fine = levels[index];
    Level& coarse = levels[index + 1];
    const Rows& p = fine.interpolation;
    const Rows& r = fine.restriction;
    Rows& c = coarse.own;
    const auto n = static_cast<std::size_t>(coarse.size);
    if (!patternsMade) {
        c.outer.assign(1, 0);
        c.inner.clear();
        std::fill(mark.begin(), mark.begin() + static_cast<std::ptrdiff_t>(n), -1);
        for (std::size_t I = 0; I < n; ++I) {
            const std::size_t rowStart = c.inner.size();
            for (int q = r.outer[I]; q < r.outer[I + 1]; ++q) {
                const int i = r.inner[static_cast<std::size_t>(q)];
                for (int k = fine.a.outer[i]; k < fine.a.outer[i + 1]; ++k) {
                    const int j = fine.a.inner[k];
                    for (int m = p.outer[static_cast<std::size_t>(j)]; m < p.outer[static_cast<std::size_t>(j) + 1];
                         ++m) {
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
    for (std::size_t I = 0; I < n; ++I) {
        for (int q = r.outer[I]; q < r.outer[I + 1]; ++q) {
            const int i = r.inner[static_cast<std::size_t>(q)];
            const double wi = r.values[static_cast<std::size_t>(q)];
            for (int k = fine.a.outer[i]; k < fine.a.outer[i + 1]; ++k) {
                const int j = fine.a.inner[k];
                const double wa = wi * (fine.a.weight != nullptr ? entryAt<true>(fine.a, k) : entryAt<false>(fine.a, k));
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
    return true;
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
    if (level.size < threadedLeast || level.column.size() != n) {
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

bool GridMultigrid::setFinest(const Eigen::SparseMatrix<float>& matrix, const Eigen::VectorXd& rowScale)
{
    if (levels.empty() || matrix.rows() != levels.front().size || matrix.cols() != matrix.rows() ||
        !matrix.isCompressed() || rowScale.size() != matrix.rows()) {
        isBuilt = false;
        return false;
    }
    // Column-major storage read as rows: the transpose's, so the row scale
    // weighs each entry by its column.
    levels.front().a = RowsView{matrix.outerIndexPtr(), matrix.innerIndexPtr(), matrix.valuePtr(), rowScale.data()};
    makeFiveEntries();
    if (!finestFive && levels.front().inverseDiagonal.empty()) {
        isBuilt = false;  // the compressed rows need the build's diagonal
    }
    return true;
}

// The finest operator as rows of five, this frame's values: the rows of the
// step's matrix (its own floats, so exact), each scaled by its row's weight
// as it is read. The caller keeps the compressed rows in use where a row does
// not fit (see makeFiveShape()) or a scaled diagonal is not positive.
void GridMultigrid::makeFiveEntries()
{
    const RowsView& a = levels.front().a;
    const auto n = static_cast<std::size_t>(levels.front().size);
    const auto entries = static_cast<std::size_t>(n == 0 ? 0 : a.outer[n]);
    if (!fiveShapeKnown || fiveSlot.size() != entries) {
        makeFiveShape();
        fiveShapeKnown = true;
    }
    finestFive = false;
    if (!fiveFits) {
        return;
    }
    // Where in its row each slot's float lies.
    static constexpr std::size_t slotOffset[5] = {
        offsetof(FiveEntries, diagonal), offsetof(FiveEntries, lower), offsetof(FiveEntries, lower) + sizeof(float),
        offsetof(FiveEntries, upper), offsetof(FiveEntries, upper) + sizeof(float)};
    // Every entry has a slot of its own, so the columns can be shared out.
    auto* bytes = reinterpret_cast<unsigned char*>(five.data());
    const auto columns = static_cast<Eigen::Index>(n);
    const int count = threadsFor(columns);
    const std::uint8_t* slot = fiveSlot.data();
    shareRows(columns, count, [&a, bytes, slot](Eigen::Index begin, Eigen::Index end) {
        for (int k = a.outer[begin]; k < a.outer[end]; ++k) {
            const auto row = static_cast<std::size_t>(a.inner[k]);
            std::memcpy(bytes + row * sizeof(FiveEntries) + slotOffset[slot[k]], &a.values[k], sizeof(float));
        }
    });
    bool positive = true;
    for (Eigen::Index i = 0; i < columns && positive; ++i) {
        const double diagonal = a.weight[i] * static_cast<double>(five[static_cast<std::size_t>(i)].diagonal);
        positive = diagonal > 0.0 && std::isfinite(diagonal);
    }
    finestFive = positive;
}

// Which slot of its row each entry of the matrix fills, the distances and
// the colours: once per pattern. A row fits where it has at most two entries
// on either side of the diagonal, each at most 65535 unknowns away, all of
// the other colour (a grid's neighbours).
void GridMultigrid::makeFiveShape()
{
    const RowsView& a = levels.front().a;
    const auto n = static_cast<std::size_t>(levels.front().size);
    fiveFits = false;
    five.resize(n);
    const FiveEntries empty{0.0f, 0, {0.0f, 0.0f}, {0.0f, 0.0f}, {1, 1}, {1, 1}};
    std::fill(five.begin(), five.end(), empty);
    fiveSlot.assign(n == 0 ? 0 : static_cast<std::size_t>(a.outer[n]), 0);
    if (colour.size() != n || n == 0) {
        return;
    }
    std::vector<std::uint8_t> sides(n, 0);  // low nibble: entries left of the diagonal so far; high: right
    five.front().below[0] = five.front().below[1] = 0;
    five.back().above[0] = five.back().above[1] = 0;
    // Column c of the column-major matrix gives row r its entry for c.
    for (std::size_t c = 0; c < n; ++c) {
        for (int k = a.outer[c]; k < a.outer[c + 1]; ++k) {
            const auto r = static_cast<std::size_t>(a.inner[k]);
            FiveEntries& e = five[r];
            std::uint8_t& slot = fiveSlot[static_cast<std::size_t>(k)];
            if (r == c) {
                slot = 0;
                continue;
            }
            if (colour[r] == colour[c]) {
                return;  // not a grid's neighbours: no red-black order
            }
            const int lower = sides[r] & 0x0f;
            const int upper = sides[r] >> 4;
            if (c < r && lower < 2 && r - c <= 65535) {
                slot = static_cast<std::uint8_t>(1 + lower);
                e.below[lower] = static_cast<std::uint16_t>(r - c);
                ++sides[r];
            } else if (c > r && upper < 2 && c - r <= 65535) {
                slot = static_cast<std::uint8_t>(3 + upper);
                e.above[upper] = static_cast<std::uint16_t>(c - r);
                sides[r] = static_cast<std::uint8_t>(sides[r] + 0x10);
            } else {
                return;
            }
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        five[i].colour = colour[i];
    }
    fiveFits = true;
}

double GridMultigrid::multiplyFinest(const Eigen::VectorXd& x, Eigen::VectorXd& y) const
{
    const auto n = static_cast<Eigen::Index>(five.size());
    y.resize(n);
    const double* weight = levels.front().a.weight;
    const double* in = x.data();
    double* out = y.data();
    // x . y in two fixed halves, added in order: the same on any count.
    const FiveEntries* rows = five.data();
    const auto sums = sumsInHalves<1>(n, threadsFor(n), [=](Eigen::Index begin, Eigen::Index end) {
        double dot = 0.0;
        for (Eigen::Index i = begin; i < end; ++i) {
            const FiveEntries& e = rows[i];
            const double sum = static_cast<double>(e.diagonal) * in[i] +
                               static_cast<double>(e.lower[0]) * in[i - e.below[0]] +
                               static_cast<double>(e.lower[1]) * in[i - e.below[1]] +
                               static_cast<double>(e.upper[0]) * in[i + e.above[0]] +
                               static_cast<double>(e.upper[1]) * in[i + e.above[1]];
            out[i] = weight[i] * sum;
            dot += in[i] * out[i];
        }
        return std::array<double, 1>{dot};
    });
    return sums[0];
}

namespace {

// What row i's neighbours give: the sum of its off-diagonal entries times x.
template <typename Row>
double neighbourSum(const Row& e, const double* x, Eigen::Index i)
{
    return static_cast<double>(e.lower[0]) * x[i - e.below[0]] + static_cast<double>(e.lower[1]) * x[i - e.below[1]] +
           static_cast<double>(e.upper[0]) * x[i + e.above[0]] + static_cast<double>(e.upper[1]) * x[i + e.above[1]];
}

} // namespace

// Gauss-Seidel on the rows of five in red-black order: the cells of even
// column + row first, then the odd ones. A cell's neighbours are all of the
// other colour, so the rows of one colour do not wait for each other (and
// may run on several threads, with the same result), where in the order of
// the unknowns each row waits for the one before it (that wait, not memory,
// bounded the sweep).
void GridMultigrid::relaxColour(std::uint8_t which, const Eigen::VectorXd& b, Eigen::VectorXd& x) const
{
    const auto n = static_cast<Eigen::Index>(five.size());
    const double* weight = levels.front().a.weight;
    const double* rhs = b.data();
    double* values = x.data();
    const FiveEntries* rows = five.data();
    shareRows(n, threads, [which, weight, rhs, values, rows](Eigen::Index begin, Eigen::Index end) {
        for (Eigen::Index i = begin; i < end; ++i) {
            const FiveEntries& e = rows[i];
            if (e.colour == which) {
                values[i] =
                    (rhs[i] - weight[i] * neighbourSum(e, values, i)) / (weight[i] * static_cast<double>(e.diagonal));
            }
        }
    });
}

// The sweep from zero: red rows see zeros around them; black rows see the
// red values; the residual it leaves is the black values' part of the red
// rows, and zero on the black ones.
void GridMultigrid::sweepFiveFromZero(const Eigen::VectorXd& b, Eigen::VectorXd& x, Eigen::VectorXd& residual) const
{
    const auto n = static_cast<Eigen::Index>(five.size());
    const double* weight = levels.front().a.weight;
    const double* rhs = b.data();
    double* values = x.data();
    double* r = residual.data();
    const FiveEntries* rows = five.data();
    shareRows(n, threads, [weight, rhs, values, rows](Eigen::Index begin, Eigen::Index end) {
        for (Eigen::Index i = begin; i < end; ++i) {
            const FiveEntries& e = rows[i];
            values[i] = e.colour == 0 ? rhs[i] / (weight[i] * static_cast<double>(e.diagonal)) : 0.0;
        }
    });
    relaxColour(1, b, x);
    shareRows(n, threads, [weight, values, r, rows](Eigen::Index begin, Eigen::Index end) {
        for (Eigen::Index i = begin; i < end; ++i) {
            const FiveEntries& e = rows[i];
            r[i] = e.colour == 0 ? -weight[i] * neighbourSum(e, values, i) : 0.0;
        }
    });
}

// The sweep back: black rows, then red, the forward sweep's order reversed,
// which keeps the cycle symmetric.
void GridMultigrid::smoothFiveBackward(const Eigen::VectorXd& b, Eigen::VectorXd& x) const
{
    relaxColour(1, b, x);
    relaxColour(0, b, x);
}

bool GridMultigrid::build()
{
    isBuilt = false;
    if (levels.empty() || levels.front().a.outer == nullptr) {
        return false;
    }
    for (std::size_t l = 0; l < levels.size(); ++l) {
        Level& level = levels[l];
        if (l > 0) {
            makeCoarseOperator(l - 1);
        }
        if (l == 0 && finestFive && levels.size() > 1) {
            // The rows of five carry their own, of each frame's values.
            std::vector<double>().swap(level.inverseDiagonal);
            continue;
        }
        level.inverseDiagonal.resize(static_cast<std::size_t>(level.size));
        for (Eigen::Index i = 0; i < level.size; ++i) {
            double diagonal = 0.0;
            for (int k = level.a.outer[i]; k < level.a.outer[i + 1]; ++k) {
                if (level.a.inner[k] == i) {
                    diagonal = level.a.weight != nullptr ? entryAt<true>(level.a, k) : entryAt<false>(level.a, k);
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
    const Level& last = levels.back();
    const Eigen::Map<const Eigen::SparseMatrix<float, Eigen::RowMajor>> lastRows(
        last.size, last.size, last.a.outer[last.size], last.a.outer, last.a.inner, last.a.values);
    Eigen::SparseMatrix<double> lastColumns = lastRows.cast<double>();
    if (last.a.weight != nullptr) {
        // A grid small enough to be its own coarsest level: the scale too.
        lastColumns = lastColumns * Eigen::Map<const Eigen::VectorXd>(last.a.weight, last.size).asDiagonal();
    }
    coarsest.analyzePattern(lastColumns);
    coarsest.factorize(lastColumns);
    isBuilt = coarsest.info() == Eigen::Success;
    return isBuilt;
}

void GridMultigrid::cycle(std::size_t index, const Eigen::VectorXd& b, Eigen::VectorXd& x)
{
    Level& level = levels[index];
    if (index + 1 == levels.size()) {
        x = coarsest.solve(b);
        return;
    }
    const bool useFive = index == 0 && finestFive;
    const bool split = index > 0 && level.bandTo > 0;
    const Split halves{level.bandFrom, level.bandTo, level.size};
    if (useFive) {
        sweepFiveFromZero(b, x, level.residual);
    } else if (split) {
        sweepSplitFromZero(level.a, level.inverseDiagonal, halves, b, x, level.residual, threads);
    } else if (level.a.weight != nullptr) {
        sweepFromZero<true>(level.a, level.inverseDiagonal, b, x, level.residual);
    } else {
        sweepFromZero<false>(level.a, level.inverseDiagonal, b, x, level.residual);
    }
    Level& coarse = levels[index + 1];
    const int transferThreads = threadsFor(level.size);
    multiply<false>(viewOf(level.restriction), coarse.size, level.residual, coarse.b, transferThreads);
    cycle(index + 1, coarse.b, coarse.x);
    multiply<true>(viewOf(level.interpolation), level.size, coarse.x, x, transferThreads);
    if (useFive) {
        smoothFiveBackward(b, x);
    } else if (split) {
        smoothSplitBackward(level.a, level.inverseDiagonal, halves, b, x, threads);
    } else {
        smooth<false>(level.a, level.inverseDiagonal, b, x);
    }
}

void GridMultigrid::apply(const Eigen::VectorXd& residual, Eigen::VectorXd& correction)
{
    correction.resize(levels.front().size);
    cycle(0, residual, correction);
}
