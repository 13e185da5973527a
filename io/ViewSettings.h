#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/CellSizes.h"
#include "sim/PlateEditing.h"

// What the user has set up that a scene keeps: the pause, the panels, the
// colour scale, the brush and the cell size. The UI state and the scene both
// hold it, so saving and opening a scene copy it whole; a new setting that a
// scene keeps is a field here and its row in the scene file's field table
// (io/SceneFile.cpp).
struct ViewSettings {
    bool paused = false;
    bool legendVisible = false;
    bool helpVisible = false;
    bool graphVisible = false;
    bool clockVisible = false;
    bool materialBoundariesHidden = false;
    // The colour scale: hue or grey as T chose it, and the heat ramp over it,
    // which keeps `hueMode` for when it is cleared.
    bool hueMode = true;
    bool heatScale = false;
    // The material Ctrl + drag paints, a position in the library.
    std::int32_t brushMaterial = 0;
    // What the left button paints: its temperature and the radius of every
    // stroke.
    Brush brush;
    // The side of a cell, a position in cellSizes. It changes only how the
    // field is read: the clock, the probe's position, the plate's size.
    std::size_t cellSizeIndex = defaultCellSize;
};
