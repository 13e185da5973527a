#pragma once

#include <cstddef>
#include <optional>

#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/System/Vector2.hpp>
#include <SFML/Window/Event.hpp>
#include <SFML/Window/Mouse.hpp>

#include "sim/CellGrid.h"

// A cell of the grid by its column and row.
struct GridCell {
    std::size_t column = 0;
    std::size_t row = 0;
};

// The cell at a position in world coordinates (one unit per cell, as the
// field is drawn); nothing beyond the grid or for a non-finite position.
std::optional<GridCell> cellAt(sf::Vector2f position, const CellGrid& grid);

// The mouse and the keys Space, P, L and H: what they have asked for since the
// last frame. Events feed it; the frame loop asks it what to do. Pixel
// positions are kept as they came and mapped through the window's view when
// used, so they land on the cells shown under the pointer even after a
// resize or a change of view.
class PlateInteraction {
public:
    // Takes the events of the mouse and of the keys above; ignores the rest.
    void handleEvent(const sf::Event& event, const sf::RenderWindow& window);

    // While a button is held (or was clicked since the last frame), paints
    // along the pointer's path since the last frame: left fixes at 300,
    // Shift with left frees, right fixes at 200. The button pressed first
    // decides until it is released. True when the grid changed.
    bool paint(const sf::RenderWindow& window, CellGrid& grid);

    // The cell under the pointer, while the pointer is in the window.
    std::optional<GridCell> pointedCell(const sf::RenderWindow& window, const CellGrid& grid) const;

    // True once for each press of P.
    bool takeSaveRequest();

    bool paused = false;
    bool legendVisible = false;
    bool helpVisible = false;

private:
    void movePointer(int x, int y, const sf::RenderWindow& window);

    sf::Vector2i pointer;
    bool pointerInWindow = false;

    bool strokeActive = false;
    bool strokeEnding = false;  // its button went up since the last frame
    sf::Mouse::Button strokeButton = sf::Mouse::Left;
    sf::Vector2i strokeFrom;  // where the last frame's painting ended

    bool saveRequested = false;
};
