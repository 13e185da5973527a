#include "PlateInteraction.h"

#include <cmath>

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

std::optional<GridCell> cellUnder(const sf::RenderWindow& window, sf::Vector2i pixel, const CellGrid& grid)
{
    return cellAt(pixelCentre(window, pixel), grid);
}

bool paintAlong(const sf::RenderWindow& window, const StrokeRequest& stroke, CellGrid& grid, std::int32_t material,
                Brush brush)
{
    bool changed = false;
    sf::Vector2f from = pixelCentre(window, stroke.from);
    for (std::size_t index = 0; index <= stroke.throughCount; ++index) {
        const sf::Vector2f to =
            pixelCentre(window, index < stroke.throughCount ? stroke.through[index] : stroke.to);
        const PlatePoint start{from.x, from.y};
        const PlatePoint end{to.x, to.y};
        changed = (stroke.material ? paintMaterial(grid, start, end, material, brush.radius)
                                   : paintStroke(grid, start, end, stroke.kind, brush)) ||
                  changed;
        from = to;
    }
    return changed;
}
