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
// field. The caller says which lines and where: the panel knows nothing of
// the keys.
class HelpPanel {
public:
    HelpPanel(const sf::Font& font, const std::vector<HelpLine>& lines);

    // The panel's size, in units of the view it is drawn in: with its lines
    // lineHeight apart, or, `compact`, compactLineHeight apart.
    sf::Vector2f size(bool compact = false) const { return compact ? compactSize : fullSize; }

    // Draws the panel with its top-left corner at `topLeft` of the target's
    // current view.
    void draw(sf::RenderTarget& target, sf::Vector2f topLeft, bool compact = false);

    // Layout in view units: the lines as close as the overlay lines, so that
    // every key fits the opening window below them. Compact, only the
    // descenders of one line touch the next, so that the panel also fits
    // below the clock line there.
    static constexpr float lineHeight = 10.0f;
    static constexpr float compactLineHeight = 9.0f;

private:
    sf::RectangleShape panel;
    sf::Vector2f fullSize;
    sf::Vector2f compactSize;
    std::vector<sf::Text> inputs;
    std::vector<sf::Text> actions;
    float actionColumn = 0.0f;
};
