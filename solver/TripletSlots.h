#pragma once

#include <cstdint>
#include <vector>

#include <Eigen/Sparse>

// Where each entry of a triplet list lands in the compressed matrix that
// setFromTriplets builds from it. A later list with the same (row, column)
// sequence can then be written straight into that matrix's values, which
// costs one pass instead of setFromTriplets' sort into a temporary and copy
// back, and gives the same bits: an entry named once takes its value, and an
// entry named again is summed in list order starting from its first value,
// as setFromTriplets sums duplicates.
class TripletSlots {
public:
    using Matrix = Eigen::SparseMatrix<float>;
    using Triplet = Eigen::Triplet<float>;

    // Builds `matrix` from `triplets` with setFromTriplets and records where
    // each triplet went.
    void build(const std::vector<Triplet>& triplets, Matrix& matrix);

    // Whether `triplets` names the entries of the list given to build(), in
    // the same order, so that refill() may take it.
    bool samePattern(const std::vector<Triplet>& triplets) const;

    // Writes the values of `triplets` into `matrix`, which build() made from
    // a list of the same pattern and which has not been restructured since.
    void refill(const std::vector<Triplet>& triplets, Matrix& matrix) const;

    // Writes the value of the list's entry t into `values`, the value array
    // of the matrix build() made: for assembly that produces a list of the
    // same pattern entry by entry, in order, without keeping it.
    void write(std::size_t t, float value, float* values) const
    {
        const std::int64_t s = slot[t];
        float& entry = values[s >> 1];
        entry = (s & 1) != 0 ? entry + value : value;
    }

    std::size_t size() const { return slot.size(); }

private:
    // For triplet t: the index of its entry in the matrix's value array,
    // times two, plus one if an earlier triplet named the same entry.
    std::vector<std::int64_t> slot;
    // The pattern's (row, column) sequence, to check a list against.
    std::vector<std::int32_t> rows;
    std::vector<std::int32_t> columns;
};
