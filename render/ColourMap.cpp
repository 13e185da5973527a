#include "ColourMap.h"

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

} // namespace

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
