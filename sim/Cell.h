#pragma once

#include <cstdint>

// One square cell of the plate.
struct Cell {
    std::int32_t materialIndex = 0;
    float temperature = 0.0f;
    float previousTemperature = 0.0f;
    // Held at its temperature for ever: a boundary value, not an unknown.
    bool fixedTemperature = false;
    // On the grid's edge, missing neighbours are mirrored so no heat leaves.
    bool insulator = false;
};
