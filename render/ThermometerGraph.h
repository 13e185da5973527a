#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/Text.hpp>
#include <SFML/Graphics/Vertex.hpp>

#include "sim/Thermometers.h"

// The readings of the last 600 stepped frames, one line per thermometer in its
// colour and labelled with its number at its newest reading, on a panel at
// the bottom-right of the window. The vertical axis is marked at 200, 250 and
// 300 K and widens to any reading beyond them, its ends then labelled too; the
// horizontal axis spans 600 stepped frames, its ticks labelled with the
// simulated seconds back from now. Nothing is allocated once the
// first draw has sized the vertex buffers, but a label whose text changes.
class ThermometerGraph {
public:
    explicit ThermometerGraph(const sf::Font& font);

    // Draws the panel with its top-left corner at `topLeft` of the target's
    // current view.
    // `cellSizeMetres` scales the recorded times to seconds.
    void draw(sf::RenderTarget& target, const Thermometers& thermometers, sf::Vector2f topLeft,
              double cellSizeMetres);

    // The panel's size in view units, and its place at the window's
    // bottom-right corner: margin from either edge.
    static constexpr float width = 220.0f;
    static constexpr float height = 110.0f;
    static constexpr float margin = 10.0f;

    // The plot's vertical range for the readings in view: 200 to 300 widened
    // to every finite reading. Used by the draw; public for its tests.
    struct Range {
        double low;
        double high;
    };
    static Range rangeOf(const Thermometers& thermometers);

    // The simulated seconds from the reading `framesBack` stepped frames ago
    // to the newest, for cells of `cellSizeMetres`; none when that frame has
    // no reading kept. Not finite when a steady state lies between them.
    static std::optional<double> secondsBack(const Thermometers& thermometers, std::size_t framesBack,
                                             double cellSizeMetres);

private:
    struct Mark {
        double value;
        sf::Text* label;  // null for a mark without a label
    };

    void layOutAxis(float plotLeft, float plotTop, float plotRight, float plotBottom, const Range& range);
    void layOutLines(float plotLeft, float plotTop, float plotRight, float plotBottom, const Range& range,
                     const Thermometers& thermometers);
    void layOutNumbers(float plotRight, float plotTop, float plotBottom, const Range& range,
                       const Thermometers& thermometers);
    // Sets `text` to the value written with four significant digits, when
    // that differs from what it shows.
    static void setBoundLabel(sf::Text& text, std::array<char, 32>& shown, double value);
    // Sets a time label to `text` when that differs from what it shows.
    void setTimeLabel(std::size_t index, const std::string& text);

    sf::RectangleShape panel;
    sf::RectangleShape plot;
    std::array<sf::Text, 3> valueLabels;  // 300, 250, 200
    std::array<sf::Text, 2> boundLabels;  // the widened top and bottom
    std::array<std::array<char, 32>, 2> boundTexts{};
    std::array<bool, 2> boundShown{};
    std::array<bool, 3> valueShown{};
    std::array<sf::Text, 3> frameLabels;  // seconds back at the left, the middle; now
    std::array<std::string, 2> frameTexts;
    std::array<sf::Text, Thermometers::count> numbers;
    std::array<bool, Thermometers::count> numberShown{};
    std::vector<sf::Vertex> axisVertices;  // grid lines and ticks
    std::vector<sf::Vertex> lineVertices;  // pairs: one segment per two readings
};
