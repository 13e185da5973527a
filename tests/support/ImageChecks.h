#pragma once

// Comparisons of colours and whole images that stay readable when many
// pixels are wrong, and the one mask of the overlay texts.
#include <functional>
#include <optional>
#include <string>

#include <SFML/Graphics/Color.hpp>
#include <SFML/Graphics/Image.hpp>
#include <gtest/gtest.h>

namespace pelmora::testing {

// "(r, g, b, a)".
std::string describe(sf::Color colour);

// Compares every pixel for which `expected` gives a colour; reports how many
// differ and the first few, so that one broken row does not flood the log.
// Fails when no pixel was checked at all.
::testing::AssertionResult pixelsMatch(const sf::Image& image,
                                       const std::function<std::optional<sf::Color>(unsigned, unsigned)>& expected);

// Like pixelsMatch, for a property instead of a colour: every pixel for which
// `holds` is false is reported the same way, with its colour.
::testing::AssertionResult everyPixel(const sf::Image& image,
                                      const std::function<bool(unsigned x, unsigned y, sf::Color seen)>& holds);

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

// Under either overlay text: pixels a test of the field must leave out.
bool underOverlay(unsigned x, unsigned y, unsigned scale);

} // namespace pelmora::testing
