#pragma once

// What the overlay shows on screen, read from a screenshot: a line of text,
// the legend's bar, pixels of one colour.
#include <string>

#include <SFML/Graphics/Color.hpp>
#include <SFML/Graphics/Image.hpp>
#include <SFML/System/Vector2.hpp>
#include <gtest/gtest.h>

#include "ProgramFixture.h"
#include "render/ColourMap.h"

namespace pelmora::testing {

// The view a number key sets on the opening window: a third of the nominal
// 1366 x 768, a little wider than the window's 455 pixels. Text drawn through
// it lands between pixels.
inline const sf::Vector2f numberKeyView(1366.0f / 3.0f, 768.0f / 3.0f);
// The view before any number key: the window's own size.
inline const sf::Vector2f openingView(openingWidth, openingHeight);

// How many pixels of the box [x0, x1) x [y0, y1) have `colour`.
unsigned countColour(const sf::Image& image, sf::Color colour, unsigned x0, unsigned y0, unsigned x1, unsigned y1);

// Whether an overlay line at (left, top) of `view` (at (10, top) unless
// told) reads `text`, in the hue ramp: the test renders the text itself, with
// the same font, size, colour and view, and compares where it has mostly
// opaque glyph pixels (darkened on screen) and where it has none (untouched;
// from column `blankFrom` on, clear of the longer lines around it), in the
// first `width` columns of the ten rows from `top` (a view of one unit a
// pixel). `text` is UTF-8.
::testing::AssertionResult showsLine(const sf::Image& shot, sf::Vector2f view, const std::string& text, float top,
                                     unsigned blankFrom, unsigned width = 200, float left = 10.0f);

// Whether the legend's bar, shown on the opening window at one pixel per view
// unit, has every row from 300 down to 200 in the colour of `scale`.
::testing::AssertionResult legendShowsRamp(const sf::Image& image, ColourScale scale);

// How many lines of text the light panel holds whose top-left corner is at
// (x, y) in `image`: bands of rows, inside the panel's box, with a pixel of
// another colour than the panel's. Fails when the panel's box does not end
// inside the image: its last line would be cut off.
::testing::AssertionResult panelLines(const sf::Image& image, unsigned x, unsigned y, unsigned expected);

} // namespace pelmora::testing
