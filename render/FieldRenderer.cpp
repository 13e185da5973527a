#include "FieldRenderer.h"

#include "ColourMap.h"

sf::Color FieldRenderer::temperatureColour(float t) const
{
    return ::temperatureColour(t, colourScale());
}

ColourScale FieldRenderer::colourScale() const
{
    if (heatScale) {
        return ColourScale::Heat;
    }
    return hueMode ? ColourScale::Hue : ColourScale::Grey;
}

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

void FieldRenderer::draw(sf::RenderWindow& window, const CellGrid& grid, bool materialBoundaries)
{
    // A grid without columns (a window narrower than 3 pixels) has no first
    // column to measure: it is an empty field.
    const auto columns = static_cast<std::uint32_t>(grid.size());
    const auto rows = columns > 0 ? static_cast<std::uint32_t>(grid.front().size()) : 0u;
    if (columns != fieldWidth || rows != fieldHeight) {
        fieldWidth = columns;
        fieldHeight = rows;
        image.create(columns, rows, sf::Color(0, 0, 0, 255));
        texture.create(columns, rows);
        sprite.setTexture(texture, true);
    }

    const ScaleBounds bounds = scaleBounds(grid);
    const float range = bounds.upper - bounds.lower;
    const ColourScale scale = colourScale();
    const std::int32_t firstMaterial = fieldHeight > 0 ? grid.front().front().materialIndex : 0;
    bool another = false;
    for (std::uint32_t i = 0; i < fieldWidth; ++i) {
        const auto& column = grid[i];
        for (std::uint32_t j = 0; j < fieldHeight; ++j) {
            const float t = (column[j].temperature - bounds.lower) / range;
            image.setPixel(i, j, ::temperatureColour(t, scale));
            another = another || column[j].materialIndex != firstMaterial;
        }
    }
    severalMaterials = another;
    if (severalMaterials && materialBoundaries) {
        const sf::Color shade(boundaryShade, boundaryShade, boundaryShade, 255);
        for (std::uint32_t i = 0; i < fieldWidth; ++i) {
            const auto& column = grid[i];
            for (std::uint32_t j = 0; j < fieldHeight; ++j) {
                const std::int32_t material = column[j].materialIndex;
                if ((i + 1 < fieldWidth && grid[i + 1][j].materialIndex != material) ||
                    (j + 1 < fieldHeight && column[j + 1].materialIndex != material)) {
                    image.setPixel(i, j, shade);
                }
            }
        }
    }

    // An empty image has no pixels to upload, and a texture that could not be
    // created at this size must not receive them.
    if (fieldWidth == 0 || fieldHeight == 0 || texture.getSize() != image.getSize()) {
        return;
    }
    texture.update(image);
    window.draw(sprite, sf::RenderStates::Default);
}
