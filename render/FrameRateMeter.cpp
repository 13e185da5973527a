/*
 * Keeps a sliding window of whole frames-per-second samples and formats their mean using integer
 * arithmetic, so the decimal is truncated and never rounded up.
 */
#include "FrameRateMeter.h"

#include <limits>

void FrameRateMeter::addSample(std::int32_t sample)
{
    samples.push_back(sample);
    if (samples.size() > capacity) {
        samples.pop_front();
    }
}

std::string FrameRateMeter::averageText() const
{
    std::int32_t sum = 0;
    for (const std::int32_t sample : samples) {
        sum += sample;
    }
    const auto count = static_cast<std::uint32_t>(samples.size());

    // The digits come from unsigned arithmetic on the magnitude; a negative sum
    // (never produced by real frame times) keeps its sign in front.
    const bool negative = sum < 0;
    // Subtracting from 0u is defined even for the lowest int, whose negation would overflow.
    const std::uint32_t magnitude =
        negative ? 0u - static_cast<std::uint32_t>(sum) : static_cast<std::uint32_t>(sum);
    const std::uint32_t whole = magnitude / count;
    // Samples summing to 299 over 5 frames give whole 59 and 2990 / 5 - 590 = 8, so "59.8".
    // Samples from frameRateSample are at most 1000000, so ten times their sum fits.
    const std::uint32_t tenths = (10u * magnitude) / count - 10u * whole;

    std::string text = negative ? "-" : "";
    text += std::to_string(whole);
    text += '.';
    text += std::to_string(tenths);
    return text;
}

std::string FrameRateMeter::labelText() const
{
    return "FPS: " + averageText();
}

std::int32_t frameRateSample(std::int64_t microseconds)
{
    const float duration = microseconds > 0 ? static_cast<float>(microseconds) : 1.0f;
    // 16667 us gives 59.99, stored as 59.
    return static_cast<std::int32_t>(1000000.0f / duration);
}
