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

// Opaque black: never produced by the hue ramp, so in hue mode it marks cells
// whose temperature cannot be shown.
inline const sf::Color invalidTemperatureColour{0, 0, 0, 255};
