#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>

#include <SFML/System/Vector2.hpp>

#include "FrameInput.h"

// What the user has set up on top of the simulation: pause, the panels, and
// the stroke and pointer of the current frame. The rest of the state the
// keys change has its own owner: the solver's timeStep, the renderer's
// hueMode, the settings' window size.
struct UiState {
    bool paused = false;
    bool legendVisible = false;
    bool helpVisible = false;
    bool graphVisible = false;
    // The material Ctrl + drag paints, a position in the library.
    std::int32_t brushMaterial = 0;
    // Seconds left to show the brush's material after M was pressed.
    float brushNameSeconds = 0.0f;
    bool materialBoundariesHidden = false;
    // What this frame paints, in window pixels.
    std::optional<StrokeRequest> stroke;
    // The pixel under the pointer, while the pointer is in the window.
    std::optional<sf::Vector2i> pointer;

    // Takes the frame's toggles, stroke and pointer.
    void apply(const FrameRequest& request);
    // Takes the frame's presses of M, for a library of `materialCount`
    // materials, and counts down the brush line's time by `seconds`.
    void chooseMaterial(int presses, std::size_t materialCount, float seconds);
};

// One line, e.g. "paused, legend shown, help hidden, stroke: hot from (3, 4)
// to (9, 4), pointer at (9, 4)".
std::ostream& operator<<(std::ostream& out, const UiState& ui);
