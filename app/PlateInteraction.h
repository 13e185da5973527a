#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include <SFML/Graphics/View.hpp>
#include <SFML/System/Vector2.hpp>

#include "FrameInput.h"
#include "sim/CellGrid.h"

// From window pixels to the plate. Pixel positions come from the input as
// they were; they are mapped through the plate's current view, in a window
// of the current size, when used, so they land on the cells shown under the
// pointer even after a resize or a change of view.

// A cell of the grid by its column and row.
struct GridCell {
    std::size_t column = 0;
    std::size_t row = 0;
};

// The view that shows the plate of a nominal size, one unit per cell, as a
// number key shows it: a third of the nominal size.
sf::View nominalView(sf::Vector2u nominalSize);
// The view an opened scene's plate shows through: the nominal view when the
// plate has the nominal size's cells, otherwise one that the whole grid fills.
sf::View sceneView(GridSize size, sf::Vector2u nominalSize);

// The cell at a position in world coordinates (one unit per cell, as the
// field is drawn); nothing beyond the grid or for a non-finite position.
std::optional<GridCell> cellAt(sf::Vector2f position, const CellGrid& grid);

// The cell shown at a pixel of the window.
std::optional<GridCell> cellUnder(const sf::View& view, sf::Vector2u windowSize, sf::Vector2i pixel,
                                  const CellGrid& grid);

// Paints the cells along the frame's stretch of a stroke, segment by segment
// through every position it passed, as its kind says, or with `material` for
// a material stroke. True when the grid changed.
// `brush` gives the left button's temperature and every stroke's radius.
bool paintAlong(const sf::View& view, sf::Vector2u windowSize, const StrokeRequest& stroke, CellGrid& grid,
                std::int32_t material = 0, Brush brush = Brush());
