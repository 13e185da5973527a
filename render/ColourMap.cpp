#include "ColourMap.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

// Truncates toward zero to a 32-bit int when the result is representable;
// the float-to-int conversion is undefined otherwise, NaN included.
bool truncateToInt(double x, std::int32_t& out)
{
    if (!(x > -2147483649.0 && x < 2147483648.0)) {
        return false;
    }
    out = static_cast<std::int32_t>(x);
    return true;
}

// Channel value of x: x * 255 in single precision, truncated, low 8 bits.
bool channel(float x, std::uint8_t& out)
{
    std::int32_t value = 0;
    if (!truncateToInt(x * 255.0f, value)) {
        return false;
    }
    out = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) & 0xFFu);
    return true;
}

// The heat ramp's control points: every channel rises or stays from one to
// the next, so the lightness can only grow. Positions and channels are
// multiples of 1/16, exact in single precision.
struct HeatPoint {
    float t, red, green, blue;
};
constexpr std::array<HeatPoint, 5> heatPoints = {{
    {0.0f, 0.0f, 0.0f, 0.0f},             // black
    {0.3125f, 0.5625f, 0.0625f, 0.0f},    // dark red
    {0.625f, 0.9375f, 0.4375f, 0.0f},     // orange
    {0.875f, 1.0f, 0.875f, 0.25f},        // yellow
    {1.0f, 1.0f, 1.0f, 1.0f},             // white
}};

sf::Color heatColour(float t)
{
    // The piece that holds t; below the first point the first piece, from
    // the last but one on (and for NaN) the last.
    std::size_t piece = 0;
    while (piece + 2 < heatPoints.size() && !(t < heatPoints[piece + 1].t)) {
        ++piece;
    }
    const HeatPoint& from = heatPoints[piece];
    const HeatPoint& to = heatPoints[piece + 1];
    const float f = (t - from.t) / (to.t - from.t);
    // (1 - f) * a + f * b gives a and b exactly at the ends of the piece.
    const auto mix = [f](float a, float b) { return (1.0f - f) * a + f * b; };
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    if (!channel(mix(from.red, to.red), red) || !channel(mix(from.green, to.green), green) ||
        !channel(mix(from.blue, to.blue), blue)) {
        return invalidTemperatureColour;
    }
    return sf::Color(red, green, blue, 255);
}

} // namespace

sf::Color temperatureColour(float t, ColourScale scale)
{
    switch (scale) {
    case ColourScale::Hue: return temperatureColour(t, true);
    case ColourScale::Grey: return temperatureColour(t, false);
    default: return heatColour(t);
    }
}

sf::Color temperatureColour(float t, bool hueMode)
{
    if (!hueMode) {
        std::uint8_t grey = 0;
        if (!channel(t, grey)) {
            return invalidTemperatureColour;
        }
        return sf::Color(grey, grey, grey, 255);
    }

    std::int32_t segment = 0;
    if (!truncateToInt(static_cast<double>(t) * 6.0, segment)) {
        return invalidTemperatureColour;
    }
    const float fraction = t * 6.0f - static_cast<float>(segment);
    std::uint8_t rising = 0;
    std::uint8_t falling = 0;
    if (!channel(fraction, rising) || !channel(1.0f - fraction, falling)) {
        return invalidTemperatureColour;
    }

    switch (segment) {
    case 0: return sf::Color(255, rising, 0, 255);
    case 1: return sf::Color(falling, 255, 0, 255);
    case 2: return sf::Color(0, 255, rising, 255);
    case 3: return sf::Color(0, falling, 255, 255);
    case 4: return sf::Color(rising, 0, 255, 255);
    default: return sf::Color(255, 0, falling, 255);
    }
}
