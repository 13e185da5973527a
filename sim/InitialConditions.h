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

// Replaces the grid with initial condition `index`, sized a third of the
// nominal `width` by a third of `height`. Random temperatures come from the
// unseeded C library rand(), one draw per random cell, columns outermost.
// An index outside 0..5 leaves the grid unchanged.
void fillInitialCondition(CellGrid& grid, int index, unsigned width, unsigned height);

// Stores one cell as a load does, warning when both boundary flags are set.
void setCell(Cell& cell, float temperature, bool fixedTemperature, bool insulator);
