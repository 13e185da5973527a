#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include <SFML/System/Vector2.hpp>

#include "FrameInput.h"
#include "io/ViewSettings.h"
#include "render/ColourMap.h"
#include "sim/CellSizes.h"

// What the user has set up on top of the simulation: the view settings a
// scene keeps (io/ViewSettings.h), and the message, the stroke and pointer of
// the current frame and the nominal size. The time step, which the keys
// change too, belongs to the solver.
struct UiState : ViewSettings {
    // The line under the probe line: the brush's material after M, or the
    // newest line a user action printed; shown for messageFrames more frames.
    std::string message;
    // A second line under it, shown with it (a scene's question); empty for
    // none.
    std::string messageBelow;
    std::uint32_t messageFrames = 0;
    // What this frame paints, in window pixels.
    std::optional<StrokeRequest> stroke;
    // The pixel under the pointer, while the pointer is in the window.
    std::optional<sf::Vector2i> pointer;
    // What a load sizes the plate from and the view shows: the settings' size
    // at first, then the window's size after each resize.
    sf::Vector2u nominalSize;

    // The scale the field is painted on: the heat ramp while `heatScale` is
    // set, otherwise the one `hueMode` selects.
    ColourScale colourScale() const
    {
        if (heatScale) {
            return ColourScale::Heat;
        }
        return hueMode ? ColourScale::Hue : ColourScale::Grey;
    }

    // Takes the frame's toggles, stroke and pointer.
    void apply(const FrameRequest& request);
    double cellSizeMetres() const { return cellSizes[cellSizeIndex]; }

    // Takes the frame's presses of the cell-size key; true when there were
    // any, so the new size is to be shown.
    bool cycleCellSize(int presses);
    // Takes the frame's brush changes: temperature notches (kelvins each,
    // held to [lowest, highest]) and radius steps (held to 0 to
    // maxBrushRadius); true when there were any.
    bool changeBrush(float kelvins, int radiusSteps, float lowest, float highest);
    // Takes the frame's presses of M, for a library of `materialCount`
    // materials; true when there were any, so the brush is to be shown.
    bool chooseMaterial(int presses, std::size_t materialCount);
    // Shows `line` for `frames` frames from the next draw on, in place of any
    // message before it.
    void showMessage(const std::string& line, std::uint32_t frames);
    // The same with `below` on the row under it.
    void showMessage(const std::string& line, const std::string& below, std::uint32_t frames);
    // Whether the message shows in the frame being drawn; counts that frame
    // off its time.
    bool drawsMessage();
};

// One line, e.g. "paused, legend shown, help hidden, stroke: hot from (3, 4)
// to (9, 4), pointer at (9, 4)".
std::ostream& operator<<(std::ostream& out, const UiState& ui);
