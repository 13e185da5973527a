#pragma once

#include <SFML/Graphics/Color.hpp>

// Colour of a position t on the temperature scale (0 at the lower bound, 1 at
// the upper). The hue ramp runs red, yellow, green, cyan, blue, magenta; the
// grey ramp runs black to white. Values outside [0, 1] follow the same
// formulas, with each channel taken modulo 256.
//
// Where the formula would convert a value outside the 32-bit int range to an
// integer (NaN, infinities, |t| beyond about 3.5e8 in hue mode or 8.4e6 in grey
// mode), the result is `invalidTemperatureColour` in both modes.
sf::Color temperatureColour(float t, bool hueMode);

// The three colour scales: the two above, and a heat ramp that runs in one
// direction, black, dark red, orange, yellow, white, and grows lighter all the
// way from 0 to 1 (CIE lightness rises by 6 in the first tenth of the scale
// and by 9 to 12 in each other tenth), so no two whole degrees from 200 to 300
// share a colour and the colour alone tells which of two cells is warmer.
enum class ColourScale { Hue, Grey, Heat };

// As above for the hue and grey ramps. The heat ramp is piecewise linear in
// each channel between its control points; values outside [0, 1] extend its
// first and last pieces, with each channel taken modulo 256, and values it
// cannot convert give `invalidTemperatureColour`, as for the other ramps.
sf::Color temperatureColour(float t, ColourScale scale);

// Opaque black: never produced by the hue ramp, so in hue mode it marks cells
// whose temperature cannot be shown.
inline const sf::Color invalidTemperatureColour{0, 0, 0, 255};
