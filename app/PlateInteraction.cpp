#include "PlateInteraction.h"

#include <cmath>

#include <SFML/Window/Keyboard.hpp>

#include "sim/PlateEditing.h"

namespace {

// Where the centre of a pixel lies in the world, as the field is drawn there:
// the rasteriser colours a pixel by what covers its centre. Mapping the
// pixel's corner instead would put a pixel that shows cell 100 at 99.99998.
sf::Vector2f pixelCentre(const sf::RenderWindow& window, sf::Vector2i pixel)
{
    const sf::Vector2f corner = window.mapPixelToCoords(pixel);
    const sf::Vector2f farCorner = window.mapPixelToCoords(pixel + sf::Vector2i(1, 1));
    return (corner + farCorner) / 2.0f;
}

} // namespace

std::optional<GridCell> cellAt(sf::Vector2f position, const CellGrid& grid)
{
    // Written so that NaN fails every test.
    if (!(position.x >= 0.0f && position.y >= 0.0f)) {
        return std::nullopt;
    }
    const double column = std::floor(static_cast<double>(position.x));
    const double row = std::floor(static_cast<double>(position.y));
    if (!(column < static_cast<double>(grid.size()))) {
        return std::nullopt;
    }
    const auto i = static_cast<std::size_t>(column);
    if (!(row < static_cast<double>(grid[i].size()))) {
        return std::nullopt;
    }
    return GridCell{i, static_cast<std::size_t>(row)};
}

void PlateInteraction::movePointer(int x, int y, const sf::RenderWindow& window)
{
    pointer = sf::Vector2i(x, y);
    const sf::Vector2u size = window.getSize();
    // While a button is held the pointer is followed outside the window too.
    pointerInWindow = x >= 0 && y >= 0 && static_cast<unsigned>(x) < size.x && static_cast<unsigned>(y) < size.y;
}

void PlateInteraction::handleEvent(const sf::Event& event, const sf::RenderWindow& window)
{
    switch (event.type) {
    case sf::Event::MouseMoved:
        movePointer(event.mouseMove.x, event.mouseMove.y, window);
        break;
    case sf::Event::MouseLeft:
        pointerInWindow = false;
        break;
    case sf::Event::MouseButtonPressed:
        movePointer(event.mouseButton.x, event.mouseButton.y, window);
        if (event.mouseButton.button != sf::Mouse::Left && event.mouseButton.button != sf::Mouse::Right) {
            break;
        }
        if (!strokeActive || strokeEnding) {
            // A stroke starts where the button went down, or, after a release
            // within the same frame, goes on from where it had got to.
            if (!strokeActive) {
                strokeFrom = pointer;
            }
            strokeActive = true;
            strokeEnding = false;
            strokeButton = event.mouseButton.button;
        }
        break;
    case sf::Event::MouseButtonReleased:
        movePointer(event.mouseButton.x, event.mouseButton.y, window);
        if (strokeActive && event.mouseButton.button == strokeButton) {
            strokeEnding = true;
        }
        break;
    case sf::Event::KeyPressed:
        switch (event.key.code) {
        case sf::Keyboard::Space:
            paused = !paused;
            break;
        case sf::Keyboard::P:
            saveRequested = true;
            break;
        case sf::Keyboard::L:
            legendVisible = !legendVisible;
            break;
        case sf::Keyboard::H:
            helpVisible = !helpVisible;
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
}

bool PlateInteraction::paint(const sf::RenderWindow& window, CellGrid& grid)
{
    if (!strokeActive) {
        return false;
    }
    PaintKind kind = PaintKind::Cold;
    if (strokeButton == sf::Mouse::Left) {
        const bool shift =
            sf::Keyboard::isKeyPressed(sf::Keyboard::LShift) || sf::Keyboard::isKeyPressed(sf::Keyboard::RShift);
        kind = shift ? PaintKind::Free : PaintKind::Hot;
    }
    const sf::Vector2f from = pixelCentre(window, strokeFrom);
    const sf::Vector2f to = pixelCentre(window, pointer);
    const bool changed = paintStroke(grid, PlatePoint{from.x, from.y}, PlatePoint{to.x, to.y}, kind);
    strokeFrom = pointer;
    if (strokeEnding) {
        strokeActive = false;
        strokeEnding = false;
    }
    return changed;
}

std::optional<GridCell> PlateInteraction::pointedCell(const sf::RenderWindow& window, const CellGrid& grid) const
{
    if (!pointerInWindow) {
        return std::nullopt;
    }
    return cellAt(pixelCentre(window, pointer), grid);
}

bool PlateInteraction::takeSaveRequest()
{
    const bool requested = saveRequested;
    saveRequested = false;
    return requested;
}
