#pragma once

#include <cstdint>

#include "CellGrid.h"

// What a stroke of the brush does to the cells it covers.
enum class PaintKind {
    Hot,   // fixed at the brush's temperature, 300 unless chosen
    Cold,  // fixed at 200
    Free,  // no longer fixed; keeps its temperature. On the grid's edge it
           // becomes an insulator, so that every edge cell stays a boundary;
           // on a grid under 2 cells in either direction an edge insulator
           // has no mirror and would lose heat to the missing neighbour, so
           // there edge cells stay as they are.
};

// A position on the plate in cell units: cell (i, j) covers [i, i + 1) x
// [j, j + 1), so the cell under a point is found by rounding down.
struct PlatePoint {
    double x = 0.0;
    double y = 0.0;
};

// Cells within this many cells of the stroke are painted: 2 unless chosen,
// from 0 (the cell under the pointer alone) to maxBrushRadius.
constexpr int brushRadius = 2;
constexpr int maxBrushRadius = 20;

constexpr float hotTemperature = 300.0f;
constexpr float coldTemperature = 200.0f;

// What the left button paints with: its temperature for PaintKind::Hot and
// its radius for every kind.
struct Brush {
    float temperature = hotTemperature;
    int radius = brushRadius;
};

// Paints every cell whose distance from the segment between the centres of
// the cells under `from` and `to` is at most the brush's radius (clamped to 0
// to maxBrushRadius): at radius 2 a disc of 13 cells when both are the same
// cell, and a continuous band along a fast stroke. Every cell whose square
// the segment touches is painted too, so that at radius 0 a stroke is a
// 4-connected line of cells, at any slope and length (where the segment
// passes exactly through a corner, both cells beside it); from radius 1 on
// those cells lie within the radius already. Only cells of the grid are read
// or written, wherever the segment lies; a non-finite point paints nothing. Returns whether any cell changed; a change marks the
// grid, so the next conduction step rebuilds its system.
//
// A fixed cell is never also an insulator. A cell that becomes fixed or free
// starts again from its temperature: its previousTemperature is set to it, so
// the next step does not pull it back towards a temperature it held before.
bool paintStroke(CellGrid& grid, PlatePoint from, PlatePoint to, PaintKind kind, Brush brush = Brush());

// Gives the cells of the same stroke the material at `materialIndex` of the
// library, keeping their temperatures and their fixed or insulating state.
// Returns whether any cell changed; a change marks the grid, so the next
// conduction step rebuilds its system.
bool paintMaterial(CellGrid& grid, PlatePoint from, PlatePoint to, std::int32_t materialIndex,
                   int radius = brushRadius);
