#include "ThermometerMarkers.h"

#include <cmath>
#include <cstring>
#include <utility>

#include <SFML/Graphics/View.hpp>

#include "OverlayStyle.h"
#include "OverlayLines.h"

namespace {

// Where glyphs of the overlay font at size 9 sit below a text's position.
constexpr float glyphTop = 2.0f;
constexpr float glyphHeight = 7.0f;

} // namespace

ThermometerMarkers::ThermometerMarkers(const sf::Font& font)
{
    for (std::size_t index = 0; index < markers.size(); ++index) {
        Marker& marker = markers[index];
        marker.square.setSize(sf::Vector2f(squareSize, squareSize));
        marker.square.setFillColor(thermometerColour(index + 1));
        marker.square.setOutlineColor(sf::Color::Black);
        marker.square.setOutlineThickness(1.0f);
        marker.backing.setFillColor(overlayPanelColour);
        marker.backing.setOutlineColor(thermometerColour(index + 1));
        marker.backing.setOutlineThickness(1.0f);
        marker.label.setFont(font);
        marker.label.setCharacterSize(9);
        marker.label.setStyle(sf::Text::Regular);
        marker.label.setFillColor(sf::Color::Black);
    }
}

std::string ThermometerMarkers::labelText(std::size_t number, float temperature)
{
    return std::to_string(number) + ": " + temperatureText(temperature);
}

void ThermometerMarkers::draw(sf::RenderTarget& target, const Thermometers& thermometers, const CellGrid& grid)
{
    const sf::View& view = target.getView();
    const float viewRight = view.getCenter().x + view.getSize().x / 2.0f;

    for (std::size_t number = 1; number <= Thermometers::count; ++number) {
        const Thermometers::Thermometer& thermometer = thermometers.thermometer(number);
        if (!thermometer.pinned || thermometer.column >= grid.size() ||
            thermometer.row >= grid[thermometer.column].size()) {
            continue;
        }
        Marker& marker = markers[number - 1];
        const float temperature = grid[thermometer.column][thermometer.row].temperature;
        std::uint32_t bits = 0;
        std::memcpy(&bits, &temperature, sizeof bits);
        if (!marker.shown || bits != marker.shownBits) {
            marker.shown = true;
            marker.shownBits = bits;
            std::string text = labelText(number, temperature);
            if (text != marker.shownText) {
                marker.shownText = std::move(text);
                marker.label.setString(marker.shownText);
            }
        }

        // The square sits on the cell: the cell spans (column, row) to
        // (column + 1, row + 1), the square one unit more on every side.
        const float cellLeft = static_cast<float>(thermometer.column);
        const float cellTop = static_cast<float>(thermometer.row);
        const float squareLeft = cellLeft + 0.5f - squareSize / 2.0f;
        const float squareTop = cellTop + 0.5f - squareSize / 2.0f;
        marker.square.setPosition(squareLeft, squareTop);

        // The label to the right of the square, or to its left where the
        // view ends first.
        const sf::FloatRect bounds = marker.label.getLocalBounds();
        const float backingWidth = std::ceil(bounds.left + bounds.width) + 2.0f * padding;
        const float backingHeight = glyphHeight + 2.0f * padding;
        float backingLeft = std::round(squareLeft + squareSize + 1.0f + labelGap);
        if (backingLeft + backingWidth > viewRight) {
            backingLeft = std::round(squareLeft - 1.0f - labelGap - backingWidth);
        }
        const float backingTop = std::round(cellTop + 0.5f - backingHeight / 2.0f);
        marker.backing.setPosition(backingLeft, backingTop);
        marker.backing.setSize(sf::Vector2f(backingWidth, backingHeight));
        marker.label.setPosition(backingLeft + padding, backingTop + padding - glyphTop);

        target.draw(marker.backing, sf::RenderStates::Default);
        target.draw(marker.label, sf::RenderStates::Default);
        target.draw(marker.square, sf::RenderStates::Default);
    }
}
