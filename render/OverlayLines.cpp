#include "OverlayLines.h"

#include <cmath>
#include <cstdio>
#include <sstream>

std::string temperatureText(float temperature)
{
    if (std::isnan(temperature)) {
        return "NaN";  // the C library writes "-nan" for some NaNs
    }
    if (std::isinf(temperature)) {
        return temperature > 0.0f ? "inf" : "-inf";
    }
    // Wide enough for the largest float written in full with one decimal.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(temperature));
    std::string text = buffer;
    if (text == "-0.0") {
        text = "0.0";
    }
    return text;
}

std::string timeStepText(float timeStep, bool paused)
{
    std::ostringstream text;
    text << timeStep;
    if (paused) {
        text << " (paused)";
    }
    return text.str();
}

std::string probeText(std::size_t column, std::size_t row, float temperature)
{
    return "(" + std::to_string(column) + ", " + std::to_string(row) + "): " + temperatureText(temperature);
}

std::string probeText(std::size_t column, std::size_t row, float temperature, const std::string& material)
{
    return probeText(column, row, temperature) + " " + material;
}

std::string brushText(const std::string& material)
{
    return "Brush: " + material;
}
