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

// Shows the temperature field one pixel per cell, on the fixed scale 200..300.
class FieldRenderer {
public:
    sf::Color temperatureColour(float t) const;

    // The scale the field is painted on: the heat ramp while `heatScale` is
    // set, otherwise the one `hueMode` selects.
    ColourScale colourScale() const;

    // Re-creates image, texture and sprite only when the grid's size changed,
    // paints every cell and draws the sprite. Never clears the window. With
    // `materialBoundaries`, on a grid of more than one material, a cell whose
    // right or lower neighbour holds another material is drawn dark: a line
    // one cell wide along every boundary.
    void draw(sf::RenderWindow& window, const CellGrid& grid, bool materialBoundaries = false);

    static constexpr sf::Uint8 boundaryShade = 32;

    std::uint32_t fieldWidth = 0;
    std::uint32_t fieldHeight = 0;
    sf::Image image;
    sf::Texture texture;
    sf::Sprite sprite;
    bool hueMode = true;
    // Shows the heat ramp in place of the hue or grey ramp, which `hueMode`
    // keeps selected for when it is cleared.
    bool heatScale = false;
    // Whether the grid of the last draw held more than one material.
    bool severalMaterials = false;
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
