#pragma once

// Building and checking whole grids, and the cells a stroke paints.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "sim/CellGrid.h"

namespace pelmora::testing {

// Initial condition `index` built on nominal settings `width` x `height`, so a
// grid of a third of each.
CellGrid initialCondition(int index, unsigned width, unsigned height);

// `columns` x `rows` free cells, none insulating, all at `temperature`.
CellGrid uniformGrid(std::size_t columns, std::size_t rows, float temperature);

// Cell (i, j) written through the grid as setCell writes a loaded cell.
void setCellAt(CellGrid& grid, std::size_t i, std::size_t j, float temperature, bool fixedTemperature,
               bool insulator);

// Cell (i, j)'s temperature written as a step writes a free cell's, without a
// mark; its previous temperature kept.
void setTemperature(CellGrid& grid, std::size_t i, std::size_t j, float temperature);

// Edits a copy of cell (i, j) and writes it back through the grid, which
// marks it if the cell changed; returns whether it did.
bool editCell(CellGrid& grid, std::size_t i, std::size_t j, const std::function<void(Cell&)>& edit);

// A plate of `columns` x `rows` cells at 250 (previous temperature 240, as
// after a step), its edge fixed at 200, like FixedBorder without the noise.
CellGrid borderedPlate(std::size_t columns, std::size_t rows);

// The lowest and highest temperature on the grid.
std::pair<float, float> temperatureRange(const CellGrid& grid);

// Every field equal, the temperatures bit for bit (so a NaN equals itself and
// -0 differs from 0). Unlike a memcmp of the whole Cell, padding is ignored.
bool sameCell(const Cell& a, const Cell& b);

// Checks every cell: `problem` says what is wrong with cell (i, j), or returns
// an empty string. Reports how many cells are wrong and the first few, so that
// one regression does not flood the log. Fails on a grid without cells.
::testing::AssertionResult everyCell(
    const CellGrid& grid, const std::function<std::string(std::size_t i, std::size_t j, const Cell& cell)>& problem);

// A cell by its column and row, whole numbers that may lie off the grid.
using CellPosition = std::pair<std::int64_t, std::int64_t>;

// Whether every cell of `cells` is reached from `start`, one of them, through
// cells of `cells` that share a side.
bool sideConnected(const std::set<CellPosition>& cells, CellPosition start);

// Whether the centre of cell p lies within sqrt(num / den) cells of the
// segment between the centres of cells a and b; in whole numbers, so exactly.
bool centreWithin(CellPosition p, CellPosition a, CellPosition b, std::int64_t num, std::int64_t den);

} // namespace pelmora::testing
