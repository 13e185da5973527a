#include "CountedProgram.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace pelmora::testing {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The program's environment: the preload and, for a sanitizer build, leave
// for the preload to come before the sanitizer runtime (the order does not
// matter for the one function it wraps).
std::vector<std::string> preloadEnvironment(const fs::path& statusFile)
{
    const char* asanOptions = std::getenv("ASAN_OPTIONS");
    return {
        std::string("LD_PRELOAD=") + PELMORA_SWAP_COUNTER,
        "SWAP_COUNTER_FILE=" + statusFile.string(),
        "ASAN_OPTIONS=verify_asan_link_order=0:" + std::string(asanOptions != nullptr ? asanOptions : ""),
    };
}

} // namespace

CountedProgram::CountedProgram(const ScratchDirectory& directory) : statusFile(directory.path() / "frames.txt")
{
    program.emplace(directory.path(), preloadEnvironment(statusFile));
}

FrameStatus CountedProgram::status() const
{
    FrameStatus status;
    std::ifstream in(statusFile);
    std::string item;
    while (in >> item) {
        const auto equals = item.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        const std::string key = item.substr(0, equals);
        const std::uint64_t value = std::strtoull(item.c_str() + equals + 1, nullptr, 10);
        if (key == "frames") status.frames = value;
        if (key == "max_us") status.longestGapUs = value;
        if (key == "now_us") status.nowUs = value;
    }
    return status;
}

double CountedProgram::longestFrameSeconds() const { return static_cast<double>(status().longestGapUs) / 1e6; }

bool CountedProgram::waitFrames(std::uint64_t count)
{
    std::uint64_t last = frames();
    const std::uint64_t target = last + count;
    auto lastProgress = Clock::now();
    while (last < target) {
        if (!program->running() || Clock::now() - lastProgress > frameLimit) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const std::uint64_t now = frames();
        if (now != last) {
            last = now;
            lastProgress = Clock::now();
        }
    }
    return true;
}

bool CountedProgram::runAndWait(const std::string& command)
{
    return std::system(command.c_str()) == 0 && waitFrames(2);
}

std::optional<double> CountedProgram::press(const std::string& key)
{
    const auto down = Clock::now();
    std::system(("xdotool keydown " + key).c_str());
    const bool seenDown = waitFrames(2);
    const double response = std::chrono::duration<double>(Clock::now() - down).count();
    std::system(("xdotool keyup " + key).c_str());
    if (!seenDown || !waitFrames(2)) {
        return std::nullopt;
    }
    return response;
}

bool CountedProgram::keyDown(const std::string& key) { return runAndWait("xdotool keydown " + key); }

bool CountedProgram::keyUp(const std::string& key) { return runAndWait("xdotool keyup " + key); }

bool CountedProgram::movePointer(int x, int y)
{
    return runAndWait("xdotool mousemove --window " + program->window() + " " + std::to_string(x) + " " +
                      std::to_string(y));
}

bool CountedProgram::buttonDown(int button) { return runAndWait("xdotool mousedown " + std::to_string(button)); }

bool CountedProgram::buttonUp(int button) { return runAndWait("xdotool mouseup " + std::to_string(button)); }

bool CountedProgram::resize(unsigned width, unsigned height)
{
    return program->resizeWindow(width, height) && waitFrames(2);
}

std::optional<ExitStatus> CountedProgram::quit()
{
    std::system("xdotool keydown q");
    const auto status = program->waitForExit(frameLimit + std::chrono::seconds(10));
    std::system("xdotool keyup q");
    return status;
}

} // namespace pelmora::testing
