/*
 * Judges screenshots pixel by pixel. Apart from countColour, which returns a bare number, the
 * checks answer with a gtest AssertionResult whose failure message says where the image went
 * wrong. They differ in where the expected picture comes from: showsLine renders the text itself
 * and compares, legendShowsRamp recomputes the colour for the positions legendBar lists, and
 * panelLines finds the panel's box and counts what breaks its flat colour. No state is kept
 * between calls, so the checks can run in any order on the same image.
 */
#include "OverlayChecks.h"

#include <cstdint>
#include <vector>

#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/Graphics/Text.hpp>
#include <SFML/Graphics/View.hpp>

#include "FieldColours.h"
#include "ImageChecks.h"
#include "render/ColourLegend.h"

namespace pelmora::testing {

// Both upper bounds are clipped to the image, because getPixel does no range check of its own. A
// box reaching past the edge counts just the pixels that exist, and an empty or reversed box gives
// 0.
unsigned countColour(const sf::Image& image, sf::Color colour, unsigned x0, unsigned y0, unsigned x1, unsigned y1)
{
    unsigned count = 0;
    for (unsigned y = y0; y < y1 && y < image.getSize().y; ++y) {
        for (unsigned x = x0; x < x1 && x < image.getSize().x; ++x) {
            count += image.getPixel(x, y) == colour ? 1 : 0;
        }
    }
    return count;
}

::testing::AssertionResult showsLine(const sf::Image& shot, sf::Vector2f view, const std::string& text, float top,
                                     unsigned blankFrom, unsigned width, float left)
{
    sf::Font font;
    if (!font.loadFromFile(std::string(PELMORA_ASSETS) + "/Minecraftia.ttf")) {
        return ::testing::AssertionFailure() << "cannot load the font";
    }
    sf::RenderTexture target;
    if (!target.create(shot.getSize().x, shot.getSize().y)) {
        return ::testing::AssertionFailure() << "cannot create a render texture";
    }
    // Stretching the same view over a target of the screenshot's size gives the glyphs the same
    // fractional offsets as on screen. With a view 455.33 units wide on 455 pixels, x = 10 lands
    // at about 9.99, and the font smoothing follows from that.
    target.setView(sf::View(sf::FloatRect(0.0f, 0.0f, view.x, view.y)));
    // On a transparent ground the alpha left after drawing tells how much of a pixel the text
    // covers: 0 where no glyph reached.
    target.clear(sf::Color::Transparent);
    sf::Text line(sf::String::fromUtf8(text.begin(), text.end()), font, 9);
    line.setFillColor(sf::Color::Black);
    line.setPosition(left, top);
    target.draw(line);
    // display() has to come before the copy, since it completes the drawing into the texture.
    target.display();
    const sf::Image reference = target.getTexture().copyToImage();

    unsigned glyphPixels = 0;
    unsigned wrong = 0;
    std::string examples;
    // The fraction is dropped, so a top of 20.6 starts at row 20. Columns are clipped to the
    // screenshot but rows are not: the caller picks a top whose ten rows lie inside it.
    const auto firstRow = static_cast<unsigned>(top);
    for (unsigned y = firstRow; y < firstRow + 10; ++y) {
        for (unsigned x = 0; x < width && x < shot.getSize().x; ++x) {
            const std::uint8_t alpha = reference.getPixel(x, y).a;
            const bool dark = underText(shot.getPixel(x, y));
            const bool glyph = alpha >= 128;
            // Faint edge pixels, alpha 1 to 127, are left out because either result is fair there.
            // Alpha 200 on an undarkened pixel is a mismatch, alpha 60 passes both ways, and a
            // dark pixel with alpha 0 counts only from column blankFrom on.
            const bool mismatch = (glyph && !dark) || (alpha == 0 && dark && x >= blankFrom);
            glyphPixels += glyph ? 1 : 0;
            // The increment sits behind the mismatch test, so wrong counts every mismatch while
            // only the first five are described.
            if (mismatch && ++wrong <= 5) {
                examples += "\n  (" + std::to_string(x) + ", " + std::to_string(y) + ") " +
                            (glyph ? "should be under text: " : "should be clear: ") +
                            describe(shot.getPixel(x, y));
            }
        }
    }
    // With no glyph pixel to look for, a blank area would pass as showing the text, so an empty
    // comparison is a failure.
    if (glyphPixels == 0) {
        return ::testing::AssertionFailure() << "the reference text has no glyph pixel";
    }
    if (wrong > 0) {
        return ::testing::AssertionFailure() << "the line does not read \"" << text << "\": " << wrong
                                             << " pixels differ" << examples;
    }
    return ::testing::AssertionSuccess() << glyphPixels << " glyph pixels";
}

::testing::AssertionResult panelLines(const sf::Image& image, unsigned x, unsigned y, unsigned expected)
{
    const sf::Color panel(224, 224, 224);
    const sf::Vector2u size = image.getSize();
    if (x >= size.x || y >= size.y || image.getPixel(x, y) != panel) {
        return ::testing::AssertionFailure() << "no panel at (" << x << ", " << y << ")";
    }
    // The panel's left column runs down to its bottom, its top row to its right.
    unsigned bottom = y;
    // Both walks stop at the first pixel of another colour, so the left column and the top row
    // must be free of text; a glyph touching them would cut the box short.
    while (bottom + 1 < size.y && image.getPixel(x, bottom + 1) == panel) {
        ++bottom;
    }
    unsigned right = x;
    while (right + 1 < size.x && image.getPixel(right + 1, y) == panel) {
        ++right;
    }
    // A walk that ends on the image's last row or column never saw the panel's border. In an image
    // 256 rows high, a bottom of 255 is rejected.
    if (bottom + 1 >= size.y || right + 1 >= size.x) {
        return ::testing::AssertionFailure() << "the panel from (" << x << ", " << y << ") runs off the window at ("
                                             << right << ", " << bottom << ")";
    }
    unsigned bands = 0;
    bool inBand = false;
    for (unsigned row = y; row <= bottom; ++row) {
        bool text = false;
        for (unsigned column = x; column <= right && !text; ++column) {
            text = image.getPixel(column, row) != panel;
        }
        // A band is counted on its first row with text. Rows blank, text, text, blank, text give
        // 2; two lines with no blank row between them would count as one.
        bands += text && !inBand ? 1 : 0;
        inBand = text;
    }
    if (bands != expected) {
        return ::testing::AssertionFailure() << bands << " lines of text in the panel (" << x << ", " << y << ") to ("
                                             << right << ", " << bottom << "), expected " << expected;
    }
    return ::testing::AssertionSuccess();
}

// The bar's column of pixels, row k showing 300 - k, at one pixel per view
// unit on the opening window.
namespace {

std::vector<sf::Vector2u> legendBar()
{
    std::vector<sf::Vector2u> pixels;
    // The column runs through the middle of the bar, away from its sides. It is measured from the
    // right edge of the opening window, so the list fits only screenshots of that size.
    const auto x = static_cast<unsigned>(openingWidth - ColourLegend::rightMargin - ColourLegend::barWidth / 2);
    for (unsigned k = 0; k < ColourLegend::degrees; ++k) {
        pixels.emplace_back(x, static_cast<unsigned>(ColourLegend::barTop) + k);
    }
    return pixels;
}

} // namespace

::testing::AssertionResult legendShowsRamp(const sf::Image& image, ColourScale scale)
{
    unsigned wrong = 0;
    std::string examples;
    const float top = ColourLegend::barTop;
    for (const sf::Vector2u& p : legendBar()) {
        const float temperature = 300.0f - (static_cast<float>(p.y) - top);
        const sf::Color want = colourOf(temperature, scale);
        // The match is exact, with no tolerance for blending, and as in showsLine the message is
        // limited to five examples.
        if (image.getPixel(p.x, p.y) != want && ++wrong <= 5) {
            examples += "\n  " + std::to_string(temperature) + ": " + describe(image.getPixel(p.x, p.y)) +
                        ", expected " + describe(want);
        }
    }
    if (wrong > 0) {
        return ::testing::AssertionFailure() << wrong << " rows of the bar are off the scale" << examples;
    }
    return ::testing::AssertionSuccess();
}

} // namespace pelmora::testing
