#pragma once

// The real program with its frames counted from outside: it runs with the
// swap counter preloaded (tests/tools/swap_counter.c), which rewrites a status
// line after every presented frame. Everything that drives the program waits
// for frames, never for a fixed time: the program reads the keyboard's
// real-time state once per frame, so a key must stay down until a whole frame
// has begun after it went down.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <SFML/Graphics/Image.hpp>

#include "RunningProgram.h"

namespace pelmora::testing {

// A frame the program presented, as the swap counter kept it: its number in
// the count (from 1) and its pixels.
struct PresentedFrame {
    std::uint64_t number = 0;
    sf::Image image;
};

// One reading of the swap counter's status line.
struct FrameStatus {
    std::uint64_t frames = 0;
    std::uint64_t longestGapUs = 0;
    std::uint64_t nowUs = 0;  // CLOCK_MONOTONIC at the last presented frame
};

class CountedProgram {
public:
    // A frame that takes longer than this counts as the program no longer
    // presenting: a bound on a hang, not a speed.
    static constexpr std::chrono::seconds frameLimit{60};

    // `arguments` follow the program's name on its command line.
    explicit CountedProgram(const ScratchDirectory& directory, const std::vector<std::string>& arguments = {});

    RunningProgram& operator*() { return *program; }
    RunningProgram* operator->() { return &*program; }

    FrameStatus status() const;
    std::uint64_t frames() const { return status().frames; }
    double longestFrameSeconds() const;

    // Waits until `count` more frames have been presented; false when the
    // program ends or no frame comes within frameLimit.
    bool waitFrames(std::uint64_t count);

    // Key down until at least two frames have been presented (so a whole
    // frame began with it down), key up, two more frames: the program takes
    // the key exactly once. The time from key down until those two frames
    // were presented, or nothing if the program stopped presenting.
    std::optional<double> press(const std::string& key);
    // Key down, then two frames (for a key held during something else).
    bool keyDown(const std::string& key);
    // Key up, then two frames.
    bool keyUp(const std::string& key);

    // xdotool mousemove relative to the program's window, then two frames.
    bool movePointer(int x, int y);
    // xdotool mousedown / mouseup (1 left, 3 right), then two frames.
    bool buttonDown(int button);
    bool buttonUp(int button);
    // xdotool click (4 and 5 turn the wheel a notch up and down), then two
    // frames.
    bool click(int button);

    // Resizes the window (see RunningProgram::resizeWindow), then two frames:
    // the program has taken the Resized event.
    bool resize(unsigned width, unsigned height);

    // Q held until the program exits; its status, or nothing on a timeout.
    std::optional<ExitStatus> quit();

    // From the next frame on, the swap counter keeps every presented frame
    // (the back buffer just before the swap) until stopKeepingFrames, which
    // returns them in the order presented and forgets them.
    void startKeepingFrames();
    std::vector<PresentedFrame> stopKeepingFrames();

private:
    bool runAndWait(const std::string& command);

    std::filesystem::path statusFile;
    std::filesystem::path framesDirectory;
    std::optional<RunningProgram> program;
};

} // namespace pelmora::testing
