#pragma once

#include <array>

#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/Sprite.hpp>
#include <SFML/Graphics/Text.hpp>
#include <SFML/Graphics/Texture.hpp>

#include "ColourMap.h"

// The colour scale as a vertical bar along the right edge of the view: one
// view unit per degree, 300 at the top and 200 at the bottom, with 300, 250
// and 200 marked on a light panel. Its colours are the field's own, in the
// colour mode it is drawn with.
class ColourLegend {
public:
    // Builds the labels; needs a graphics context (a window) for the bar.
    explicit ColourLegend(const sf::Font& font);

    // The panel's size, in units of the view it is drawn in.
    sf::Vector2f size() const;

    // Draws the panel with its top-left corner at `topLeft` of the target's
    // current view. Repaints the bar only when the colour scale differs from
    // the last draw.
    void draw(sf::RenderTarget& target, ColourScale scale, sf::Vector2f topLeft);

    // Layout in view units; at the window's top-right corner the bar ends
    // rightMargin from the right edge and begins barTop from the top.
    static constexpr float barWidth = 8.0f;
    static constexpr float barTop = 10.0f;
    static constexpr float rightMargin = 4.0f;
    static constexpr unsigned degrees = 101;  // rows 300, 299, ..., 200

private:
    void paintBar(ColourScale scale);

    sf::Image barImage;
    sf::Texture barTexture;
    sf::Sprite bar;
    sf::RectangleShape panel;
    std::array<sf::RectangleShape, 3> ticks;
    std::array<sf::Text, 3> labels;
    float labelWidth = 0.0f;
    bool barPainted = false;
    ColourScale barScale = ColourScale::Hue;
};
