/*
 * Builds small grids for tests, changes single cells and judges whole grids or sets of cells. The
 * builders and editors write through the grid's own setters rather than into its cells, so the
 * grid can keep track of what changed. The checks leave the grid as it is; the per-cell one
 * returns a gtest result with its message ready. The two geometric helpers work on signed cell
 * positions in integer arithmetic, independent of any grid.
 */
#include "GridChecks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <vector>

#include "sim/InitialConditions.h"

namespace pelmora::testing {

CellGrid initialCondition(int index, unsigned width, unsigned height)
{
    CellGrid grid;
    fillInitialCondition(grid, index, width, height);
    return grid;
}

CellGrid uniformGrid(std::size_t columns, std::size_t rows, float temperature)
{
    Cell cell;
    setCell(cell, temperature, false, false);
    return CellGrid(columns, std::vector<Cell>(rows, cell));
}

void setCellAt(CellGrid& grid, std::size_t i, std::size_t j, float temperature, bool fixedTemperature,
               bool insulator)
{
    // Starts from a default cell, so nothing of the old cell at (i, j) carries over, not even in
    // fields that setCell may leave alone.
    Cell cell;
    setCell(cell, temperature, fixedTemperature, insulator);
    grid.setCell(i, j, cell);
}

void setTemperature(CellGrid& grid, std::size_t i, std::size_t j, float temperature)
{
    grid.setTemperatures(i, j, temperature, grid[i][j].previousTemperature);
}

bool editCell(CellGrid& grid, std::size_t i, std::size_t j, const std::function<void(Cell&)>& edit)
{
    Cell cell = grid[i][j];
    edit(cell);
    return grid.setCell(i, j, cell);
}

CellGrid borderedPlate(std::size_t columns, std::size_t rows)
{
    CellGrid grid(columns, std::vector<Cell>(rows));
    for (std::size_t i = 0; i < columns; ++i) {
        for (std::size_t j = 0; j < rows; ++j) {
            const bool edge = isEdgeCell(i, j, columns, rows);
            Cell cell;
            cell.temperature = edge ? 200.0f : 250.0f;
            // Free cells get two different temperatures, so a test can tell which of them was
            // read; edge cells have 200 in both, as a fixed cell does not change in a step.
            cell.previousTemperature = edge ? 200.0f : 240.0f;
            cell.fixedTemperature = edge;
            grid.setCell(i, j, cell);
        }
    }
    return grid;
}

namespace {

std::uint32_t bitsOf(float value)
{
    std::uint32_t bits = 0;
    // Copying the bytes is the defined way to see a float's bits; reading it through an integer
    // pointer would break the aliasing rules.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

std::pair<float, float> temperatureRange(const CellGrid& grid)
{
    float lowest = std::numeric_limits<float>::max();
    // lowest() and not min(), which is the smallest positive float and would be wrong for a grid
    // of negative values. A grid without cells returns the starting values, the first greater than
    // the second. A NaN compares false and leaves both bounds as they were.
    float highest = std::numeric_limits<float>::lowest();
    for (const auto& column : grid) {
        for (const Cell& cell : column) {
            lowest = std::min(lowest, cell.temperature);
            highest = std::max(highest, cell.temperature);
        }
    }
    return {lowest, highest};
}

bool sameCell(const Cell& a, const Cell& b)
{
    return a.materialIndex == b.materialIndex && bitsOf(a.temperature) == bitsOf(b.temperature) &&
           bitsOf(a.previousTemperature) == bitsOf(b.previousTemperature) &&
           a.fixedTemperature == b.fixedTemperature && a.insulator == b.insulator;
}

::testing::AssertionResult everyCell(
    const CellGrid& grid, const std::function<std::string(std::size_t i, std::size_t j, const Cell& cell)>& problem)
{
    std::size_t checked = 0;
    std::size_t wrong = 0;
    std::ostringstream examples;
    for (std::size_t i = 0; i < grid.size(); ++i) {
        for (std::size_t j = 0; j < grid[i].size(); ++j) {
            ++checked;
            const std::string what = problem(i, j, grid[i][j]);
            // The count rises only for a cell with a problem, and goes on rising after the fifth:
            // with 12 wrong cells the message says 12 and lists 5.
            if (!what.empty() && ++wrong <= 5) {
                examples << "\n  cell (" << i << ", " << j << "): " << what;
            }
        }
    }
    if (checked == 0) {
        return ::testing::AssertionFailure() << "the grid has no cell";
    }
    if (wrong > 0) {
        return ::testing::AssertionFailure() << wrong << " of " << checked << " cells are wrong:" << examples.str();
    }
    return ::testing::AssertionSuccess() << checked << " cells checked";
}

// A flood fill from `start`. What it reaches is always part of `cells`, so equal sizes mean that
// nothing was left out. From (0, 0), the set (0, 0), (1, 0), (2, 1) gives 2 of 3 and so false,
// since the last two touch only at a corner.
bool sideConnected(const std::set<CellPosition>& cells, CellPosition start)
{
    if (cells.count(start) == 0) {
        return false;
    }
    std::set<CellPosition> reached{start};
    std::vector<CellPosition> open{start};
    while (!open.empty()) {
        const auto [i, j] = open.back();
        open.pop_back();
        for (const CellPosition& next :
             {CellPosition{i + 1, j}, CellPosition{i - 1, j}, CellPosition{i, j + 1}, CellPosition{i, j - 1}}) {
            // The insertion succeeds once per cell, so no cell is queued twice and the loop ends.
            // Positions are signed, so a neighbour at -1 is simply not in the set.
            if (cells.count(next) != 0 && reached.insert(next).second) {
                open.push_back(next);
            }
        }
    }
    return reached.size() == cells.size();
}

// Compares squared distances multiplied through by the denominators, which avoids roots and
// divisions; `den` must be positive. For a = (0, 0), b = (4, 0), p = (2, 1) and a limit of 1/2,
// along is 8 of 16 and across is -4, so 2 * 16 <= 1 * 16 fails: the distance 1 exceeds 0.71.
bool centreWithin(CellPosition p, CellPosition a, CellPosition b, std::int64_t num, std::int64_t den)
{
    const std::int64_t dx = b.first - a.first;
    const std::int64_t dy = b.second - a.second;
    const std::int64_t px = p.first - a.first;
    const std::int64_t py = p.second - a.second;
    const std::int64_t along = px * dx + py * dy;
    const std::int64_t length2 = dx * dx + dy * dy;
    // Before the start of the segment the nearest point is a itself. This also takes the case a =
    // b, where the last formula would read 0 <= 0 and accept any p.
    if (along <= 0) {
        return den * (px * px + py * py) <= num;
    }
    if (along >= length2) {
        const std::int64_t qx = p.first - b.first;
        const std::int64_t qy = p.second - b.second;
        return den * (qx * qx + qy * qy) <= num;
    }
    // The cross product is the distance from the line times the segment's length, hence length2 on
    // the other side.
    const std::int64_t across = px * dy - py * dx;
    return den * across * across <= num * length2;
}

} // namespace pelmora::testing
