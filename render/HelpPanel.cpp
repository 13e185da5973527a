/*
 * Builds both columns of text once in the constructor, measures them to get the panel's two sizes,
 * and from then on draw just moves and draws them. Compact changes the line pitch alone, so both
 * sizes share one width. The texts keep a pointer to the font, so the font must outlive the panel.
 */
#include "HelpPanel.h"

#include <algorithm>
#include <cmath>


namespace {

const sf::Color panelColour(224, 224, 224);
constexpr float padding = 2.0f;
// Where glyphs of the overlay font at size 9 begin below a text's position.
constexpr float glyphTop = 2.0f;
constexpr float columnGap = 8.0f;

sf::Text makeLineText(const sf::Font& font, const char* string)
{
    sf::Text text;
    text.setFont(font);
    text.setCharacterSize(9);
    text.setStyle(sf::Text::Regular);
    text.setFillColor(sf::Color::Black);
    text.setString(string);
    return text;
}

} // namespace

HelpPanel::HelpPanel(const sf::Font& font, const std::vector<HelpLine>& lines)
{
    float actionWidth = 0.0f;
    for (const HelpLine& line : lines) {
        inputs.push_back(makeLineText(font, line.keys));
        actions.push_back(makeLineText(font, line.action));
        const sf::FloatRect input = inputs.back().getLocalBounds();
        const sf::FloatRect action = actions.back().getLocalBounds();
        // The widest keys set where the second column starts: a right edge at 30.4 gives 31 + 8 =
        // 39. left is added because a glyph's bounds need not begin at the text's origin.
        actionColumn = std::max(actionColumn, std::ceil(input.left + input.width) + columnGap);
        actionWidth = std::max(actionWidth, std::ceil(action.left + action.width));
    }
    const float width = actionColumn + actionWidth + 2.0f * padding;
    const auto height = [&lines](float pitch) {
        // The last line needs no spare unit below it: three lines at pitch 10 give 30 - 1 + 4 =
        // 33.
        return pitch * static_cast<float>(lines.size()) - 1.0f + 2.0f * padding;
    };
    fullSize = sf::Vector2f(width, height(lineHeight));
    compactSize = sf::Vector2f(width, height(compactLineHeight));
    panel.setFillColor(panelColour);
    panel.setSize(fullSize);
}

void HelpPanel::draw(sf::RenderTarget& target, sf::Vector2f topLeft, bool compact)
{
    const float x = std::round(topLeft.x);
    const float y = std::round(topLeft.y);
    const float pitch = compact ? compactLineHeight : lineHeight;

    if (panel.getSize() != size(compact)) {
        panel.setSize(size(compact));
    }
    panel.setPosition(x, y);
    target.draw(panel, sf::RenderStates::Default);
    for (std::size_t line = 0; line < inputs.size(); ++line) {
        // Taking glyphTop off puts the glyphs, not the text's position, padding below the panel's
        // top: for y = 40 the first text sits at 40 and its glyphs begin at 42.
        const float lineTop = y + padding - glyphTop + pitch * static_cast<float>(line);
        inputs[line].setPosition(x + padding, lineTop);
        target.draw(inputs[line], sf::RenderStates::Default);
        actions[line].setPosition(x + padding + actionColumn, lineTop);
        target.draw(actions[line], sf::RenderStates::Default);
    }
}
