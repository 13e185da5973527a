// Refilling a compressed matrix in place: the very matrix setFromTriplets
// builds from the same list.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "solver/ConductionSolver.h"
#include "solver/TripletSlots.h"
#include "GridChecks.h"

namespace {

using Matrix = TripletSlots::Matrix;
using Triplet = TripletSlots::Triplet;

::testing::AssertionResult identical(const Matrix& a, const Matrix& b)
{
    // Shapes and compression are settled first, because the raw comparisons below read as many
    // elements from b as a's sizes give.
    if (a.rows() != b.rows() || a.cols() != b.cols() || a.nonZeros() != b.nonZeros() || !a.isCompressed() ||
        !b.isCompressed()) {
        return ::testing::AssertionFailure() << "shapes differ";
    }
    // One start per column plus the closing end: a 2 x 2 matrix compares 3 outer indices.
    const auto columns = static_cast<std::size_t>(a.cols()) + 1;
    const auto entries = static_cast<std::size_t>(a.nonZeros());
    if (std::memcmp(a.outerIndexPtr(), b.outerIndexPtr(), columns * sizeof(int)) != 0 ||
        std::memcmp(a.innerIndexPtr(), b.innerIndexPtr(), entries * sizeof(int)) != 0) {
        return ::testing::AssertionFailure() << "patterns differ";
    }
    for (std::size_t k = 0; k < entries; ++k) {
        // Bits are compared, not values: a NaN then equals the same NaN, and -0 differs from 0,
        // where == would say the opposite in both cases.
        if (std::memcmp(a.valuePtr() + k, b.valuePtr() + k, sizeof(float)) != 0) {
            return ::testing::AssertionFailure()
                   << "entry " << k << ": " << a.valuePtr()[k] << " against " << b.valuePtr()[k];
        }
    }
    return ::testing::AssertionSuccess();
}

Matrix fromTriplets(const std::vector<Triplet>& triplets, Eigen::Index size)
{
    Matrix matrix(size, size);
    matrix.setFromTriplets(triplets.begin(), triplets.end());
    return matrix;
}

// Duplicates summed in list order from the first value: 1e8 + 1 rounds back
// to 1e8, so another order or a sum started from 0 gives another value; and
// a lone -0 stays -0, which 0 + -0 would not.
TEST(TripletSlots, RefillSumsDuplicatesAsSetFromTripletsDoes)
{
    // Seven triplets for four distinct places: (0, 0) comes three times, (1, 0) twice, (1, 1) and
    // (0, 1) once each.
    const std::vector<Triplet> pattern{{0, 0, 1.0f}, {1, 0, 1.0f}, {0, 0, 1.0f}, {1, 1, 1.0f},
                                       {0, 0, 1.0f}, {1, 0, 1.0f}, {0, 1, 1.0f}};
    // The same places in the same order as the pattern, with other values. At (0, 0) the sum runs
    // 1e8, 1e8, 0; cancelling the two large values first would leave 1.
    const std::vector<Triplet> values{{0, 0, 1e8f}, {1, 0, 3.0f},  {0, 0, 1.0f}, {1, 1, -0.0f},
                                      {0, 0, -1e8f}, {1, 0, 0.5f}, {0, 1, NAN}};
    Matrix matrix(2, 2);
    TripletSlots slots;
    slots.build(pattern, matrix);
    ASSERT_TRUE(slots.samePattern(values));
    slots.refill(values, matrix);
    const Matrix expected = fromTriplets(values, 2);
    EXPECT_TRUE(identical(matrix, expected));
    EXPECT_EQ(matrix.coeff(0, 0), 0.0f);
    // The sign bit is read because -0 == 0 holds, so an equality check would pass for either zero.
    EXPECT_TRUE(std::signbit(matrix.coeff(1, 1)));
}

// A conduction step's own lists: the first frame's pattern refilled with a
// later frame's values, mirrored slots (duplicates) included.
TEST(TripletSlots, RefillOfALaterFrameEqualsItsSetFromTriplets)
{
    const MaterialLibrary materials{Material(PELMORA_ASSETS "/AluminumData.txt")};
    CellGrid grid = pelmora::testing::initialCondition(4, 90, 60);
    // The grid is captured by reference, so each call lists the entries for the grid as it stands
    // then. A new solver each time keeps state from earlier steps out of the list.
    const auto listed = [&] {
        ConductionSolver fresh;
        fresh.setTimeStep(1e-4f);
        fresh.restart();
        fresh.renumber(grid);
        fresh.assemble(grid, materials);
        return fresh.listedEntries();
    };
    // Taken before the stepper runs, since the later list has to come from a grid that has moved
    // on.
    const std::vector<Triplet> first = listed();
    ConductionSolver stepper;
    stepper.setTimeStep(1e-4f);
    stepper.restart();
    stepper.step(grid, materials);
    stepper.step(grid, materials);
    const std::vector<Triplet> later = listed();
    const Eigen::Index unknowns = stepper.unknowns();

    Matrix matrix(unknowns, unknowns);
    TripletSlots slots;
    slots.build(first, matrix);
    ASSERT_TRUE(slots.samePattern(later));
    slots.refill(later, matrix);
    EXPECT_TRUE(identical(matrix, fromTriplets(later, unknowns)));
    // Shows that the two frames' values really differ; otherwise a refill that left the first
    // values in place would pass the check above.
    EXPECT_FALSE(identical(matrix, fromTriplets(first, unknowns)));
}

// Three near misses: the same entries swapped, a list that is only the pattern's beginning, and an
// equal count with one row changed.
TEST(TripletSlots, AnotherOrderOrCountIsAnotherPattern)
{
    const std::vector<Triplet> pattern{{0, 0, 1.0f}, {1, 1, 1.0f}};
    Matrix matrix(2, 2);
    TripletSlots slots;
    slots.build(pattern, matrix);
    EXPECT_FALSE(slots.samePattern({{1, 1, 1.0f}, {0, 0, 1.0f}}));
    EXPECT_FALSE(slots.samePattern({{0, 0, 1.0f}}));
    EXPECT_FALSE(slots.samePattern({{0, 0, 1.0f}, {1, 0, 1.0f}}));
}

} // namespace
