/*
 * Draws the temperature scale as a one-pixel-wide texture stretched into a bar, with ticks and
 * right-aligned labels to its left. The constructor prepares what does not depend on the colour
 * scale, including the label width that size() needs. draw() then repaints the bar if necessary
 * and places the parts from the panel's right edge inwards.
 */
#include "ColourLegend.h"

#include <algorithm>
#include <cmath>


#include "ColourMap.h"

namespace {

const sf::Color panelColour(224, 224, 224);
constexpr float tickLength = 3.0f;
constexpr float labelGap = 2.0f;
constexpr float padding = 3.0f;

struct Mark {
    const char* label;
    unsigned row;  // rows count degrees down from 300
};
// The header's tick and label arrays hold three entries each, so another mark needs both enlarged.
constexpr std::array<Mark, 3> marks = {{{"300 K", 0}, {"250 K", 50}, {"200 K", 100}}};

// The scale position of the temperature shown in `row`, as the field computes
// it: (T - 200) / (300 - 200) in single precision.
float scalePosition(unsigned row)
{
    // Row 0 gives position 1, row 50 gives 250 and so 0.5, and row 100 gives 0.
    const float temperature = 300.0f - static_cast<float>(row);
    return (temperature - 200.0f) / (300.0f - 200.0f);
}

} // namespace

ColourLegend::ColourLegend(const sf::Font& font)
{
    barImage.create(1, degrees, sf::Color::Black);
    barTexture.create(1, degrees);
    bar.setTexture(barTexture, true);
    bar.setScale(barWidth, 1.0f);
    panel.setFillColor(panelColour);
    for (std::size_t m = 0; m < marks.size(); ++m) {
        sf::Text& label = labels[m];
        // The text keeps a pointer to the font, so the font must outlive the legend.
        label.setFont(font);
        label.setCharacterSize(9);
        label.setStyle(sf::Text::Regular);
        label.setFillColor(sf::Color::Black);
        label.setString(marks[m].label);
        // Anchor each label at the middle of its right side, so it lines up
        // with its tick whatever the glyphs' extent.
        const sf::FloatRect bounds = label.getLocalBounds();
        // Rounding keeps the origin on whole units, since glyphs drawn at fractional positions
        // blur. A top of 2 and a height of 7 give 5.5, rounded to 6.
        label.setOrigin(std::round(bounds.left + bounds.width), std::round(bounds.top + bounds.height / 2.0f));
        labelWidth = std::max(labelWidth, std::round(bounds.left + bounds.width));
        ticks[m].setSize(sf::Vector2f(tickLength, 1.0f));
        ticks[m].setFillColor(sf::Color::Black);
    }
}

void ColourLegend::paintBar(ColourScale scale)
{
    for (unsigned row = 0; row < degrees; ++row) {
        barImage.setPixel(0, row, temperatureColour(scalePosition(row), scale));
    }
    barTexture.update(barImage);
    barPainted = true;
    barScale = scale;
}

sf::Vector2f ColourLegend::size() const
{
    return sf::Vector2f(labelWidth + labelGap + tickLength + barWidth + 2.0f * padding,
                        static_cast<float>(degrees) + 2.0f * padding);
}

void ColourLegend::draw(sf::RenderTarget& target, ColourScale scale, sf::Vector2f topLeft)
{
    // barScale starts as Hue, so comparing scales alone would leave the bar black if the first
    // draw asked for Hue.
    if (!barPainted || barScale != scale) {
        paintBar(scale);
    }

    const sf::Vector2f panelSize = size();
    // These offsets undo the sum in size(): the panel is labelWidth + 19 wide, so the bar starts
    // at labelWidth + 8 and labels end at labelWidth + 3, which leaves the widest one exactly the
    // padding on its left.
    const float barLeft = topLeft.x + panelSize.x - padding - barWidth;
    const float top = topLeft.y + padding;
    const float tickLeft = barLeft - tickLength;
    const float labelRight = tickLeft - labelGap;

    panel.setPosition(topLeft);
    panel.setSize(panelSize);
    target.draw(panel, sf::RenderStates::Default);

    bar.setPosition(barLeft, top);
    target.draw(bar, sf::RenderStates::Default);

    for (std::size_t m = 0; m < marks.size(); ++m) {
        // A tick is one unit high, like a bar row, so it covers exactly the row it marks; row 100
        // is the last of the 101.
        const float rowTop = top + static_cast<float>(marks[m].row);
        ticks[m].setPosition(tickLeft, rowTop);
        target.draw(ticks[m], sf::RenderStates::Default);
        labels[m].setPosition(labelRight, rowTop);
        target.draw(labels[m], sf::RenderStates::Default);
    }
}
