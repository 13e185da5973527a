#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "materials/PropertyRow.h"
#include "sim/Cell.h"
#include "sim/CellSizes.h"
#include "sim/PlateClock.h"
#include "sim/PlateEditing.h"

// One material of a scene: its name and its whole property table.
struct SceneMaterial {
    std::string name;
    std::vector<PropertyRow> rows;
};

struct SceneThermometer {
    std::size_t number = 1;  // 1 to 8
    std::size_t column = 0;
    std::size_t row = 0;
};

// Everything that decides what the next frames show: the plate, the
// materials its steps use, the step, the clock and what the user set up.
// Plain data; the program converts its state to and from it.
struct Scene {
    // What the scene is about and asks, shown when it opens; empty for none.
    std::string title;
    std::string question;

    std::size_t columns = 0;
    std::size_t rows = 0;
    // Column after column, each from the top row: cell (i, j) is
    // cells[i * rows + j].
    std::vector<Cell> cells;
    // In library order: a cell's materialIndex is a position here.
    std::vector<SceneMaterial> materials;

    float timeStep = 0.001f;
    std::size_t cellSizeIndex = defaultCellSize;  // a position in cellSizes
    PlateClock::State clock;

    // The colour scale: hue or grey as T chose it, and the heat ramp over it.
    bool hueMode = true;
    bool heatScale = false;
    std::int32_t brushMaterial = 0;
    Brush brush;
    bool paused = false;
    bool legendVisible = false;
    bool graphVisible = false;
    bool helpVisible = false;
    bool clockVisible = false;
    bool materialBoundariesHidden = false;

    std::vector<SceneThermometer> thermometers;

    Cell& cell(std::size_t column, std::size_t row) { return cells[column * rows + row]; }
    const Cell& cell(std::size_t column, std::size_t row) const { return cells[column * rows + row]; }
};
