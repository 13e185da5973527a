/*
 * Starts the binary with fork and execve and then observes it from outside. Output is read back
 * from the files the child's streams were redirected to, the exit status comes from waitpid, and
 * the window is reached through shell commands. All waiting goes through pollUntil. Two members
 * carry state between calls: exitStatus, filled once by running(), and windowId, overwritten by
 * every search in findWindow.
 */
#include "RunningProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "TextFiles.h"

namespace pelmora::testing {

namespace fs = std::filesystem;

namespace {

// The condition is tested before the deadline, so it runs at least once even with a zero timeout.
// The wait can overrun by one 50 ms sleep and one run of the condition.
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

// Command output ends in a newline, which would split the shell commands that the window id is
// later pasted into.
std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

} // namespace

// The command's exit status is dropped: a command that fails without printing looks the same as
// one that had nothing to say, and so does a failed popen.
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

RunningProgram::RunningProgram(const fs::path& workingDirectory, const std::vector<std::string>& environment,
                               const std::vector<std::string>& arguments)
    : directory(workingDirectory)
{
    // The child opens these after its chdir, so a relative working directory would be looked up
    // inside itself; pass an absolute one.
    const std::string out = (directory / "stdout.txt").string();
    const std::string err = (directory / "stderr.txt").string();

    // The child's environment, built before the fork: the test's own, with
    // `environment` on top.
    std::vector<std::string> variables(environment);
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable(*entry);
        const std::string name = variable.substr(0, variable.find('='));
        // The comparison includes the equals sign, so only the whole name matches: a given PATHS=x
        // leaves the inherited PATH alone.
        const bool overridden = std::any_of(environment.begin(), environment.end(), [&](const std::string& given) {
            return given.compare(0, name.size() + 1, name + "=") == 0;
        });
        if (!overridden) {
            variables.push_back(variable);
        }
    }
    // The pointers refer into the strings of variables, and argv's into words, so neither vector
    // may change before execve. Both arrays end in a null pointer, as execve requires.
    std::vector<char*> envp;
    for (std::string& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> words(arguments);
    std::vector<char*> argv{const_cast<char*>(PELMORA_BINARY)};
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    processId = fork();
    if (processId < 0) {
        throw std::runtime_error("fork failed");
    }
    // The child leaves only through execve or _exit. A plain exit or an exception would run the
    // test program's own cleanup a second time in the copy. The parent sees a failed start as exit
    // code 127, the shell's code for a command not found.
    if (processId == 0) {
        if (chdir(directory.c_str()) != 0) {
            _exit(127);
        }
        const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Reading standard input gives the program end of file at once instead of the test's own
        // input.
        const int nullFd = open("/dev/null", O_RDONLY);
        if (outFd < 0 || errFd < 0 || nullFd < 0) {
            _exit(127);
        }
        dup2(nullFd, STDIN_FILENO);
        dup2(outFd, STDOUT_FILENO);
        dup2(errFd, STDERR_FILENO);
        execve(PELMORA_BINARY, argv.data(), envp.data());
        _exit(127);
    }
}

RunningProgram::~RunningProgram()
{
    // A process already reaped must not be killed, since its id may belong to another one by now.
    // The waitpid after SIGKILL keeps a zombie from staying behind and ensures the process is gone
    // when the destructor returns.
    if (!exitStatus && processId > 0) {
        kill(processId, SIGKILL);
        waitpid(processId, nullptr, 0);
    }
}

std::string RunningProgram::standardOutput() const { return fileText(directory / "stdout.txt"); }

std::string RunningProgram::standardError() const { return fileText(directory / "stderr.txt"); }

bool RunningProgram::waitForOutput(const std::string& text, std::chrono::milliseconds timeout) const
{
    return pollUntil(timeout, [&] { return standardOutput().find(text) != std::string::npos; });
}

// More than a query: the call that finds the process ended also reaps it. The status can be
// collected only once, so it is stored in exitStatus and later calls answer from there.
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
            // Follows the shell's convention: SIGKILL, signal 9, gives 137.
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
    // The result of the poll is not needed, because running() fills exitStatus when the process
    // ends; after a timeout it is still empty.
    pollUntil(timeout, [&] { return !running(); });
    return exitStatus;
}

std::string RunningProgram::findWindow(std::chrono::milliseconds timeout)
{
    pollUntil(timeout, [&] {
        // The anchors demand the whole title, and head keeps one id if several windows match. Each
        // attempt overwrites windowId, so a search that fails also forgets the window found
        // before.
        windowId = trimmed(commandOutput("xdotool search --name '^Pelmora$' 2>/dev/null | head -n 1"));
        return !windowId.empty();
    });
    return windowId;
}

const std::string& RunningProgram::window()
{
    if (windowId.empty()) {
        findWindow();
    }
    return windowId;
}

std::pair<unsigned, unsigned> RunningProgram::windowSize()
{
    const std::string geometry = commandOutput("xdotool getwindowgeometry --shell " + window() + " 2>/dev/null");
    unsigned width = 0;
    unsigned height = 0;
    std::istringstream lines(geometry);
    std::string line;
    while (std::getline(lines, line)) {
        // The shell format has one NAME=value per line: WIDTH=455 leaves 455 after its six leading
        // characters. If the window is gone no line matches, and the size stays 0 by 0.
        if (line.rfind("WIDTH=", 0) == 0) width = static_cast<unsigned>(std::stoul(line.substr(6)));
        if (line.rfind("HEIGHT=", 0) == 0) height = static_cast<unsigned>(std::stoul(line.substr(7)));
    }
    return {width, height};
}

bool RunningProgram::resizeWindow(unsigned width, unsigned height)
{
    // Without a window manager a grown window can run off the screen, and a
    // screenshot then holds only its visible part.
    std::system(("xdotool windowmove " + window() + " 0 0").c_str());
    std::system(("xdotool windowsize " + window() + " " + std::to_string(width) + " " + std::to_string(height))
                    .c_str());
    // The request may return before the resize has happened, so the size is read back until both
    // numbers match.
    return pollUntil(10s, [&] { return windowSize() == std::make_pair(width, height); });
}

sf::Image RunningProgram::screenshot()
{
    const fs::path file = directory / "screenshot.png";
    std::error_code ignored;
    // Without the removal, a failed import would leave the previous screenshot to be loaded as if
    // it were new. With it, a failure gives an empty image.
    fs::remove(file, ignored);
    std::system(("import -window " + window() + " png:" + file.string() + " 2>/dev/null").c_str());
    sf::Image image;
    image.loadFromFile(file.string());
    return image;
}

} // namespace pelmora::testing
