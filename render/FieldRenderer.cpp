#include "FieldRenderer.h"

#include <algorithm>
#include <cmath>

#include "ColourMap.h"

// The scale's bounds are 200 and 300 for every field the program makes; the
// scan keeps the rule that gives them, under which a field whose every value
// is beyond those limits (or an empty one) keeps the extreme bounds and so
// paints without dividing by a zero or non-finite range.
ScaleBounds scaleBounds(const CellGrid& grid)
{
    ScaleBounds bounds{3.4028235e38f, 1.1754944e-38f};
    for (const auto& column : grid) {
        for (const Cell& cell : column) {
            const float v = cell.temperature;
            if (v > bounds.upper) {
                bounds.upper = 300.0f;
            }
            if (v < bounds.lower) {
                bounds.lower = 200.0f;
            }
        }
    }
    return bounds;
}

CellRange cellsUnder(const sf::View& view, sf::Vector2f window, const sf::FloatRect& box, GridSize size)
{
    const sf::Vector2f viewSize = view.getSize();
    const sf::Vector2f topLeft = view.getCenter() - viewSize / 2.0f;
    const float x = viewSize.x / window.x;
    const float y = viewSize.y / window.y;
    // A bound in cells, held to the grid (a NaN to its start).
    const auto cell = [](float unit, std::size_t cells) {
        return unit > 0.0f ? static_cast<std::size_t>(std::min(unit, static_cast<float>(cells))) : std::size_t{0};
    };
    CellRange range;
    range.left = cell(std::floor(topLeft.x + box.left * x), size.columns);
    range.top = cell(std::floor(topLeft.y + box.top * y), size.rows);
    range.right = cell(std::ceil(topLeft.x + (box.left + box.width) * x), size.columns);
    range.bottom = cell(std::ceil(topLeft.y + (box.top + box.height) * y), size.rows);
    return range;
}

bool viewReachesPastGrid(const sf::View& view, const CellGrid& grid)
{
    const auto columns = static_cast<float>(grid.size());
    const auto rows = grid.empty() ? 0.0f : static_cast<float>(grid.front().size());
    const sf::Vector2f topLeft = view.getCenter() - view.getSize() / 2.0f;
    const sf::Vector2f bottomRight = view.getCenter() + view.getSize() / 2.0f;
    return topLeft.x < 0.0f || topLeft.y < 0.0f || bottomRight.x > columns || bottomRight.y > rows;
}

void FieldPicture::paintTemperatures(const CellGrid& grid, ColourScale scale)
{
    const ScaleBounds bounds = scaleBounds(grid);
    const float range = bounds.upper - bounds.lower;
    // The extremes, taken in the same pass (a NaN changes neither).
    float lowest = bounds.lower;
    float highest = bounds.upper;
    for (std::uint32_t i = 0; i < field.columns; ++i) {
        const auto& column = grid[i];
        for (std::uint32_t j = 0; j < field.rows; ++j) {
            const float temperature = column[j].temperature;
            lowest = temperature < lowest ? temperature : lowest;
            highest = temperature > highest ? temperature : highest;
            const float t = (temperature - bounds.lower) / range;
            pixels.setPixel(i, j, temperatureColour(t, scale));
        }
    }
    paintedBeyondScale = lowest < bounds.lower - scaleSlack || highest > bounds.upper + scaleSlack;
}

void FieldPicture::paintBoundaries(const CellGrid& grid, const std::vector<CellRange>& plainCells)
{
    const sf::Color shade(boundaryShade, boundaryShade, boundaryShade, 255);
    const auto plain = [&plainCells](std::size_t i, std::size_t j) {
        for (const CellRange& range : plainCells) {
            if (i >= range.left && i < range.right && j >= range.top && j < range.bottom) {
                return true;
            }
        }
        return false;
    };
    for (std::uint32_t i = 0; i < field.columns; ++i) {
        for (std::uint32_t j = 0; j < field.rows; ++j) {
            if (differsRightOrBelow(grid, i, j) && !plain(i, j)) {
                pixels.setPixel(i, j, shade);
            }
        }
    }
}

bool FieldPicture::paint(const CellGrid& grid, ColourScale scale, bool boundaries,
                         const std::vector<CellRange>& plainCells)
{
    // A grid without columns (a window narrower than 3 pixels) has no first
    // column to measure: it is an empty field.
    const GridSize size = gridSize(grid);
    const bool resized = size.columns != field.columns || size.rows != field.rows;
    if (resized) {
        field = size;
        pixels.create(size.columns, size.rows, sf::Color(0, 0, 0, 255));
    }
    paintTemperatures(grid, scale);
    if (boundaries) {
        paintBoundaries(grid, plainCells);
    }
    return resized;
}

void FieldRenderer::draw(sf::RenderWindow& window, const CellGrid& grid, ColourScale scale, bool boundaries,
                         const std::vector<CellRange>& plainCells)
{
    if (picture.paint(grid, scale, boundaries, plainCells)) {
        texture.create(picture.size().columns, picture.size().rows);
        sprite.setTexture(texture, true);
    }
    // An empty image has no pixels to upload, and a texture that could not be
    // created at this size must not receive them.
    if (picture.size().columns == 0 || picture.size().rows == 0 || texture.getSize() != picture.image().getSize()) {
        return;
    }
    texture.update(picture.image());
    window.draw(sprite, sf::RenderStates::Default);
}
