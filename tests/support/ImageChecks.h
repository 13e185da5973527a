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

// The two overlay texts, the frame rate at (10, 10) and the time step at
// (10, 20) in view units, with a margin for the longest texts ("FPS: 1234.5",
// "1e-11"); `scale` is the number of pixels per view unit.
bool underOverlay(unsigned x, unsigned y, unsigned scale);

} // namespace pelmora::testing
