#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "Cell.h"

// Columns of cells: grid[i][j] is column i, row j. Column 0 is the left edge,
// row 0 the top. Loops over a grid run columns in the outer loop.
//
// The grid also says when its structure changed: its size, or which cells are
// fixed, insulating or of which material. Cells are read through const
// columns and written only through the calls below, so that every write that
// can change the structure marks the grid itself; the conduction step
// rebuilds its system when the mark is not the one it numbered.
class CellGrid {
public:
    using Column = std::vector<Cell>;

    CellGrid() = default;
    explicit CellGrid(std::size_t columns, const Column& column = Column()) : columns(columns, column) {}
    // A copy holds the same structure, so it shares the revision.
    CellGrid(const CellGrid& other) : columns(other.columns), revision(other.structureRevision()) {}
    CellGrid(CellGrid&& other) noexcept
        : columns(std::move(other.columns)), revision(std::exchange(other.revision, pendingRevision))
    {
    }
    CellGrid& operator=(const CellGrid& other)
    {
        columns = other.columns;
        revision = other.structureRevision();
        return *this;
    }
    CellGrid& operator=(CellGrid&& other) noexcept
    {
        columns = std::move(other.columns);
        revision = std::exchange(other.revision, pendingRevision);
        return *this;
    }

    std::size_t size() const { return columns.size(); }
    bool empty() const { return columns.empty(); }
    const Column& operator[](std::size_t i) const { return columns[i]; }
    const Column& front() const { return columns.front(); }
    const Column& back() const { return columns.back(); }
    auto begin() const { return columns.begin(); }
    auto end() const { return columns.end(); }

    // Replaces every column: a new structure.
    void assign(std::size_t count, const Column& column)
    {
        columns.assign(count, column);
        revision = pendingRevision;
    }

    // Writes cell (i, j) whole, and marks the grid when any field changed (a
    // fixed cell's temperature is a boundary value, part of the structure).
    // Returns whether any field changed.
    bool setCell(std::size_t i, std::size_t j, const Cell& cell)
    {
        Cell& held = columns[i][j];
        const bool changed = held.materialIndex != cell.materialIndex || held.temperature != cell.temperature ||
                             held.previousTemperature != cell.previousTemperature ||
                             held.fixedTemperature != cell.fixedTemperature || held.insulator != cell.insulator;
        held = cell;
        if (changed) {
            revision = pendingRevision;
        }
        return changed;
    }

    // The step's write-back into a free cell: its temperatures change every
    // step and mark nothing. A fixed cell's temperature is set with setCell.
    void setTemperatures(std::size_t i, std::size_t j, float temperature, float previousTemperature)
    {
        Cell& cell = columns[i][j];
        cell.temperature = temperature;
        cell.previousTemperature = previousTemperature;
    }

    // Never the same for two structures, of this grid or any other: a grid
    // stepped after another one is rebuilt for, even at the same size. A mark
    // only forgets the revision; reading it next takes a new one, so marking
    // costs nothing per cell (and reading is not for two threads at once).
    std::uint64_t structureRevision() const
    {
        if (revision == pendingRevision) {
            revision = nextRevision();
        }
        return revision;
    }

private:
    static constexpr std::uint64_t pendingRevision = 0;
    // Never pendingRevision.
    static std::uint64_t nextRevision();

    std::vector<Column> columns;
    mutable std::uint64_t revision = pendingRevision;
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
