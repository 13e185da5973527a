#pragma once

#include <cstdint>
#include <deque>
#include <string>

// The frames-per-second samples of the last five frames and their label.
class FrameRateMeter {
public:
    static constexpr std::size_t capacity = 5;

    void addSample(std::int32_t sample);

    // The mean of the samples with one truncated decimal, e.g. "59.8".
    // Requires at least one sample.
    std::string averageText() const;

    // "FPS: " followed by averageText().
    std::string labelText() const;

    std::deque<std::int32_t> samples;
};

// The sample of a frame that lasted `microseconds`: 1000000 / time in single
// precision, truncated. A frame measured as 0 us (below the clock's
// resolution) counts as 1 us, so the quotient stays finite.
std::int32_t frameRateSample(std::int64_t microseconds);
