/*
 * Holds a sparse matrix in row order and multiplies it with vectors on one or several threads.
 * assign() sorts the entries by row when the pattern is new, then refreshValues() pulls the values
 * through the stored permutation, so assign() must come before any refresh. Both multiply
 * functions go through product(), which picks the thread count, picks the offset width and times
 * the run, while sumRows() does the arithmetic. The forced count and the two product counters are
 * shared by the whole process; the measurements that otherwise choose the count belong to each
 * matrix.
 */
#include "RowParallelMatrix.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <cstdlib>
#include <limits>

#include <omp.h>

namespace {

std::atomic<int> fixedThreads{0};
std::atomic<long long> productsOnOne{0};
std::atomic<long long> productsOnMany{0};

// Read once: the environment does not change under a running program.
bool threadCountFromEnvironment()
{
    // An empty value counts as unset, so the products' times still choose the count then.
    static const bool given = [] {
        const char* value = std::getenv("OMP_NUM_THREADS");
        return value != nullptr && value[0] != '\0';
    }();
    return given;
}

// Neither the caller nor the user fixed the count: the products' times choose.
bool countMeasured()
{
    return fixedThreads.load(std::memory_order_relaxed) == 0 && !threadCountFromEnvironment();
}

} // namespace

int RowParallelMatrix::fixThreadCount(int threads)
{
    // A negative count becomes 0, which means none fixed. The exchange hands back the old count in
    // the same step, so a caller can restore it later.
    return fixedThreads.exchange(std::max(threads, 0), std::memory_order_relaxed);
}

RowParallelMatrix::ThreadUse RowParallelMatrix::threadUse()
{
    // The two loads are separate, so while products run the pair need not belong to one instant.
    return ThreadUse{productsOnOne.load(std::memory_order_relaxed), productsOnMany.load(std::memory_order_relaxed)};
}

// A fixed count wins over the environment, and the environment over the measurements.
int RowParallelMatrix::productThreads() const
{
    const int fixed = fixedThreads.load(std::memory_order_relaxed);
    if (fixed > 0) {
        return fixed;
    }
    const int most = omp_get_max_threads();
    if (threadCountFromEnvironment()) {
        return most;
    }
    // Times taken under another OpenMP maximum don't carry over, so the policy starts again when
    // the maximum changes.
    if (most != threadPolicy.most()) {
        threadPolicy.restart(most);
    }
    return threadPolicy.threads();
}

bool RowParallelMatrix::samePattern(const ColumnMajorMatrix& matrix) const
{
    // The sizes go first: they ensure that the comparisons below stay within the matrix's index
    // arrays.
    if (matrix.rows() != rowCount || matrix.cols() != columnCount ||
        static_cast<std::size_t>(matrix.nonZeros()) != sourceRow.size()) {
        return false;
    }
    return std::equal(sourceColumnStart.begin(), sourceColumnStart.end(), matrix.outerIndexPtr()) &&
           std::equal(sourceRow.begin(), sourceRow.end(), matrix.innerIndexPtr());
}

// Leaves `value` sized but unfilled; refreshValues() must follow.
void RowParallelMatrix::copyPattern(const ColumnMajorMatrix& matrix)
{
    rowCount = matrix.rows();
    columnCount = matrix.cols();
    const auto entries = static_cast<std::size_t>(matrix.nonZeros());
    const std::int32_t* columnStart = matrix.outerIndexPtr();
    const std::int32_t* rows = matrix.innerIndexPtr();
    sourceColumnStart.assign(columnStart, columnStart + columnCount + 1);
    sourceRow.assign(rows, rows + entries);

    // Counting sort of the entries by row. Walking the columns in ascending
    // order leaves each row's entries by ascending column.
    rowStart.assign(static_cast<std::size_t>(rowCount) + 1, 0);
    // Counts go one place up so that the running sum turns them into starts. Entries in rows 0, 2,
    // 0 of a three-row matrix give 0, 2, 0, 1 and then 0, 2, 2, 3: row 0 has slots 0 and 1, row 1
    // none, row 2 slot 2.
    for (std::size_t k = 0; k < entries; ++k) {
        ++rowStart[static_cast<std::size_t>(rows[k]) + 1];
    }
    for (Eigen::Index i = 0; i < rowCount; ++i) {
        rowStart[i + 1] += rowStart[i];
    }
    // The next free slot of each row, advanced as entries are placed; a copy, because rowStart
    // must keep the starts.
    std::vector<std::int32_t> next(rowStart.begin(), rowStart.end() - 1);
    wideOffset.resize(entries);
    sourceEntry.resize(entries);
    value.resize(entries);
    bool narrow = true;
    for (Eigen::Index j = 0; j < columnCount; ++j) {
        for (std::int32_t k = columnStart[j]; k < columnStart[j + 1]; ++k) {
            const std::int32_t slot = next[rows[k]]++;
            const std::int64_t offset = static_cast<std::int64_t>(j) - rows[k];
            wideOffset[slot] = static_cast<std::int32_t>(offset);
            sourceEntry[slot] = k;
            // One offset out of range makes the whole matrix wide: row 10 with column 40000 gives
            // 39990, above 32767.
            narrow = narrow && offset >= std::numeric_limits<std::int16_t>::min() &&
                     offset <= std::numeric_limits<std::int16_t>::max();
        }
    }
    if (narrow) {
        narrowOffset.assign(wideOffset.begin(), wideOffset.end());
        wideOffset.clear();
        wideOffset.shrink_to_fit();
    } else {
        narrowOffset.clear();
        narrowOffset.shrink_to_fit();
    }
    // Products of another size: the times measured so far no longer compare.
    threadPolicy.forgetMeasurements();
}

void RowParallelMatrix::assign(const ColumnMajorMatrix& matrix)
{
    assert(matrix.isCompressed());
    if (!samePattern(matrix)) {
        copyPattern(matrix);
    }
    // Set even when the pattern matched, since the matrix may be another object with the same
    // pattern.
    source = &matrix;
    refreshValues();
}

void RowParallelMatrix::refreshValues()
{
    assert(source != nullptr && static_cast<std::size_t>(source->nonZeros()) == value.size());
    const float* from = source->valuePtr();
    const std::int32_t* entry = sourceEntry.data();
    float* to = value.data();
    const auto entries = static_cast<std::int64_t>(value.size());
    const int threads = productThreads();
#pragma omp parallel for schedule(static) num_threads(threads) if (threads > 1)
    // sourceEntry is a permutation, so each k writes its own slot and the threads need no locking.
    for (std::int64_t k = 0; k < entries; ++k) {
        to[k] = from[entry[k]];
    }
}

void RowParallelMatrix::multiplyAdd(float alpha, const float* x, float* y) const
{
    product<false>(alpha, x, y);
}

void RowParallelMatrix::multiply(const float* x, float* y) const
{
    product<true>(1.0f, x, y);
}

template <bool fromZero>
void RowParallelMatrix::product(float alpha, const float* x, float* y) const
{
    const int threads = productThreads();
    const bool measured = countMeasured();
    const auto begin = std::chrono::steady_clock::now();
    // copyPattern() leaves just one offset array filled. With no entries both are empty, and the
    // narrow branch reads no offset.
    if (narrowOffset.size() == value.size()) {
        sumRows<fromZero>(alpha, x, y, narrowOffset.data(), threads);
    } else {
        sumRows<fromZero>(alpha, x, y, wideOffset.data(), threads);
    }
    (threads > 1 ? productsOnMany : productsOnOne).fetch_add(1, std::memory_order_relaxed);
    // Runs under a fixed count are left out, so they don't sway the policy's later choice.
    if (measured) {
        threadPolicy.record(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
}

template <bool fromZero, typename Offset>
void RowParallelMatrix::sumRows(float alpha, const float* x, float* y, const Offset* offsets, int threads) const
{
    const std::int32_t* start = rowStart.data();
    const float* values = value.data();
    const auto rows = static_cast<std::int64_t>(rowCount);
    // On one thread no team is woken: the product runs on the caller alone.
#pragma omp parallel for schedule(static) num_threads(threads) if (threads > 1)
    for (std::int64_t i = 0; i < rows; ++i) {
        // The choice is made at compile time, so multiply() may be given a y with undefined
        // contents.
        float sum = fromZero ? 0.0f : y[i];
        std::int32_t k = start[i];
        const std::int32_t end = start[i + 1];
        // Only the entry count is tested, so any row of five takes this path, whatever its
        // columns.
        if (end - k == 5) {
            // A free cell with four free neighbours, most rows: unrolled, the
            // same terms in the same order.
            sum += values[k] * (alpha * x[i + offsets[k]]);
            sum += values[k + 1] * (alpha * x[i + offsets[k + 1]]);
            sum += values[k + 2] * (alpha * x[i + offsets[k + 2]]);
            sum += values[k + 3] * (alpha * x[i + offsets[k + 3]]);
            sum += values[k + 4] * (alpha * x[i + offsets[k + 4]]);
        } else {
            // An empty row skips the loop and stores its starting value: zero, or y[i] unchanged.
            for (; k < end; ++k) {
                sum += values[k] * (alpha * x[i + offsets[k]]);
            }
        }
        y[i] = sum;
    }
}
