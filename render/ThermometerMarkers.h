#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/Text.hpp>

#include "OverlayLayout.h"
#include "sim/CellGrid.h"
#include "sim/Thermometers.h"

// Each pinned thermometer on the field: a small square in its colour on its
// cell, drawn through the plate's view so that it stays on its cell whatever
// the window's size, and a label with its number and the cell's temperature
// as the probe line writes it, e.g. "2: 251.4", drawn in window pixels where
// the layout puts it (or the number alone, e.g. at the edge of a panel over
// the square).
class ThermometerMarkers {
public:
    explicit ThermometerMarkers(const sf::Font& font);

    // Reads the pinned thermometers' cells; gives each square's place in
    // pixels of `window` (drawn through `plateView`, which fills it) and the
    // sizes of its label and its number.
    const MarkerRequests& measure(const sf::View& plateView, sf::Vector2f window, const Thermometers& thermometers,
                                  const CellGrid& grid);
    // The squares measure found, in the target's current view: the plate's.
    void drawSquares(sf::RenderTarget& target);
    // The labels and numbers at `places`, in a view of one unit per pixel.
    void drawLabels(sf::RenderTarget& target, const MarkerPlaces& places);

    // Layout in view units.
    static constexpr float squareSize = 3.0f;  // inside a one-unit black outline
    static constexpr float padding = 2.0f;     // around the label's text

private:
    struct Marker {
        sf::RectangleShape square;
        sf::RectangleShape backing;
        sf::Text label;
        sf::Text number;
        // What the label shows: formatted again only when the reading's bits
        // change, set on the text only when its string changes.
        std::uint32_t shownBits = 0;
        bool shown = false;
        std::string shownText;
    };

    // The label's text for thermometer `number` at `temperature`.
    static std::string labelText(std::size_t number, float temperature);

    std::array<Marker, Thermometers::count> markers;
    MarkerRequests requests;
};
