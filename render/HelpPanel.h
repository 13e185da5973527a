#pragma once

#include <vector>

#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/Text.hpp>

// One line of the help panel: keys or buttons, and what they do.
struct HelpLine {
    const char* keys;
    const char* action;
};

// Lines of keys and what they do, in two columns on a light panel over the
// field, below the overlay lines. The caller says which lines: the panel
// knows nothing of the keys.
class HelpPanel {
public:
    HelpPanel(const sf::Font& font, const std::vector<HelpLine>& lines);

    // Draws in the target's current view, at a fixed place from its top-left.
    void draw(sf::RenderTarget& target);

    // Layout in view units.
    static constexpr float left = 10.0f;
    static constexpr float top = 44.0f;
    static constexpr float lineHeight = 11.0f;

private:
    sf::RectangleShape panel;
    std::vector<sf::Text> inputs;
    std::vector<sf::Text> actions;
    float actionColumn = 0.0f;
};
