#include "UiState.h"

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

void UiState::apply(const FrameRequest& request)
{
    paused = paused != request.togglePause;
    legendVisible = legendVisible != request.toggleLegend;
    helpVisible = helpVisible != request.toggleHelp;
    stroke = request.stroke;
    pointer = request.pointer;
}

std::ostream& operator<<(std::ostream& out, const UiState& ui)
{
    out << (ui.paused ? "paused" : "running") << ", legend " << (ui.legendVisible ? "shown" : "hidden") << ", help "
        << (ui.helpVisible ? "shown" : "hidden") << ", stroke: ";
    if (ui.stroke) {
        out << kindName(ui.stroke->kind) << " from " << ui.stroke->from << " to " << ui.stroke->to;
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
