#pragma once

#include <cstdint>

#include <SFML/Graphics/Color.hpp>
#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/Sprite.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <SFML/Graphics/View.hpp>

#include "ColourMap.h"
#include "sim/CellGrid.h"

// The temperature field's picture, one pixel per cell, on the fixed scale
// 200..300: the painting part of drawing the field, which needs no window.
class FieldPicture {
public:
    // Re-creates the image only when the grid's size changed (then returns
    // true) and paints every cell on `scale`. With `boundaries` (to be set
    // only on a grid of more than one material), a cell whose right or lower
    // neighbour holds another material is painted dark: a line one cell wide
    // along every boundary.
    bool paint(const CellGrid& grid, ColourScale scale, bool boundaries);
    const sf::Image& image() const { return pixels; }
    GridSize size() const { return field; }

    static constexpr sf::Uint8 boundaryShade = 32;

private:
    void paintTemperatures(const CellGrid& grid, ColourScale scale);
    void paintBoundaries(const CellGrid& grid);

    GridSize field;
    sf::Image pixels;
};

// Draws the field's picture, stretched over the view one unit per cell.
class FieldRenderer {
public:
    // Paints the picture, re-creates texture and sprite only when the grid's
    // size changed, and draws the sprite. Never clears the window.
    void draw(sf::RenderWindow& window, const CellGrid& grid, ColourScale scale, bool boundaries);

private:
    FieldPicture picture;
    sf::Texture texture;
    sf::Sprite sprite;
};

// The bounds of the colour scale for a grid: 200 and 300 for any field with a
// temperature above the smallest normal float and one below the largest float.
struct ScaleBounds {
    float lower;
    float upper;
};
ScaleBounds scaleBounds(const CellGrid& grid);

// What the window shows where the view reaches past the plate: no colour of
// any scale (no channel at 255, not grey).
inline const sf::Color outsidePlateColour(16, 20, 28);

// Whether `view` shows anything beyond the grid drawn at one unit per cell
// from the origin, so that the window is to be cleared before the plate.
bool viewReachesPastGrid(const sf::View& view, const CellGrid& grid);
