#pragma once

#include <cstdint>
#include <vector>

#include "Cell.h"

// Columns of cells: grid[i][j] is column i, row j. Column 0 is the left edge,
// row 0 the top. Loops over a grid run columns in the outer loop.
//
// The grid also says when its structure changed: its size, or which cells are
// fixed, insulating or of which material. Whatever changes that marks the
// grid, and the conduction step rebuilds its system when the mark is not the
// one it numbered. Temperatures change every step and mark nothing.
class CellGrid {
public:
    using Column = std::vector<Cell>;

    CellGrid() = default;
    explicit CellGrid(std::size_t columns, const Column& column = Column()) : columns(columns, column) {}

    std::size_t size() const { return columns.size(); }
    bool empty() const { return columns.empty(); }
    Column& operator[](std::size_t i) { return columns[i]; }
    const Column& operator[](std::size_t i) const { return columns[i]; }
    Column& front() { return columns.front(); }
    const Column& front() const { return columns.front(); }
    Column& back() { return columns.back(); }
    const Column& back() const { return columns.back(); }
    auto begin() { return columns.begin(); }
    auto end() { return columns.end(); }
    auto begin() const { return columns.begin(); }
    auto end() const { return columns.end(); }

    // Replaces every column: a new structure.
    void assign(std::size_t count, const Column& column)
    {
        columns.assign(count, column);
        markStructureChanged();
    }

    // Never the same for two structures, of this grid or any other: a grid
    // stepped after another one is rebuilt for, even at the same size.
    std::uint64_t structureRevision() const { return revision; }
    void markStructureChanged() { revision = nextRevision(); }

private:
    static std::uint64_t nextRevision();

    std::vector<Column> columns;
    std::uint64_t revision = nextRevision();
};

// Whether cell (i, j) of a grid of columns x rows lies on its edge.
inline bool isEdgeCell(std::size_t i, std::size_t j, std::size_t columns, std::size_t rows)
{
    return i == 0 || j == 0 || i + 1 == columns || j + 1 == rows;
}

// Whether the right or the lower neighbour of cell (i, j) holds another
// material: the faces between materials, each found once, from the cell on
// its left or upper side.
inline bool differsRightOrBelow(const CellGrid& grid, std::size_t i, std::size_t j)
{
    const std::int32_t material = grid[i][j].materialIndex;
    return (j + 1 < grid[i].size() && grid[i][j + 1].materialIndex != material) ||
           (i + 1 < grid.size() && j < grid[i + 1].size() && grid[i + 1][j].materialIndex != material);
}

// Whether the plate holds more than one material.
bool holdsSeveralMaterials(const CellGrid& grid);

// Columns x rows; a grid without columns has no rows.
struct GridSize {
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
};
inline GridSize gridSize(const CellGrid& grid)
{
    return GridSize{static_cast<std::uint32_t>(grid.size()),
                    grid.empty() ? 0u : static_cast<std::uint32_t>(grid.front().size())};
}
