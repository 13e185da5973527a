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
