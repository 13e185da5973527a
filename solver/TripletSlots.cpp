/*
 * Records during one full assembly where each triplet ended up, then lets later lists overwrite
 * the matrix's values without rebuilding its structure. build() must come first; samePattern()
 * compares a new list with the recorded sequence, and refill() relies on that match.
 */
#include "TripletSlots.h"

#include <algorithm>
#include <cassert>

void TripletSlots::build(const std::vector<Triplet>& triplets, Matrix& matrix)
{
    matrix.setFromTriplets(triplets.begin(), triplets.end());
    slot.resize(triplets.size());
    rows.resize(triplets.size());
    columns.resize(triplets.size());
    std::vector<bool> named(static_cast<std::size_t>(matrix.nonZeros()), false);
    const std::int32_t* columnStart = matrix.outerIndexPtr();
    const std::int32_t* rowIndex = matrix.innerIndexPtr();
    for (std::size_t t = 0; t < triplets.size(); ++t) {
        const std::int32_t row = triplets[t].row();
        const std::int32_t column = triplets[t].col();
        // Rows within a column are sorted.
        const std::int32_t* found =
            std::lower_bound(rowIndex + columnStart[column], rowIndex + columnStart[column + 1], row);
        const auto entry = static_cast<std::size_t>(found - rowIndex);
        // The low bit marks a repeat: the first triplet naming entry 5 stores 10 and a second one
        // 11, so write() overwrites, then adds.
        slot[t] = 2 * static_cast<std::int64_t>(entry) + (named[entry] ? 1 : 0);
        named[entry] = true;
        rows[t] = row;
        columns[t] = column;
    }
}

bool TripletSlots::samePattern(const std::vector<Triplet>& triplets) const
{
    if (triplets.size() != slot.size()) {
        return false;
    }
    for (std::size_t t = 0; t < triplets.size(); ++t) {
        if (triplets[t].row() != rows[t] || triplets[t].col() != columns[t]) {
            return false;
        }
    }
    return true;
}

void TripletSlots::refill(const std::vector<Triplet>& triplets, Matrix& matrix) const
{
    assert(triplets.size() == slot.size() && matrix.isCompressed());
    float* values = matrix.valuePtr();
    // List order matters: an entry's first triplet replaces the old value, so nothing needs
    // zeroing beforehand.
    for (std::size_t t = 0; t < triplets.size(); ++t) {
        write(t, triplets[t].value(), values);
    }
}
