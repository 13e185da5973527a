#pragma once

// Colours and outlines shared by the texts and panels drawn over the field.

#include <array>
#include <cstddef>

#include <SFML/Graphics/Color.hpp>
#include <SFML/Graphics/Text.hpp>

#include "ColourMap.h"
#include "sim/Thermometers.h"

// The colour of thermometer `number` (1 to 8), on its marker and its line in
// the graph: dark enough to read on the light panels, far apart in hue.
inline sf::Color thermometerColour(std::size_t number)
{
    static const std::array<sf::Color, Thermometers::count> colours = {{
        {0, 102, 204},  // blue
        {204, 51, 0},   // vermilion
        {0, 136, 68},   // green
        {136, 34, 170}, // purple
        {170, 102, 0},  // ochre
        {204, 0, 119},  // magenta
        {0, 136, 153},  // teal
        {68, 68, 68},   // dark grey
    }};
    return colours[(number - 1) % colours.size()];
}

// The light panels behind the legend, the help, the graph and the markers'
// labels.
inline const sf::Color overlayPanelColour(224, 224, 224);

// The overlay texts are black. The grey ramp and the heat ramp are black at
// 200, so there they get a light outline that keeps them readable on any
// field; on the hue ramp, never dark, they stay as they are.
void setOverlayOutline(sf::Text& text, ColourScale scale);
