#pragma once

// Building and checking whole grids in unit tests.
#include <cstddef>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "sim/CellGrid.h"

namespace pelmora::testing {

// Initial condition `index` built on nominal settings `width` x `height`, so a
// grid of a third of each.
CellGrid initialCondition(int index, unsigned width, unsigned height);

// Checks every cell: `problem` says what is wrong with cell (i, j), or returns
// an empty string. Reports how many cells are wrong and the first few, so that
// one regression does not flood the log. Fails on a grid without cells.
::testing::AssertionResult everyCell(
    const CellGrid& grid, const std::function<std::string(std::size_t i, std::size_t j, const Cell& cell)>& problem);

} // namespace pelmora::testing
