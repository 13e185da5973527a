#pragma once

#include "CellGrid.h"

// The built-in initial conditions, numbered as the number keys load them.
enum class InitialCondition : int {
    FixedBorder = 0,
    FixedLeftEdge = 1,
    HotBlock = 2,
    FixedLattice = 3,
    InsulatorLattice = 4,
    BorderRamp = 5,
};

constexpr int initialConditionCount = 6;

// A cell stands for 3 x 3 pixels of the nominal size: the window opens at a
// third of it, and its view shows one unit per cell.
constexpr unsigned nominalPixelsPerCell = 3;

// Replaces the grid with initial condition `index`, sized
// `width` x `height` nominal pixels. Random temperatures come from the
// unseeded C library rand(), one draw per random cell, columns outermost.
// An index outside 0..5 leaves the grid unchanged.
void fillInitialCondition(CellGrid& grid, int index, unsigned width, unsigned height);

// Stores one cell as a load does, warning when both boundary flags are set.
void setCell(Cell& cell, float temperature, bool fixedTemperature, bool insulator);
