#pragma once

// Runs the real pelmora binary in a scratch working directory and drives it
// from outside, as a person at the keyboard would: xdotool for keys and
// window size, ImageMagick's import for screenshots. Window work needs an X
// server (the tests run inside xvfb-run).

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <SFML/Graphics/Image.hpp>

namespace pelmora::testing {

using namespace std::chrono_literals;

// A fresh temporary directory, removed with its contents on destruction.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return root; }

    // Copies the project's font and material file into assets/.
    void copyFont() const;
    void copyMaterial() const;
    void copyAssets() const { copyFont(); copyMaterial(); }
    // Writes `contents` to a file under the directory (parents created).
    void writeFile(const std::string& relativePath, const std::string& contents) const;

private:
    std::filesystem::path root;
};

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
    explicit RunningProgram(const std::filesystem::path& workingDirectory);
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
    // Holds a key down for a few frames: the program reads the real-time
    // keyboard state once per frame, so a bare key tap can fall between two.
    void holdKey(const std::string& keyName, std::chrono::milliseconds hold = 300ms) const;
    // Resizes the program's window and waits until the X server reports it.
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
