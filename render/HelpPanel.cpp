#include "HelpPanel.h"

#include <algorithm>
#include <cmath>

#include <SFML/Graphics/View.hpp>

namespace {

const sf::Color panelColour(224, 224, 224);
constexpr float padding = 4.0f;
constexpr float columnGap = 8.0f;

struct HelpLine {
    const char* input;
    const char* action;
};

constexpr std::array<HelpLine, HelpPanel::lineCount> helpLines = {{
    {"1 to 6", "load an initial condition"},
    {"7 8 9 0", "reset the view and the solver"},
    {"Up / Down", "time step x 10 / x 0.1"},
    {"T", "hue or grey colour scale"},
    {"Q", "quit"},
    {"Left drag", "fix cells at 300"},
    {"Right drag", "fix cells at 200"},
    {"Shift + Left drag", "free cells (edges insulate)"},
    {"Space", "pause or resume"},
    {"P", "save the window as pelmora-N.png"},
    {"L", "colour legend"},
    {"H", "this help"},
}};

void setUpText(sf::Text& text, const sf::Font& font, const char* string)
{
    text.setFont(font);
    text.setCharacterSize(9);
    text.setStyle(sf::Text::Regular);
    text.setFillColor(sf::Color::Black);
    text.setString(string);
}

} // namespace

HelpPanel::HelpPanel(const sf::Font& font)
{
    float actionWidth = 0.0f;
    for (std::size_t line = 0; line < lineCount; ++line) {
        setUpText(inputs[line], font, helpLines[line].input);
        setUpText(actions[line], font, helpLines[line].action);
        const sf::FloatRect input = inputs[line].getLocalBounds();
        const sf::FloatRect action = actions[line].getLocalBounds();
        actionColumn = std::max(actionColumn, std::ceil(input.left + input.width) + columnGap);
        actionWidth = std::max(actionWidth, std::ceil(action.left + action.width));
    }
    panel.setFillColor(panelColour);
    panel.setSize(sf::Vector2f(actionColumn + actionWidth + 2.0f * padding,
                               lineHeight * static_cast<float>(lineCount) + 2.0f * padding));
}

void HelpPanel::draw(sf::RenderTarget& target)
{
    const sf::View& view = target.getView();
    const float viewLeft = view.getCenter().x - view.getSize().x / 2.0f;
    const float viewTop = view.getCenter().y - view.getSize().y / 2.0f;
    const float x = std::round(viewLeft + left);
    const float y = std::round(viewTop + top);

    panel.setPosition(x, y);
    target.draw(panel, sf::RenderStates::Default);
    for (std::size_t line = 0; line < lineCount; ++line) {
        const float lineTop = y + padding + lineHeight * static_cast<float>(line);
        inputs[line].setPosition(x + padding, lineTop);
        target.draw(inputs[line], sf::RenderStates::Default);
        actions[line].setPosition(x + padding + actionColumn, lineTop);
        target.draw(actions[line], sf::RenderStates::Default);
    }
}
