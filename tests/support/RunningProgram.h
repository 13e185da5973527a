#pragma once

// Runs the real pelmora binary in a scratch working directory and looks at it
// from outside: its output, its exit status, its window (size and
// screenshots, with xdotool and ImageMagick's import). Window work needs an X
// server (the tests run inside xvfb-run). Keys and the pointer are driven
// through CountedProgram, which waits for frames.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <SFML/Graphics/Image.hpp>

#include "ScratchDirectory.h"

namespace pelmora::testing {

using namespace std::chrono_literals;

// Runs a shell command and returns its standard output.
std::string commandOutput(const std::string& command);

// The exit status of a process: its exit code, or 128 + signal number.
struct ExitStatus {
    int code = -1;
    bool signalled = false;
};

class RunningProgram {
public:
    // Starts the binary with `workingDirectory` as its working directory;
    // standard output and error go to stdout.txt and stderr.txt there.
    // `environment` ("NAME=value") adds to or overrides the test's own
    // environment for the program alone. `arguments` follow the program's
    // name on its command line.
    explicit RunningProgram(const std::filesystem::path& workingDirectory,
                            const std::vector<std::string>& environment = {},
                            const std::vector<std::string>& arguments = {});
    // Kills the process if it is still running.
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    pid_t pid() const { return processId; }

    std::string standardOutput() const;
    std::string standardError() const;

    // Waits until standard output holds `text`; false on timeout.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout = 20s) const;
    // Waits for the process to end; nothing on timeout.
    std::optional<ExitStatus> waitForExit(std::chrono::milliseconds timeout = 20s);
    bool running();

    // The X window titled "Pelmora", waited for; empty on timeout.
    std::string findWindow(std::chrono::milliseconds timeout = 20s);
    // The window found last, searched for if none was.
    const std::string& window();
    // Moves the window to the screen's corner, resizes it and waits until the
    // X server reports the new size. The program sees it in its next frame:
    // CountedProgram::resize waits for that.
    bool resizeWindow(unsigned width, unsigned height);
    // The window's size as the X server reports it.
    std::pair<unsigned, unsigned> windowSize();
    // A screenshot of the window's contents.
    sf::Image screenshot();

private:
    std::filesystem::path directory;
    pid_t processId = -1;
    std::optional<ExitStatus> exitStatus;
    std::string windowId;
};

} // namespace pelmora::testing
