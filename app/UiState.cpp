/*
 * Applies one frame's input to the user's settings and counts down the message on screen. Toggles,
 * stroke and pointer arrive together through apply(), while the brush, cell size and message have
 * methods of their own. Those for the brush and cell size return whether there was input to show,
 * even if a limit left the value unchanged.
 */
#include "UiState.h"

#include <algorithm>
#include <iterator>

namespace {

const char* kindName(PaintKind kind)
{
    switch (kind) {
    case PaintKind::Hot:
        return "hot";
    case PaintKind::Cold:
        return "cold";
    case PaintKind::Free:
        return "free";
    }
    return "?";
}

std::ostream& operator<<(std::ostream& out, sf::Vector2i pixel)
{
    return out << "(" << pixel.x << ", " << pixel.y << ")";
}

} // namespace

bool UiState::chooseMaterial(int presses, std::size_t materialCount)
{
    if (presses <= 0 || materialCount == 0) {
        return false;
    }
    const auto count = static_cast<std::int32_t>(materialCount);
    // Reducing presses first keeps the sum below twice the count. With 3 materials, brush 2 and 4
    // presses, (2 + 1) % 3 gives 0.
    brushMaterial = (brushMaterial + presses % count) % count;
    return true;
}

bool UiState::cycleCellSize(int presses)
{
    if (presses <= 0) {
        return false;
    }
    cellSizeIndex = (cellSizeIndex + static_cast<std::size_t>(presses)) % std::size(cellSizes);
    return true;
}

bool UiState::changeBrush(float kelvins, int radiusSteps, float lowest, float highest)
{
    if (kelvins == 0.0f && radiusSteps == 0) {
        return false;
    }
    // Tables that share no temperature give lowest above highest, for which std::clamp is
    // undefined; the temperature then stays put and only the radius changes.
    if (lowest <= highest) {
        brush.temperature = std::clamp(brush.temperature + kelvins, lowest, highest);
    }
    brush.radius = std::clamp(brush.radius + radiusSteps, 0, maxBrushRadius);
    return true;
}

void UiState::showMessage(const std::string& line, std::uint32_t frames)
{
    showMessage(line, std::string(), frames);
}

void UiState::showMessage(const std::string& line, const std::string& below, std::uint32_t frames)
{
    message = line;
    messageBelow = below;
    messageFrames = frames;
}

bool UiState::drawsMessage()
{
    if (messageFrames == 0) {
        return false;
    }
    // Each call uses up one frame, so call this once per draw: a message set for 2 frames gives
    // true twice, then false.
    --messageFrames;
    return true;
}

void UiState::apply(const FrameRequest& request)
{
    // For booleans, != flips the setting when the request is true and keeps it when false.
    paused = paused != request.togglePause;
    legendVisible = legendVisible != request.toggleLegend;
    helpVisible = helpVisible != request.toggleHelp;
    graphVisible = graphVisible != request.toggleGraph;
    materialBoundariesHidden = materialBoundariesHidden != request.toggleMaterialBoundaries;
    hueMode = hueMode != request.flipColourMode;
    heatScale = heatScale != request.toggleHeatScale;
    clockVisible = clockVisible != request.toggleClock;
    // Replaced every frame, so a frame without a stroke or pointer clears the last one.
    stroke = request.stroke;
    pointer = request.pointer;
}

std::ostream& operator<<(std::ostream& out, const UiState& ui)
{
    out << (ui.paused ? "paused" : "running") << ", legend " << (ui.legendVisible ? "shown" : "hidden") << ", help "
        << (ui.helpVisible ? "shown" : "hidden") << ", graph " << (ui.graphVisible ? "shown" : "hidden")
        << ", brush material " << ui.brushMaterial << ", boundaries "
        << (ui.materialBoundariesHidden ? "hidden" : "shown") << ", stroke: ";
    if (ui.stroke) {
        out << (ui.stroke->material ? "material" : kindName(ui.stroke->kind)) << " from " << ui.stroke->from << " to " << ui.stroke->to;
    } else {
        out << "none";
    }
    out << ", pointer ";
    if (ui.pointer) {
        out << "at " << *ui.pointer;
    } else {
        out << "outside";
    }
    return out;
}
