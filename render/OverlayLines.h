#pragma once

#include <cstddef>
#include <string>

// The texts of the overlay lines that are not the frame-rate label, as pure
// functions of what they show.

// The time-step line: the time step in a string stream's default formatting
// (six significant digits: "0.001", "1e-05"), then " (paused)" while the
// field is not stepped.
std::string timeStepText(float timeStep, bool paused);

// A temperature as the probe line and the thermometers show it: rounded to
// one decimal, "251.4". A value that rounds to zero reads "0.0" whatever its
// sign; a value that is not a number reads "NaN", infinities "inf" and "-inf".
std::string temperatureText(float temperature);

// The probe line for cell (column, row): "(227, 128): 251.4", the temperature
// as temperatureText writes it.
std::string probeText(std::size_t column, std::size_t row, float temperature);

// The same, followed by the cell's material: "(227, 128): 251.4 Copper".
std::string probeText(std::size_t column, std::size_t row, float temperature, const std::string& material);

// The line shown after M: "Brush: Copper".
std::string brushText(const std::string& material);

// The lines below are in the world's units and in UTF-8 (they use the
// letters tau and the times sign, which the overlay font has).

// "251.4 K", the number as temperatureText writes it.
std::string kelvinText(float temperature);

// A length in millimetres in as few digits as it needs: "0.1 mm", "455 mm",
// "45.5 mm".
std::string millimetreText(double metres);

// The probe line with units: the cell, its centre's position in millimetres
// for cells of `cellSizeMetres`, and its temperature:
// "(227, 128) 227.5 × 128.5 mm: 251.4 K"; with a material, " Copper" after it.
std::string probeText(std::size_t column, std::size_t row, double cellSizeMetres, float temperature);
std::string probeText(std::size_t column, std::size_t row, double cellSizeMetres, float temperature,
                      const std::string& material);

// The clock line: the time of the field shown, what one step stands for, the
// cell and the plate, e.g. "t = 12.50 s   τ = 0.250 s   cell 1 mm   plate
// 455 × 256 mm". A `seconds` that is not finite says the field is the steady
// state ("t = steady state"); a τ that is not (time step 0) reads "τ = ∞".
std::string clockText(double seconds, double stepSeconds, double cellSizeMetres, std::size_t columns,
                      std::size_t rows);

// The line after the cell size changes: "Cell 0.1 mm: plate 45.5 × 25.6 mm".
std::string cellSizeText(double cellSizeMetres, std::size_t columns, std::size_t rows);

// The line after the brush's temperature or radius changes:
// "Brush: 305.0 K, radius 2 cells" ("1 cell", "0 cells: one cell").
std::string brushText(float temperature, int radius);

// The line when H, L or G asks for a panel that finds no room, naming what,
// hidden alone, would make room for it: "No room for the graph here: hide
// the help (H) or the legend (L), or enlarge the window."; with nothing to
// hide, "No room for the help here: enlarge the window."
std::string noRoomText(const std::string& panel, bool hideHelp, bool hideLegend, bool hideClockLine);

// The line shown the first time the hue ramp shows a cell beyond its 200 to
// 300 K.
std::string hueRampRepeatsText();

// A span of time back from now on the graph's axis: "12.5 s ago", or,
// when it is not finite (a steady state in the span), "steady state".
std::string secondsAgoText(double seconds);
