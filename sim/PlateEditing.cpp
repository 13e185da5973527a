#include "PlateEditing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

// Pointer positions come from a screen; anything farther out than this is
// treated as this far, so that rounding and the distances below stay exact
// enough and every conversion to an index stays in range.
constexpr double farthestCoordinate = 1.0e9;

// Distances are compared with this much slack, so that a cell lying exactly
// at the brush's radius from the stroke is painted whatever the rounding.
constexpr double distanceSlack = 1.0e-6;

double cellCoordinate(double position)
{
    return std::floor(std::clamp(position, -farthestCoordinate, farthestCoordinate));
}

// Applies `kind` to one cell.
void paintCell(Cell& cell, PaintKind kind, float hot, bool edge)
{
    switch (kind) {
    case PaintKind::Hot:
    case PaintKind::Cold:
        cell.temperature = kind == PaintKind::Hot ? hot : coldTemperature;
        cell.previousTemperature = cell.temperature;
        cell.fixedTemperature = true;
        cell.insulator = false;
        break;
    case PaintKind::Free:
        if (cell.fixedTemperature) {
            cell.fixedTemperature = false;
            cell.previousTemperature = cell.temperature;
        }
        if (edge) {
            cell.insulator = true;
        }
        break;
    }
}

// A cell's column and row, whole and possibly outside the grid.
struct WholeCell {
    std::int64_t i = 0;
    std::int64_t j = 0;
};

// Whether the segment from the centre of cell `a` to that of cell `b` touches
// the square of cell (i, j), edges and corners included; the cell lies within
// the segment's bounding box. With the centres at whole numbers a square
// reaches half a cell either way, so the segment touches it when the cell's
// centre lies across the segment's line by at most half the square's extent
// along the line's normal: |dx (j - a.j) - dy (i - a.i)| <= (|dx| + |dy|) / 2.
// In whole numbers, so that a segment through a corner touches all four cells
// there, exactly; coordinates are held to 1e9, so every product fits.
bool touchesCell(WholeCell a, WholeCell b, std::int64_t i, std::int64_t j)
{
    const std::int64_t dx = b.i - a.i;
    const std::int64_t dy = b.j - a.j;
    const std::int64_t across = dx * (j - a.j) - dy * (i - a.i);
    const std::int64_t extent = (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy);
    // |across| is whole, so halving the extent and rounding down is exact.
    return (across < 0 ? -across : across) <= extent / 2;
}

// Calls paint(cell, edge) on a copy of every cell of the grid whose distance
// from the segment between the cells under `from` and `to` is at most
// `brushCells`, and of every cell whose square that segment touches, and
// writes the copy back, which marks the grid where it changed; returns
// whether any cell changed.
template <typename Paint>
bool forEachStrokeCell(CellGrid& grid, PlatePoint from, PlatePoint to, int brushCells, Paint paint)
{
    if (!std::isfinite(from.x) || !std::isfinite(from.y) || !std::isfinite(to.x) || !std::isfinite(to.y)) {
        return false;
    }
    if (grid.empty() || grid.front().empty()) {
        return false;
    }
    const std::size_t columns = grid.size();
    const std::size_t rows = grid.front().size();

    const double ax = cellCoordinate(from.x);
    const double ay = cellCoordinate(from.y);
    const double bx = cellCoordinate(to.x);
    const double by = cellCoordinate(to.y);

    // Only cells of the grid inside the stroke's bounding box can be reached.
    const double radius = std::clamp(brushCells, 0, maxBrushRadius);
    const double left = std::max(0.0, std::min(ax, bx) - radius);
    const double right = std::min(static_cast<double>(columns - 1), std::max(ax, bx) + radius);
    const double top = std::max(0.0, std::min(ay, by) - radius);
    const double bottom = std::min(static_cast<double>(rows - 1), std::max(ay, by) + radius);
    if (left > right || top > bottom) {
        return false;
    }

    const WholeCell fromCell{static_cast<std::int64_t>(ax), static_cast<std::int64_t>(ay)};
    const WholeCell toCell{static_cast<std::int64_t>(bx), static_cast<std::int64_t>(by)};
    const double dx = bx - ax;
    const double dy = by - ay;
    const double lengthSquared = dx * dx + dy * dy;
    bool changed = false;
    for (auto i = static_cast<std::size_t>(left); i <= static_cast<std::size_t>(right); ++i) {
        const CellGrid::Column& column = grid[i];
        for (auto j = static_cast<std::size_t>(top); j <= static_cast<std::size_t>(bottom) && j < column.size(); ++j) {
            const double px = static_cast<double>(i);
            const double py = static_cast<double>(j);
            // The point of the segment nearest to the cell.
            double along = 0.0;
            if (lengthSquared > 0.0) {
                along = std::clamp(((px - ax) * dx + (py - ay) * dy) / lengthSquared, 0.0, 1.0);
            }
            const double offsetX = px - (ax + along * dx);
            const double offsetY = py - (ay + along * dy);
            const bool withinRadius = offsetX * offsetX + offsetY * offsetY <= radius * radius + distanceSlack;
            // A touched cell's centre lies at most half a diagonal from the
            // segment, so from radius 1 on every one is within the radius.
            if (!withinRadius
                && !(radius == 0.0
                     && touchesCell(fromCell, toCell, static_cast<std::int64_t>(i), static_cast<std::int64_t>(j)))) {
                continue;
            }
            Cell cell = column[j];
            paint(cell, isEdgeCell(i, j, columns, rows));
            changed = grid.setCell(i, j, cell) || changed;
        }
    }
    return changed;
}

} // namespace

bool paintStroke(CellGrid& grid, PlatePoint from, PlatePoint to, PaintKind kind, Brush brush)
{
    // An edge insulator needs a mirror: the cell one step inside the grid.
    const bool mirrored = grid.size() >= 2 && !grid.front().empty() && grid.front().size() >= 2;
    return forEachStrokeCell(grid, from, to, brush.radius, [&](Cell& cell, bool edge) {
        if (kind == PaintKind::Free && edge && !mirrored) {
            return;
        }
        paintCell(cell, kind, brush.temperature, edge);
    });
}

bool paintMaterial(CellGrid& grid, PlatePoint from, PlatePoint to, std::int32_t materialIndex, int radius)
{
    return forEachStrokeCell(grid, from, to, radius, [&](Cell& cell, bool) { cell.materialIndex = materialIndex; });
}
