#pragma once

#include <cstdint>

#include <SFML/Graphics/Color.hpp>
#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/Sprite.hpp>
#include <SFML/Graphics/Texture.hpp>

#include "ColourMap.h"
#include "sim/CellGrid.h"

// Shows the temperature field one pixel per cell, on the fixed scale 200..300.
class FieldRenderer {
public:
    // Re-creates image, texture and sprite only when the grid's size changed,
    // paints every cell on `scale` and draws the sprite. Never clears the
    // window. With `boundaries` (to be set only on a grid of more than one
    // material), a cell whose right or lower neighbour holds another material
    // is drawn dark: a line one cell wide along every boundary.
    void draw(sf::RenderWindow& window, const CellGrid& grid, ColourScale scale, bool boundaries);

    // The painting part of draw, which needs no window: the field's picture,
    // one pixel per cell.
    void paint(const CellGrid& grid, ColourScale scale, bool boundaries);
    const sf::Image& picture() const { return image; }

    static constexpr sf::Uint8 boundaryShade = 32;

private:
    void paintTemperatures(const CellGrid& grid, ColourScale scale);
    void paintBoundaries(const CellGrid& grid);

    GridSize field;
    // The texture is re-created for the next draw after the size changed.
    bool textureStale = false;
    sf::Image image;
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
