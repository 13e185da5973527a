#pragma once

#include <array>

#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/Text.hpp>

// Every key and mouse button with what it does, in two columns on a light
// panel over the field, below the overlay lines.
class HelpPanel {
public:
    static constexpr std::size_t lineCount = 12;

    explicit HelpPanel(const sf::Font& font);

    // Draws in the target's current view, at a fixed place from its top-left.
    void draw(sf::RenderTarget& target);

    // Layout in view units.
    static constexpr float left = 10.0f;
    static constexpr float top = 44.0f;
    static constexpr float lineHeight = 11.0f;

private:
    sf::RectangleShape panel;
    std::array<sf::Text, lineCount> inputs;
    std::array<sf::Text, lineCount> actions;
    float actionColumn = 0.0f;
};
