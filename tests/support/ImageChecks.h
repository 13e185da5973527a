#pragma once

// Comparisons of colours and whole images that stay readable when many
// pixels are wrong: the one mismatch reporter of the tests.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <SFML/Graphics/Color.hpp>
#include <SFML/Graphics/Image.hpp>
#include <gtest/gtest.h>

#include "FieldColours.h"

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

// Checks `holds` on every listed pixel; reports how many fail and the first
// few. Fails when the list is empty.
::testing::AssertionResult everyPixel(const sf::Image& image, const std::vector<sf::Vector2u>& pixels,
                                      const std::function<bool(sf::Color)>& holds, const std::string& what);

} // namespace pelmora::testing
