#pragma once

#include <cstdint>

// One square cell of the plate.
struct Cell {
    std::int32_t materialIndex = 0;
    float temperature = 0.0f;
    // The temperature before the last step, not the current one: the step's
    // right-hand side is s times this, so the scheme lags one step behind a
    // plain implicit Euler step: the model's interleaved sequences (see the
    // README's clock). A load or a paint sets it to the temperature.
    float previousTemperature = 0.0f;
    // Held at its temperature for ever: a boundary value, not an unknown.
    bool fixedTemperature = false;
    // On the grid's edge, missing neighbours are mirrored so no heat leaves.
    bool insulator = false;
};
