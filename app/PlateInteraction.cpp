#include "PlateInteraction.h"

#include <cmath>

#include <SFML/Graphics/Rect.hpp>

#include "sim/InitialConditions.h"
#include "sim/PlateEditing.h"

namespace {

// A pixel's corner on the plate, as sf::RenderTarget::mapPixelToCoords maps
// it for a window of `windowSize` pixels: the view's viewport in whole
// pixels, the pixel in its normalised coordinates, then the view's inverse
// transform.
sf::Vector2f pixelCorner(const sf::View& view, sf::Vector2u windowSize, sf::Vector2i pixel)
{
    const float width = static_cast<float>(windowSize.x);
    const float height = static_cast<float>(windowSize.y);
    const sf::FloatRect& share = view.getViewport();
    const sf::IntRect viewport(static_cast<int>(0.5f + width * share.left), static_cast<int>(0.5f + height * share.top),
                               static_cast<int>(0.5f + width * share.width),
                               static_cast<int>(0.5f + height * share.height));
    sf::Vector2f normalised;
    normalised.x = -1.0f + 2.0f * static_cast<float>(pixel.x - viewport.left) / static_cast<float>(viewport.width);
    normalised.y = 1.0f - 2.0f * static_cast<float>(pixel.y - viewport.top) / static_cast<float>(viewport.height);
    return view.getInverseTransform().transformPoint(normalised);
}

// Where the centre of a pixel lies on the plate, as the field is drawn there:
// the rasteriser colours a pixel by what covers its centre. Mapping the
// pixel's corner instead would put a pixel that shows cell 100 at 99.99998.
sf::Vector2f pixelCentre(const sf::View& view, sf::Vector2u windowSize, sf::Vector2i pixel)
{
    const sf::Vector2f corner = pixelCorner(view, windowSize, pixel);
    const sf::Vector2f farCorner = pixelCorner(view, windowSize, pixel + sf::Vector2i(1, 1));
    return (corner + farCorner) / 2.0f;
}

} // namespace

sf::View nominalView(sf::Vector2u nominalSize)
{
    const float viewWidth = static_cast<float>(nominalSize.x) / static_cast<float>(nominalPixelsPerCell);
    const float viewHeight = static_cast<float>(nominalSize.y) / static_cast<float>(nominalPixelsPerCell);
    return sf::View(sf::FloatRect(0.0f, 0.0f, viewWidth, viewHeight));
}

sf::View sceneView(GridSize size, sf::Vector2u nominalSize)
{
    if (size.columns == nominalSize.x / nominalPixelsPerCell && size.rows == nominalSize.y / nominalPixelsPerCell) {
        return nominalView(nominalSize);
    }
    return sf::View(sf::FloatRect(0.0f, 0.0f, static_cast<float>(size.columns), static_cast<float>(size.rows)));
}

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

std::optional<GridCell> cellUnder(const sf::View& view, sf::Vector2u windowSize, sf::Vector2i pixel,
                                  const CellGrid& grid)
{
    return cellAt(pixelCentre(view, windowSize, pixel), grid);
}

bool paintAlong(const sf::View& view, sf::Vector2u windowSize, const StrokeRequest& stroke, CellGrid& grid,
                std::int32_t material, Brush brush)
{
    bool changed = false;
    sf::Vector2f from = pixelCentre(view, windowSize, stroke.from);
    for (std::size_t index = 0; index <= stroke.throughCount; ++index) {
        const sf::Vector2f to =
            pixelCentre(view, windowSize, index < stroke.throughCount ? stroke.through[index] : stroke.to);
        const PlatePoint start{from.x, from.y};
        const PlatePoint end{to.x, to.y};
        changed = (stroke.material ? paintMaterial(grid, start, end, material, brush.radius)
                                   : paintStroke(grid, start, end, stroke.kind, brush)) ||
                  changed;
        from = to;
    }
    return changed;
}
