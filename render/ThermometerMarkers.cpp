/*
 * Marks the pinned thermometers on the field with a coloured square and a small label. A call to
 * measure reads the temperatures, refreshes the label texts and records box sizes and pixel
 * positions in requests; the layout chooses places from these, and drawSquares and drawLabels then
 * draw. So measure must run first and the places must come from its latest result: a request
 * without a square is what makes both draws skip a marker.
 */
#include "ThermometerMarkers.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "OverlayLines.h"
#include "OverlayStyle.h"

namespace {

// Where glyphs of the overlay font at size 9 sit below a text's position.
constexpr float glyphTop = 2.0f;
constexpr float glyphHeight = 7.0f;

void setUpText(sf::Text& text, const sf::Font& font)
{
    text.setFont(font);
    text.setCharacterSize(9);
    text.setStyle(sf::Text::Regular);
    text.setFillColor(sf::Color::Black);
}

// A text on its backing, with the backing's one-pixel outline.
sf::Vector2f backedSize(const sf::Text& text, float padding)
{
    const sf::FloatRect bounds = text.getLocalBounds();
    // Padding and outline count on both sides: with padding 2 the height is 7 + 4 + 2 = 13.
    return sf::Vector2f(std::ceil(bounds.left + bounds.width) + 2.0f * padding + 2.0f,
                        glyphHeight + 2.0f * padding + 2.0f);
}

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
        setUpText(marker.label, font);
        setUpText(marker.number, font);
        marker.number.setString(std::to_string(index + 1));
        // Measured once, after the number's string is set, since that string does not change
        // again.
        requests[index].tagSize = backedSize(marker.number, padding);
    }
}

std::string ThermometerMarkers::labelText(std::size_t number, float temperature)
{
    return std::to_string(number) + ": " + kelvinText(temperature);
}

const MarkerRequests& ThermometerMarkers::measure(const sf::View& plateView, sf::Vector2f window,
                                                  const Thermometers& thermometers, const CellGrid& grid)
{
    for (std::size_t number = 1; number <= Thermometers::count; ++number) {
        const Thermometers::Thermometer& thermometer = thermometers.thermometer(number);
        Marker& marker = markers[number - 1];
        MarkerRequest& request = requests[number - 1];
        // A pin may lie outside the grid given; its square is cleared before the grid is indexed,
        // so neither draw shows it.
        if (!thermometer.pinned || thermometer.column >= grid.size() ||
            thermometer.row >= grid[thermometer.column].size()) {
            request.square.reset();
            continue;
        }
        const float temperature = grid[thermometer.column][thermometer.row].temperature;
        // Comparing bits makes a reading that stays NaN count as unchanged; as a float it never
        // equals itself and would be formatted on every call.
        std::uint32_t bits = 0;
        std::memcpy(&bits, &temperature, sizeof bits);
        if (!marker.shown || bits != marker.shownBits) {
            marker.shown = true;
            marker.shownBits = bits;
            std::string text = labelText(number, temperature);
            // 251.41 and 251.44 differ in their bits but read the same, "251.4", so the text is
            // left alone.
            if (text != marker.shownText) {
                marker.shownText = std::move(text);
                marker.label.setString(marker.shownText);
            }
        }
        request.labelSize = backedSize(marker.label, padding);

        // The square sits on the cell: the cell spans (column, row) to
        // (column + 1, row + 1), the square one unit more on every side.
        const float squareLeft = static_cast<float>(thermometer.column) + 0.5f - squareSize / 2.0f;
        const float squareTop = static_cast<float>(thermometer.row) + 0.5f - squareSize / 2.0f;
        marker.square.setPosition(squareLeft, squareTop);
        // For column 227 the square spans 226 to 229, and the box with its outline 225 to 230.
        request.square = viewBoxToPixels(
            plateView, window, sf::FloatRect(squareLeft - 1.0f, squareTop - 1.0f, squareSize + 2.0f, squareSize + 2.0f));
    }
    return requests;
}

void ThermometerMarkers::drawSquares(sf::RenderTarget& target)
{
    for (std::size_t index = 0; index < markers.size(); ++index) {
        if (requests[index].square) {
            target.draw(markers[index].square, sf::RenderStates::Default);
        }
    }
}

void ThermometerMarkers::drawLabels(sf::RenderTarget& target, const MarkerPlaces& places)
{
    for (std::size_t index = 0; index < markers.size(); ++index) {
        // Places, requests and markers share one index, the thermometer's number less one.
        const MarkerPlace& place = places[index];
        if (!requests[index].square || place.kind == MarkerPlace::Kind::None) {
            continue;
        }
        Marker& marker = markers[index];
        sf::Text& text = place.kind == MarkerPlace::Kind::Label ? marker.label : marker.number;
        // The box holds the backing's outline.
        const sf::Vector2f backingTopLeft(place.box.left + 1.0f, place.box.top + 1.0f);
        marker.backing.setPosition(backingTopLeft);
        // SFML draws the outline outside the rectangle's size, so a box 13 high holds a backing 11
        // high.
        marker.backing.setSize(sf::Vector2f(place.box.width - 2.0f, place.box.height - 2.0f));
        // Glyphs start glyphTop below the text's position; taking that off leaves exactly the
        // padding above them.
        text.setPosition(backingTopLeft.x + padding, backingTopLeft.y + padding - glyphTop);
        // Drawing a backing just before its own text lets a later marker cover an earlier one
        // cleanly where they overlap.
        target.draw(marker.backing, sf::RenderStates::Default);
        target.draw(text, sf::RenderStates::Default);
    }
}
