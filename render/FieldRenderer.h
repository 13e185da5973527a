#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <SFML/Graphics/Color.hpp>
#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/Sprite.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <SFML/Graphics/View.hpp>

#include "ColourMap.h"
#include "sim/CellGrid.h"

// The cells in columns [left, right) and rows [top, bottom).
struct CellRange {
    std::size_t left = 0;
    std::size_t top = 0;
    std::size_t right = 0;
    std::size_t bottom = 0;
};

// The cells under a box of window pixels, for a grid of `size` cells drawn
// one unit a cell through `view`, which fills a window of `window` pixels:
// every cell the box touches.
CellRange cellsUnder(const sf::View& view, sf::Vector2f window, const sf::FloatRect& box, GridSize size);

// The temperature field's picture, one pixel per cell, on the fixed scale
// 200..300: the painting part of drawing the field, which needs no window.
class FieldPicture {
public:
    // Re-creates the image only when the grid's size changed (then returns
    // true) and paints every cell on `scale`. With `boundaries` (to be set
    // only on a grid of more than one material), a cell whose right or lower
    // neighbour holds another material is painted dark: a line one cell wide
    // along every boundary, but for the cells in `plainCells` (those under
    // the overlay's texts), which keep their temperature's colour.
    bool paint(const CellGrid& grid, ColourScale scale, bool boundaries,
               const std::vector<CellRange>& plainCells = {});
    const sf::Image& image() const { return pixels; }
    GridSize size() const { return field; }
    // Whether the last paint met a cell more than scaleSlack beyond the
    // scale's bounds, where the hue and grey ramps start again (the solver's
    // rounding stays well within the slack).
    bool beyondScale() const { return paintedBeyondScale; }

    static constexpr sf::Uint8 boundaryShade = 32;
    static constexpr float scaleSlack = 0.5f;

private:
    void paintTemperatures(const CellGrid& grid, ColourScale scale);
    void paintBoundaries(const CellGrid& grid, const std::vector<CellRange>& plainCells);

    GridSize field;
    sf::Image pixels;
    bool paintedBeyondScale = false;
};

// Draws the field's picture, stretched over the view one unit per cell.
class FieldRenderer {
public:
    // Paints the picture (as FieldPicture::paint), re-creates texture and
    // sprite only when the grid's size changed, and draws the sprite. Never
    // clears the window.
    void draw(sf::RenderWindow& window, const CellGrid& grid, ColourScale scale, bool boundaries,
              const std::vector<CellRange>& plainCells = {});
    // Whether the field drawn last holds a cell beyond the scale (see
    // FieldPicture::beyondScale).
    bool beyondScale() const { return picture.beyondScale(); }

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
