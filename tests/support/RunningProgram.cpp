#include "RunningProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace pelmora::testing {

namespace fs = std::filesystem;

namespace {

std::string readWholeFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

template <typename Predicate>
bool pollUntil(std::chrono::milliseconds timeout, Predicate done)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (done()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
}

std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

} // namespace

ScratchDirectory::ScratchDirectory()
{
    std::string pattern = (fs::temp_directory_path() / "pelmora-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary directory");
    }
    root = pattern;
}

ScratchDirectory::~ScratchDirectory()
{
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

void ScratchDirectory::copyFont() const
{
    fs::create_directories(root / "assets");
    fs::copy_file(fs::path(PELMORA_ASSETS) / "Minecraftia.ttf", root / "assets" / "Minecraftia.ttf");
}

void ScratchDirectory::copyMaterial() const
{
    fs::create_directories(root / "assets");
    fs::copy_file(fs::path(PELMORA_ASSETS) / "AluminumData.txt", root / "assets" / "AluminumData.txt");
}

void ScratchDirectory::writeFile(const std::string& relativePath, const std::string& contents) const
{
    const fs::path target = root / relativePath;
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary);
    out << contents;
}

std::string commandOutput(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    std::array<char, 4096> buffer{};
    std::size_t count = 0;
    while ((count = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        output.append(buffer.data(), count);
    }
    pclose(pipe);
    return output;
}

RunningProgram::RunningProgram(const fs::path& workingDirectory) : directory(workingDirectory)
{
    const std::string out = (directory / "stdout.txt").string();
    const std::string err = (directory / "stderr.txt").string();
    processId = fork();
    if (processId < 0) {
        throw std::runtime_error("fork failed");
    }
    if (processId == 0) {
        if (chdir(directory.c_str()) != 0) {
            _exit(127);
        }
        const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int nullFd = open("/dev/null", O_RDONLY);
        if (outFd < 0 || errFd < 0 || nullFd < 0) {
            _exit(127);
        }
        dup2(nullFd, STDIN_FILENO);
        dup2(outFd, STDOUT_FILENO);
        dup2(errFd, STDERR_FILENO);
        execl(PELMORA_BINARY, PELMORA_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
}

RunningProgram::~RunningProgram()
{
    if (!exitStatus && processId > 0) {
        kill(processId, SIGKILL);
        waitpid(processId, nullptr, 0);
    }
}

std::string RunningProgram::standardOutput() const { return readWholeFile(directory / "stdout.txt"); }

std::string RunningProgram::standardError() const { return readWholeFile(directory / "stderr.txt"); }

bool RunningProgram::waitForOutput(const std::string& text, std::chrono::milliseconds timeout) const
{
    return pollUntil(timeout, [&] { return standardOutput().find(text) != std::string::npos; });
}

bool RunningProgram::running()
{
    if (exitStatus) {
        return false;
    }
    int status = 0;
    const pid_t result = waitpid(processId, &status, WNOHANG);
    if (result == processId) {
        ExitStatus ended;
        if (WIFEXITED(status)) {
            ended.code = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            ended.code = 128 + WTERMSIG(status);
            ended.signalled = true;
        }
        exitStatus = ended;
        return false;
    }
    return true;
}

std::optional<ExitStatus> RunningProgram::waitForExit(std::chrono::milliseconds timeout)
{
    pollUntil(timeout, [&] { return !running(); });
    return exitStatus;
}

std::string RunningProgram::findWindow(std::chrono::milliseconds timeout)
{
    pollUntil(timeout, [&] {
        windowId = trimmed(commandOutput("xdotool search --name '^Pelmora$' 2>/dev/null | head -n 1"));
        return !windowId.empty();
    });
    return windowId;
}

void RunningProgram::holdKey(const std::string& keyName, std::chrono::milliseconds hold) const
{
    std::system(("xdotool keydown " + keyName).c_str());
    std::this_thread::sleep_for(hold);
    std::system(("xdotool keyup " + keyName).c_str());
    // Let the program see the key up before anything else happens.
    std::this_thread::sleep_for(hold);
}

std::pair<unsigned, unsigned> RunningProgram::windowSize()
{
    if (windowId.empty()) {
        findWindow();
    }
    const std::string geometry = commandOutput("xdotool getwindowgeometry --shell " + windowId + " 2>/dev/null");
    unsigned width = 0;
    unsigned height = 0;
    std::istringstream lines(geometry);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("WIDTH=", 0) == 0) width = static_cast<unsigned>(std::stoul(line.substr(6)));
        if (line.rfind("HEIGHT=", 0) == 0) height = static_cast<unsigned>(std::stoul(line.substr(7)));
    }
    return {width, height};
}

bool RunningProgram::resizeWindow(unsigned width, unsigned height)
{
    if (windowId.empty()) {
        findWindow();
    }
    // Without a window manager a grown window can run off the screen, and a
    // screenshot then holds only its visible part.
    std::system(("xdotool windowmove " + windowId + " 0 0").c_str());
    std::system(("xdotool windowsize " + windowId + " " + std::to_string(width) + " " + std::to_string(height))
                    .c_str());
    const bool resized = pollUntil(10s, [&] { return windowSize() == std::make_pair(width, height); });
    // Give the program a few frames to take the Resized event.
    std::this_thread::sleep_for(300ms);
    return resized;
}

sf::Image RunningProgram::screenshot()
{
    if (windowId.empty()) {
        findWindow();
    }
    const fs::path file = directory / "screenshot.png";
    std::error_code ignored;
    fs::remove(file, ignored);
    std::system(("import -window " + windowId + " png:" + file.string() + " 2>/dev/null").c_str());
    sf::Image image;
    image.loadFromFile(file.string());
    return image;
}

} // namespace pelmora::testing
