#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/Text.hpp>

#include "sim/CellGrid.h"
#include "sim/Thermometers.h"

// Each pinned thermometer on the field: a small square in its colour on its
// cell, and beside it a label with its number and the cell's temperature as
// the probe line writes it, e.g. "2: 251.4". Drawn in the target's current
// view at one unit per cell, like the field, so they stay on their cells
// whatever the window's size.
class ThermometerMarkers {
public:
    explicit ThermometerMarkers(const sf::Font& font);

    void draw(sf::RenderTarget& target, const Thermometers& thermometers, const CellGrid& grid);

    // Layout in view units.
    static constexpr float squareSize = 3.0f;  // inside a one-unit black outline
    static constexpr float labelGap = 2.0f;    // between the square and the label
    static constexpr float padding = 2.0f;     // around the label's text

private:
    struct Marker {
        sf::RectangleShape square;
        sf::RectangleShape backing;
        sf::Text label;
        // What the label shows: formatted again only when the reading's bits
        // change, set on the text only when its string changes.
        std::uint32_t shownBits = 0;
        bool shown = false;
        std::string shownText;
    };

    // The label's text for thermometer `number` at `temperature`.
    static std::string labelText(std::size_t number, float temperature);

    std::array<Marker, Thermometers::count> markers;
};
