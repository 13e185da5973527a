#pragma once

#include <vector>

#include "Cell.h"

// Columns of cells: grid[i][j] is column i, row j. Column 0 is the left edge,
// row 0 the top. Loops over a grid run columns in the outer loop.
using CellGrid = std::vector<std::vector<Cell>>;
