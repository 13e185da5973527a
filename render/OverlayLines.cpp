/*
 * Turns the simulation's numbers into the text of the overlay's lines and messages, holding no
 * state and drawing nothing. The functions build on one another: temperatureText writes the bare
 * number, kelvinText adds the unit, and the probe, brush and clock lines join these with positions
 * and sizes. Lengths come in as metres and are shown in millimetres.
 */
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
    // A small negative such as -0.04 rounds to "-0.0"; the sign is dropped so that zero reads the
    // same from either side.
    if (text == "-0.0") {
        text = "0.0";
    }
    return text;
}

std::string timeStepText(float timeStep, bool paused)
{
    // The stream's default format gives up to six significant digits without trailing zeros, so
    // 0.25 stays "0.25".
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

namespace {

// printf's "%g" with `digits` significant digits: no trailing zeros.
std::string shortNumber(double value, int digits)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
    return buffer;
}

// The unit is written once, after the height: 200 by 100 cells of 0.0005 m give "100 × 50 mm".
std::string plateSize(double cellSizeMetres, std::size_t columns, std::size_t rows)
{
    return shortNumber(static_cast<double>(columns) * cellSizeMetres * 1000.0, 6) + " × " +
           millimetreText(static_cast<double>(rows) * cellSizeMetres);
}

} // namespace

std::string kelvinText(float temperature)
{
    return temperatureText(temperature) + " K";
}

std::string millimetreText(double metres)
{
    return shortNumber(metres * 1000.0, 6) + " mm";
}

std::string probeText(std::size_t column, std::size_t row, double cellSizeMetres, float temperature)
{
    // The half moves from the cell's corner to its centre: column 3 with cells of 0.002 m lies at
    // 3.5 * 0.002 = 0.007 m, shown as 7.
    const double x = (static_cast<double>(column) + 0.5) * cellSizeMetres;
    const double y = (static_cast<double>(row) + 0.5) * cellSizeMetres;
    return "(" + std::to_string(column) + ", " + std::to_string(row) + ") " + shortNumber(x * 1000.0, 6) + " × " +
           millimetreText(y) + ": " + kelvinText(temperature);
}

std::string probeText(std::size_t column, std::size_t row, double cellSizeMetres, float temperature,
                      const std::string& material)
{
    return probeText(column, row, cellSizeMetres, temperature) + " " + material;
}

std::string clockText(double seconds, double stepSeconds, double cellSizeMetres, std::size_t columns,
                      std::size_t rows)
{
    char buffer[64];
    std::string text;
    // A time that is not finite stands for the steady state, as in secondsAgoText.
    if (std::isfinite(seconds)) {
        std::snprintf(buffer, sizeof buffer, "t = %.2f s", seconds);
        text = buffer;
    } else {
        text = "t = steady state";
    }
    // From 1000 s on, three significant digits would bring in an exponent (1234 as "1.23e+03"), so
    // whole seconds are written instead.
    if (std::isfinite(stepSeconds)) {
        // Three significant digits, kept even when zero ("0.250"), up to
        // whole seconds.
        std::snprintf(buffer, sizeof buffer, stepSeconds < 1000.0 ? "   τ = %#.3g s" : "   τ = %.0f s", stepSeconds);
        text += buffer;
    } else {
        text += "   τ = ∞";
    }
    return text + "   cell " + millimetreText(cellSizeMetres) + "   plate " +
           plateSize(cellSizeMetres, columns, rows);
}

std::string cellSizeText(double cellSizeMetres, std::size_t columns, std::size_t rows)
{
    return "Cell " + millimetreText(cellSizeMetres) + ": plate " + plateSize(cellSizeMetres, columns, rows);
}

std::string brushText(float temperature, int radius)
{
    return "Brush: " + kelvinText(temperature) + ", radius " + std::to_string(radius) +
           (radius == 1 ? " cell" : " cells");
}

std::string noRoomText(const std::string& panel, bool hideHelp, bool hideLegend, bool hideClockLine)
{
    // One slot for each of the three flags; a further flag needs a larger array.
    const char* hideable[3];
    std::size_t count = 0;
    if (hideHelp) {
        hideable[count++] = "the help (H)";
    }
    if (hideLegend) {
        hideable[count++] = "the legend (L)";
    }
    if (hideClockLine) {
        hideable[count++] = "the clock line (I)";
    }
    std::string text = "No room for the " + panel + " here: ";
    if (count == 0) {
        return text + "enlarge the window.";
    }
    text += "hide ";
    for (std::size_t index = 0; index < count; ++index) {
        if (index > 0) {
            // " or " goes before the last item and a comma before the others: "hide the help (H),
            // the legend (L) or the clock line (I)".
            text += index + 1 == count ? " or " : ", ";
        }
        text += hideable[index];
    }
    // With one item the ending joins on directly, "hide the help (H) or enlarge the window.";
    // after a list that already has its "or", a comma sets it apart.
    return text + (count == 1 ? " or enlarge the window." : ", or enlarge the window.");
}

std::string hueRampRepeatsText()
{
    return "The hue ramp repeats outside 200-300 K: press C for the heat scale.";
}

std::string secondsAgoText(double seconds)
{
    if (!std::isfinite(seconds)) {
        return "steady state";
    }
    // Three significant digits: 12.345 gives "12.3 s ago".
    return shortNumber(seconds, 3) + " s ago";
}
