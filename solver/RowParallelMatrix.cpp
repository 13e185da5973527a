#include "RowParallelMatrix.h"

#include <algorithm>
#include <cassert>

bool RowParallelMatrix::samePattern(const ColumnMajorMatrix& matrix) const
{
    if (matrix.rows() != rowCount || matrix.cols() != columnCount ||
        static_cast<std::size_t>(matrix.nonZeros()) != sourceRow.size()) {
        return false;
    }
    return std::equal(sourceColumnStart.begin(), sourceColumnStart.end(), matrix.outerIndexPtr()) &&
           std::equal(sourceRow.begin(), sourceRow.end(), matrix.innerIndexPtr());
}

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
    for (std::size_t k = 0; k < entries; ++k) {
        ++rowStart[static_cast<std::size_t>(rows[k]) + 1];
    }
    for (Eigen::Index i = 0; i < rowCount; ++i) {
        rowStart[i + 1] += rowStart[i];
    }
    std::vector<std::int32_t> next(rowStart.begin(), rowStart.end() - 1);
    column.resize(entries);
    sourceEntry.resize(entries);
    value.resize(entries);
    for (Eigen::Index j = 0; j < columnCount; ++j) {
        for (std::int32_t k = columnStart[j]; k < columnStart[j + 1]; ++k) {
            const std::int32_t slot = next[rows[k]]++;
            column[slot] = static_cast<std::int32_t>(j);
            sourceEntry[slot] = k;
        }
    }
}

void RowParallelMatrix::assign(const ColumnMajorMatrix& matrix)
{
    assert(matrix.isCompressed());
    if (!samePattern(matrix)) {
        copyPattern(matrix);
    }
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
#pragma omp parallel for schedule(static)
    for (std::int64_t k = 0; k < entries; ++k) {
        to[k] = from[entry[k]];
    }
}

void RowParallelMatrix::multiplyAdd(float alpha, const float* x, float* y) const
{
    const std::int32_t* start = rowStart.data();
    const std::int32_t* columns = column.data();
    const float* values = value.data();
    const auto rows = static_cast<std::int64_t>(rowCount);
#pragma omp parallel for schedule(static)
    for (std::int64_t i = 0; i < rows; ++i) {
        float sum = y[i];
        for (std::int32_t k = start[i]; k < start[i + 1]; ++k) {
            sum += values[k] * (alpha * x[columns[k]]);
        }
        y[i] = sum;
    }
}
