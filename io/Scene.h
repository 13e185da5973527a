#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "ViewSettings.h"
#include "materials/PropertyRow.h"
#include "sim/Cell.h"
#include "sim/PlateClock.h"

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
// materials its steps use, the step, the clock and what the user set up (the
// view settings it holds). Plain data; the program converts its state to and
// from it.
struct Scene : ViewSettings {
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
    PlateClock::State clock;

    std::vector<SceneThermometer> thermometers;

    Cell& cell(std::size_t column, std::size_t row) { return cells[column * rows + row]; }
    const Cell& cell(std::size_t column, std::size_t row) const { return cells[column * rows + row]; }
};
