/*
 * Starts the program under the swap counter and steers it with xdotool, learning of its progress
 * only through files. The counter's status file gives the number of presented frames, and the
 * input methods send a command and then poll that number until two more frames have come. Kept
 * frames travel through a directory whose existence switches the keeping on: one method creates
 * it, the other renames it away, reads the images and deletes them. Failures come back as false or
 * an empty optional, so a test must check the results.
 */
#include "CountedProgram.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace pelmora::testing {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The program's environment: the preload and, for a sanitizer build, leave
// for the preload to come before the sanitizer runtime (the order does not
// matter for the one function it wraps).
std::vector<std::string> preloadEnvironment(const fs::path& statusFile, const fs::path& framesDirectory)
{
    // getenv gives null when the variable is unset, and a std::string must not be built from null,
    // hence the empty text further down. Options already set in the environment are kept behind
    // the one added here.
    const char* asanOptions = std::getenv("ASAN_OPTIONS");
    return {
        std::string("LD_PRELOAD=") + PELMORA_SWAP_COUNTER,
        "SWAP_COUNTER_FILE=" + statusFile.string(),
        // Frames are kept only while this directory exists.
        "SWAP_COUNTER_FRAMES_DIR=" + framesDirectory.string(),
        "ASAN_OPTIONS=verify_asan_link_order=0:" + std::string(asanOptions != nullptr ? asanOptions : ""),
    };
}

// Reads a frame as the swap counter writes it: a binary PAM of RGBA rows,
// top to bottom. An image of size 0 x 0 when the file is not one.
sf::Image readPresentedFrame(const fs::path& path)
{
    sf::Image image;
    std::ifstream in(path, std::ios::binary);
    unsigned width = 0, height = 0, depth = 0;
    std::string line;
    if (!std::getline(in, line) || line != "P7") {
        return image;
    }
    // Lines with a word for a value, such as a tuple type, leave `value` at 0 and match none of
    // the three names. A file that ends inside the header leaves `line` different from ENDHDR,
    // which the check below relies on.
    while (std::getline(in, line) && line != "ENDHDR") {
        std::istringstream fields(line);
        std::string name;
        unsigned value = 0;
        fields >> name >> value;
        if (name == "WIDTH") width = value;
        if (name == "HEIGHT") height = value;
        if (name == "DEPTH") depth = value;
    }
    // Widened to size_t before multiplying, so the product is not computed in 32 bits. A 1280 x
    // 720 frame needs 3,686,400 bytes. A missing width or height gives an empty vector, rejected
    // below together with a short read.
    std::vector<sf::Uint8> pixels(std::size_t{width} * height * 4);
    if (line != "ENDHDR" || depth != 4 || pixels.empty() ||
        !in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()))) {
        return image;
    }
    image.create(width, height, pixels.data());
    return image;
}

} // namespace

CountedProgram::CountedProgram(const ScratchDirectory& directory, const std::vector<std::string>& arguments)
    : statusFile(directory.path() / "frames.txt"), framesDirectory(directory.path() / "presented-frames")
{
    // Started in the body, once both paths are set, since the environment is made from them. The
    // frames directory is not created here, so no frames are kept at first.
    program.emplace(directory.path(), preloadEnvironment(statusFile, framesDirectory), arguments);
}

void CountedProgram::startKeepingFrames() { fs::create_directory(framesDirectory); }

std::vector<PresentedFrame> CountedProgram::stopKeepingFrames()
{
    // Renamed first: a frame being written meanwhile stays a part file, and
    // no new one comes.
    const fs::path taken = framesDirectory.string() + "-taken";
    fs::rename(framesDirectory, taken);
    std::vector<PresentedFrame> frames;
    for (const fs::directory_entry& entry : fs::directory_iterator(taken)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("frame-", 0) == 0 && entry.path().extension() == ".pam") {
            // The number begins after the six characters of "frame-" and strtoull stops at the
            // dot: "frame-12.pam" gives 12.
            frames.push_back({std::strtoull(name.c_str() + 6, nullptr, 10), readPresentedFrame(entry.path())});
        }
    }
    // The directory must go, or the next round's rename would meet a directory that still holds
    // files.
    fs::remove_all(taken);
    // Directory iteration has no defined order, and sorting by name would put frame 10 before
    // frame 9.
    std::sort(frames.begin(), frames.end(),
              [](const PresentedFrame& a, const PresentedFrame& b) { return a.number < b.number; });
    return frames;
}

// Parses words of the form key=value, such as "frames=120 max_us=17000", in whatever order they
// come, and passes over unknown keys. A file that does not exist yet reads as zeros, so waiting
// may begin before the first frame.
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

// The limit applies to the gap between frames, not to the whole wait: with a limit of 60 s, two
// frames that come 50 s apart pass although the wait lasts 100 s. A count of 0 returns true at
// once, without looking at the program.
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

// The count is read after the command has returned, so frames presented while xdotool was running
// do not count. Two are needed because the first may have begun before the input arrived. A failed
// command returns false without waiting.
bool CountedProgram::runAndWait(const std::string& command)
{
    return std::system(command.c_str()) == 0 && waitFrames(2);
}

std::optional<double> CountedProgram::press(const std::string& key)
{
    // Taken before xdotool starts, so the response includes the time to launch it and up to one
    // polling pause.
    const auto down = Clock::now();
    std::system(("xdotool keydown " + key).c_str());
    const bool seenDown = waitFrames(2);
    const double response = std::chrono::duration<double>(Clock::now() - down).count();
    // Sent even when the frames did not come, so that the key is not left down on the display for
    // whatever runs next.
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

bool CountedProgram::click(int button) { return runAndWait("xdotool click " + std::to_string(button)); }

bool CountedProgram::resize(unsigned width, unsigned height)
{
    return program->resizeWindow(width, height) && waitFrames(2);
}

// Does not wait for frames, as a program that is quitting stops presenting them. The key is
// released only after the wait, because a quick tap could fall between two readings of the
// keyboard; the wait lasts at most 70 s.
std::optional<ExitStatus> CountedProgram::quit()
{
    std::system("xdotool keydown q");
    const auto status = program->waitForExit(frameLimit + std::chrono::seconds(10));
    std::system("xdotool keyup q");
    return status;
}

} // namespace pelmora::testing
