#pragma once

// What the field and the overlay look like on screen: the colours of the
// fixed 200..300 scale and the boxes the overlay texts may draw into. Shared
// by every test that reads a screenshot.
#include <algorithm>

#include <SFML/Graphics/Color.hpp>

#include "render/ColourMap.h"

namespace pelmora::testing {

inline const sf::Color red(255, 0, 0);        // 200, the scale's lower bound, in the hue ramp
inline const sf::Color magenta(255, 0, 255);  // 300, the scale's upper bound, in the hue ramp
inline const sf::Color white(255, 255, 255);  // 300 in the grey ramp

// The colour of temperature T on the fixed 200..300 scale, computed as the
// renderer does: in single precision.
inline sf::Color colourOf(float temperature, bool hueMode)
{
    return temperatureColour((temperature - 200.0f) / 100.0f, hueMode);
}

inline sf::Color colourOf(float temperature, ColourScale scale)
{
    return temperatureColour((temperature - 200.0f) / 100.0f, scale);
}

// The hue ramp always has one channel at 255 and one at 0; black, which the
// map gives a non-finite temperature, has neither. Grey, garbage or an
// undrawn window fail this too.
inline bool isHueColour(sf::Color colour)
{
    const int high = std::max({colour.r, colour.g, colour.b});
    const int low = std::min({colour.r, colour.g, colour.b});
    return colour.a == 255 && high == 255 && low == 0;
}

// Whether text has darkened a pixel. The overlay texts are black and
// anti-aliased, so few pixels are fully black; but every colour of the hue
// ramp has a channel at 255, and any coverage by a glyph lowers it, whatever
// the field below.
inline bool underText(sf::Color colour)
{
    return std::max({colour.r, colour.g, colour.b}) < 255;
}

// Mostly covered by a black glyph. A text of any colour with a full channel
// keeps the highest channel of a hue pixel at 127 or more.
inline bool dark(sf::Color colour)
{
    return std::max({colour.r, colour.g, colour.b}) < 100;
}

// Where one overlay text may draw, in view units: a text placed at (10, y)
// draws its glyphs from about (10, y + 2), 7 units high; the box leaves a
// margin around that and room for the longest texts ("FPS: 1234.5", "1e-11").
struct OverlayBox {
    unsigned left, top, right, bottom;  // right and bottom excluded

    // `scale` is the number of pixels per view unit.
    bool contains(unsigned x, unsigned y, unsigned scale) const
    {
        return x >= left * scale && x < right * scale && y >= top * scale && y < bottom * scale;
    }
};

inline constexpr OverlayBox frameRateTextBox{8, 8, 90, 20};  // the text at (10, 10)
inline constexpr OverlayBox timeStepTextBox{8, 20, 90, 32};  // the text at (10, 20)
// The message line at (10, 40), as long as the longest line the window may
// show there unasked: "The hue ramp repeats outside 200-300 K: press C for
// the heat scale."
inline constexpr OverlayBox messageTextBox{8, 40, 350, 53};
// The overlay lines with the probe line (at (10, 30)), which is longer than
// the other two: "(454, 255) 454.5 × 255.5 mm: 300.0 K Copper" at most.
inline constexpr OverlayBox overlayLinesBox{0, 0, 260, 42};

// Under either overlay text: pixels a test of the field must leave out.
inline bool underOverlay(unsigned x, unsigned y, unsigned scale)
{
    return frameRateTextBox.contains(x, y, scale) || timeStepTextBox.contains(x, y, scale);
}

} // namespace pelmora::testing
