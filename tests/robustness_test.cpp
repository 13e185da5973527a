// The real program under abuse: hostile material files, windows too small to
// hold a grid, and time steps far from the starting one. Each case checks
// that the program neither crashes nor hangs, says what it should, and still
// quits on Q with exit code 0.
//
// Frames are counted outside the program (CountedProgram): every key press
// waits for frames instead of a fixed time, so a press is seen exactly once
// however slow the frames get, and the longest frame is on record.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CountedProgram.h"
#include "ImageChecks.h"
#include "ProgramFixture.h"
#include "TextFiles.h"

namespace {

using namespace pelmora::testing;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// Generous on purpose: these bound a hang, not a speed. Speed is measured in
// the benchmarks; the figures seen here are printed for the record.
constexpr auto startupLimit = ProgramFixture::startupLimit;
constexpr auto frameLimit = CountedProgram::frameLimit;

double secondsSince(Clock::time_point start) { return Seconds(Clock::now() - start).count(); }

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The kinds of standard-output line a run may write between the start-up
// and terminating lines.
bool isGridLine(const std::string& line) { return startsWith(line, "(x, y): "); }
bool isBreakdownLine(const std::string& line)
{
    // A breakdown, or a "converged" solution far outside the field's range.
    return startsWith(line, "Warning: the linear solver ") &&
           line.find("; the temperatures were left unchanged.") != std::string::npos;
}
bool isOutOfRangeLine(const std::string& line) { return startsWith(line, "Temperature of "); }

std::string firstLines(const std::string& text, std::size_t count)
{
    std::istringstream in(text);
    std::string result;
    std::string line;
    for (std::size_t n = 0; n < count && std::getline(in, line); ++n) {
        result += line.substr(0, 200) + "\n";
    }
    return result;
}

// Figures go to the log and into the test report.
void record(const std::string& what, double value)
{
    std::ostringstream text;
    text << std::setprecision(value >= 1000 ? 12 : 3) << value;
    std::cout << "[ figure   ] " << what << ": " << text.str() << std::endl;
    ::testing::Test::RecordProperty(what, text.str());
}

// ---------------------------------------------------------------------------
// Screenshots

bool isBlack(sf::Color colour) { return colour.r == 0 && colour.g == 0 && colour.b == 0; }

struct FieldCheck {
    unsigned pixels = 0;
    unsigned black = 0;
    unsigned notHue = 0;
};

// The field's pixels off the two overlay texts and, with `messageLine`, off
// the message's row too.
FieldCheck checkField(const sf::Image& image, unsigned scale, bool messageLine = false)
{
    FieldCheck check;
    const sf::Vector2u size = image.getSize();
    for (unsigned y = 0; y < size.y; ++y) {
        for (unsigned x = 0; x < size.x; ++x) {
            if (underOverlay(x, y, scale) || (messageLine && messageTextBox.contains(x, y, scale))) {
                continue;
            }
            const sf::Color colour = image.getPixel(x, y);
            ++check.pixels;
            check.black += isBlack(colour) ? 1 : 0;
            check.notHue += isHueColour(colour) ? 0 : 1;
        }
    }
    return check;
}

// ---------------------------------------------------------------------------
// Hostile material files

// The real table's rows around the built-in temperatures 200..300.
const char* const realRows =
    "100 302 482 2.731\n"
    "200 237 798 2.718\n"
    "300 237 903 2.702\n"
    "400 240 949 2.683\n"
    "500 236 991 2.663\n"
    "600 231 1033 2.641\n"
    "700 225 1090 2.620\n"
    "800 218 1146 2.597\n";

enum class Outcome {
    Loads,             // the window opens; no out-of-range line
    LoadsOutOfRange,   // the window opens, then "Temperature of ..." lines
    Rejected,          // the reader's two error lines, exit code -1
};

struct HostileFile {
    const char* name;
    Outcome outcome;
    void (*write)(std::ostream& out);
};

constexpr std::size_t megabyte = 1000 * 1000;

// Ascending rows from 801 on until the file holds 100 MB. The rows that the
// built-in temperatures use come first, so a lookup, which scans from the
// first row, stays quick; temperatures stay below 2^24 and so exact.
void writeHundredMegabyteRows(std::ostream& out)
{
    out << "Aluminum\n" << realRows;
    std::string block;
    block.reserve(1 << 20);
    std::size_t written = 9 + std::string(realRows).size();
    char line[64];
    for (unsigned temperature = 801; written < 100 * megabyte; ++temperature) {
        const int length = std::snprintf(line, sizeof line, "%u 218 1146 2.597\n", temperature);
        block.append(line, static_cast<std::size_t>(length));
        written += static_cast<std::size_t>(length);
        if (block.size() > (1 << 20) - 64) {
            out << block;
            block.clear();
        }
    }
    out << block;
}

const HostileFile hostileFiles[] = {
    {"HundredMegabytesOfRows", Outcome::Loads,
     [](std::ostream& out) {
         writeHundredMegabyteRows(out);
         out << "_end_\n";
     }},
    // Read to its last line, then the missing end marker fails the read.
    {"HundredMegabytesWithoutEndMarker", Outcome::Rejected, [](std::ostream& out) { writeHundredMegabyteRows(out); }},
    // Never read: nothing after the end marker is.
    {"HundredMegabytesAfterEndMarker", Outcome::Loads,
     [](std::ostream& out) {
         out << "Aluminum\n" << realRows << "_end_\n";
         const std::string junk(1 << 20, '#');
         for (int n = 0; n < 100; ++n) out << junk << '\n';
     }},
    {"TenMegabyteNameLine", Outcome::Loads,
     [](std::ostream& out) { out << std::string(10 * megabyte, 'A') << '\n' << realRows << "_end_\n"; }},
    // The words after the fourth number are ignored, however many.
    {"TenMegabyteDataLine", Outcome::Loads,
     [](std::ostream& out) {
         out << "Aluminum\n100 302 482 2.731\n200 237 798 2.718 ";
         for (std::size_t n = 0; n < 10 * megabyte / 5; ++n) out << "junk ";
         out << "\n300 237 903 2.702\n400 240 949 2.683\n_end_\n";
     }},
    // Leading blanks are skipped before each number.
    {"TenMegabyteLeadingBlanks", Outcome::Loads,
     [](std::ostream& out) {
         out << "Aluminum\n100 302 482 2.731\n" << std::string(10 * megabyte, ' ') << "200 237 798 2.718\n"
             << "300 237 903 2.702\n400 240 949 2.683\n_end_\n";
     }},
    // A ten-million-digit number overflows a float, so its extraction fails;
    // whatever that row then holds, it sits above the built-in temperatures.
    {"TenMegabyteNumber", Outcome::Loads,
     [](std::ostream& out) {
         out << "Aluminum\n" << realRows << '9' << std::string(10 * megabyte, '0') << " 218 1146 2.597\n_end_\n";
     }},
    // A row of words gives a row that is not numbers; no lookup between 100
    // and 300 then finds two rows that enclose it.
    {"WordsForNumbers", Outcome::LoadsOutOfRange,
     [](std::ostream& out) {
         out << "Aluminum\n100 302 482 2.731\ntwo hundred degrees hot\n300 237 903 2.702\n"
             << "400 240 949 2.683\n_end_\n";
     }},
    // Unsorted, the highest first: the scan stops at the first row, so every
    // built-in temperature is out of range.
    {"UnsortedRows", Outcome::LoadsOutOfRange,
     [](std::ostream& out) {
         out << "Aluminum\n800 218 1146 2.597\n300 237 903 2.702\n500 236 991 2.663\n"
             << "100 302 482 2.731\n200 237 798 2.718\n_end_\n";
     }},
};

class HostileMaterialFile : public ::testing::TestWithParam<HostileFile> {};

TEST_P(HostileMaterialFile, LoadsOrIsRejectedWithoutCrashing)
{
    const HostileFile& file = GetParam();
    ScratchDirectory directory;
    directory.copyFont();
    {
        const auto begin = Clock::now();
        std::ofstream out(directory.path() / "assets" / "AluminumData.txt", std::ios::binary);
        file.write(out);
        out.close();
        ASSERT_TRUE(out) << "could not write the material file";
        record("seconds to generate the file", secondsSince(begin));
    }
    record("file size in MB",
           static_cast<double>(fs::file_size(directory.path() / "assets" / "AluminumData.txt")) / megabyte);

    const auto started = Clock::now();
    CountedProgram program(directory);

    if (file.outcome == Outcome::Rejected) {
        ASSERT_TRUE(program->waitForOutput("Simulation console terminating.\n", startupLimit))
            << firstLines(program->standardOutput(), 5);
        record("seconds until rejected", secondsSince(started));
        const auto status = program->waitForExit(10s);
        ASSERT_TRUE(status.has_value());
        EXPECT_FALSE(status->signalled);
        EXPECT_EQ(status->code, 255) << "stderr:\n" << program->standardError().substr(0, 4000);  // -1
        const std::vector<std::string> output = textLines(program->standardOutput());
        ASSERT_EQ(output.size(), 4u) << firstLines(program->standardOutput(), 10);
        EXPECT_EQ(output[1], "Error reading a material data file named assets/AluminumData.txt!");
        EXPECT_TRUE(startsWith(output[2], "Error message: ")) << output[2];
        EXPECT_EQ(program.frames(), 0u) << "a window was drawn for a rejected material";
        return;
    }

    // The first frame's grid line comes after its step: the table was read,
    // the window opened and one whole frame ran.
    ASSERT_TRUE(program->waitForOutput("(x, y): 455, 256\n", startupLimit))
        << "stdout:\n" << firstLines(program->standardOutput(), 10) << "stderr:\n" << program->standardError();
    record("seconds until the first frame", secondsSince(started));
    ASSERT_TRUE(program.waitFrames(3)) << "the program stopped presenting frames";
    record("longest frame in seconds", program.longestFrameSeconds());

    const auto status = program.quit();
    ASSERT_TRUE(status.has_value()) << "the program did not end after Q";
    EXPECT_FALSE(status->signalled) << "ended by signal " << status->code - 128;
    EXPECT_EQ(status->code, 0) << "stderr:\n" << program->standardError().substr(0, 4000);

    // Out-of-range runs write hundreds of thousands of lines a frame: count
    // them in one pass instead of keeping them.
    std::size_t outOfRange = 0;
    std::vector<std::string> unexpected;
    std::istringstream output(program->standardOutput());
    std::string line;
    std::optional<std::string> last;
    ASSERT_TRUE(std::getline(output, line));
    EXPECT_EQ(line, "Simulation console starting up.");
    while (std::getline(output, line)) {
        if (last) {
            if (isOutOfRangeLine(*last)) {
                ++outOfRange;
            } else if (*last != "(x, y): 455, 256" && !isBreakdownLine(*last) && unexpected.size() < 5) {
                unexpected.push_back(last->substr(0, 200));
            }
        }
        last = line;
    }
    EXPECT_EQ(last.value_or(""), "Simulation console terminating.");
    EXPECT_TRUE(unexpected.empty()) << "unexpected line: " << unexpected.front();
    record("out-of-range lines", static_cast<double>(outOfRange));
    if (file.outcome == Outcome::LoadsOutOfRange) {
        EXPECT_GT(outOfRange, 0u) << "a table that encloses no built-in temperature reported nothing";
    } else {
        EXPECT_EQ(outOfRange, 0u) << "a table that encloses 200..300 reported temperatures out of range";
    }
}

INSTANTIATE_TEST_SUITE_P(Robustness, HostileMaterialFile, ::testing::ValuesIn(hostileFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// A table whose row at 200 K has no density: every system of the default
// plate has NaN in it, so the solver finds no solution and says so once;
// each of 7, 8, 9 and 0 resets the solver, which then tries again and says
// so again. (A plate left held or failed after those keys would stay silent.)
TEST(SolverReset, EachViewKeyMakesTheSolverTryAgain)
{
    ScratchDirectory directory;
    directory.copyFont();
    directory.copyMaterialFolder();
    directory.writeFile("assets/AluminumData.txt",
                        "Aluminum\n100 302 482 2.731\n200 237 798 dense\n300 237 903 2.702\n"
                        "400 240 949 2.683\n_end_\n");
    CountedProgram program(directory);
    ASSERT_TRUE(program->waitForOutput("(x, y): 455, 256\n", startupLimit))
        << "stdout:\n" << firstLines(program->standardOutput(), 10) << "stderr:\n" << program->standardError();
    ASSERT_TRUE(program.waitFrames(3));
    const std::string warning =
        "Warning: the linear solver found no solution at time step 0.001; the temperatures were left unchanged.";
    const auto warnings = [&] {
        const std::vector<std::string> said = textLines(program->standardOutput());
        return std::count(said.begin(), said.end(), warning);
    };
    ASSERT_EQ(warnings(), 1) << firstLines(program->standardOutput(), 10);

    long expected = 1;
    for (const char* key : {"7", "8", "9", "0"}) {
        ASSERT_NO_FATAL_FAILURE(pressKey(program, key));
        ASSERT_TRUE(program.waitFrames(2));
        EXPECT_EQ(warnings(), ++expected) << "the solver did not start again after " << key;
    }
    ASSERT_NO_FATAL_FAILURE(quitAndCheckExit(program));
}

// ---------------------------------------------------------------------------
// Running program with the real assets

class AbusedProgram : public ProgramFixture {
protected:
    // Every test ends with Q; a program that ended before is judged the same.
    void TearDown() override
    {
        if (!program) {
            return;
        }
        if ((*program)->running()) {
            ASSERT_NO_FATAL_FAILURE(quitCleanly());
            return;
        }
        const auto status = (*program)->waitForExit(0ms);
        ASSERT_TRUE(status.has_value());
        EXPECT_FALSE(status->signalled) << "ended by signal " << status->code - 128;
        EXPECT_EQ(status->code, 0) << "stderr:\n" << (*program)->standardError().substr(0, 4000);
    }

    // Presses a key and fails the test, without ending it, when the program
    // stops taking keys: how long the key took to be seen.
    double timedPress(const std::string& key)
    {
        const std::optional<double> response = program->press(key);
        EXPECT_TRUE(response.has_value()) << "no frame within " << frameLimit.count() << " s after pressing "
                                          << key << "; running: " << (*program)->running();
        return response.value_or(frameLimit.count());
    }

    bool resize(unsigned width, unsigned height)
    {
        const bool resized = program->resize(width, height);
        EXPECT_TRUE(resized) << "no frame after resizing to " << width << " x " << height;
        return resized;
    }

    std::vector<std::string> outputLines() { return textLines((*program)->standardOutput()); }
};

// ---------------------------------------------------------------------------
// Tiny windows

TEST_F(AbusedProgram, WindowsTooSmallForAGridKeepItRunningAndItRecovers)
{
    // A third of each side by integer division; a grid without columns has no
    // column to measure and shows as 0, 0.
    struct TinyWindow {
        unsigned width, height;
        const char* gridLine;
    };
    const TinyWindow tinyWindows[] = {
        {5, 5, "(x, y): 1, 1"},      // one cell, a fixed edge cell: nothing to solve
        {2, 200, "(x, y): 0, 0"},    // no columns
        {200, 2, "(x, y): 66, 0"},   // columns without cells
    };
    for (const TinyWindow& tiny : tinyWindows) {
        SCOPED_TRACE(std::to_string(tiny.width) + " x " + std::to_string(tiny.height));
        ASSERT_TRUE(resize(tiny.width, tiny.height));
        EXPECT_EQ((*program)->windowSize(), std::make_pair(tiny.width, tiny.height));
        ASSERT_NO_FATAL_FAILURE(press("1"));
        ASSERT_TRUE((*program)->waitForOutput(std::string(tiny.gridLine) + "\n", 10s))
            << (*program)->standardOutput();
        // Still presenting frames, not stuck on the empty grid.
        ASSERT_TRUE(program->waitFrames(10)) << "no frames with the tiny grid";
    }

    ASSERT_TRUE(resize(600, 300));
    ASSERT_NO_FATAL_FAILURE(press("1"));
    ASSERT_TRUE((*program)->waitForOutput("(x, y): 200, 100\n", 10s)) << (*program)->standardOutput();
    ASSERT_TRUE(program->waitFrames(5));
    const sf::Image image = (*program)->screenshot();
    ASSERT_EQ(image.getSize(), sf::Vector2u(600, 300));
    // Three pixels per cell now; every pixel off the overlay shows the field.
    const FieldCheck field = checkField(image, 3);
    EXPECT_GT(field.pixels, 100000u);
    EXPECT_EQ(field.notHue, 0u) << "of " << field.pixels << " field pixels";

    std::vector<std::string> gridLines;
    for (const std::string& line : outputLines()) {
        if (isGridLine(line)) gridLines.push_back(line);
    }
    EXPECT_EQ(gridLines, (std::vector<std::string>{"(x, y): 455, 256", "(x, y): 1, 1", "(x, y): 0, 0",
                                                   "(x, y): 66, 0", "(x, y): 200, 100"}));
}

// ---------------------------------------------------------------------------
// Extreme time steps

// A sanitizer build runs the solver five to ten times slower: it walks the
// time steps from the two initial conditions with edge insulators (mirrored
// neighbours, the most index arithmetic) and has a longer budget, so that the
// whole test binary stays within the test runner's limit.
#if defined(__SANITIZE_ADDRESS__)
const std::vector<std::string> timeStepConditions = {"2", "5"};
constexpr double timeStepBudgetSeconds = 600;
#else
const std::vector<std::string> timeStepConditions = {"1", "2", "3", "4", "5", "6"};
constexpr double timeStepBudgetSeconds = 360;
#endif

struct Press {
    std::string key;
    std::string where;  // initial condition and the time step the press leads to
    double response = 0;
};

TEST_F(AbusedProgram, ExtremeTimeStepsNeitherHangNorLoseTheField)
{
    // Whole test, a bound on a near hang: each frame may take its time, but a
    // run of them that never ends should fail here, with figures, rather than
    // at the test runner's timeout.
    const double budgetSeconds = timeStepBudgetSeconds;
    const auto began = Clock::now();

    std::vector<Press> presses;
    unsigned screenshots = 0;
    std::string firstFault;
    int exponent = -3;  // the time step is 1e<exponent>, 0.001 at start
    bool overflowed = false;  // past the largest float: infinite from then on

    // Presses a key, then looks at the whole field: hue colours only, black
    // (a non-finite temperature) nowhere. Around 1e-7 the iterations leave
    // FixedLeftEdge's cells a few kelvins below 200, and the message line
    // says once that the hue ramp repeats there: its row is left out.
    const auto pressAndLook = [&](const std::string& key, const std::string& condition) {
        if (key == "Up") ++exponent;
        if (key == "Down") --exponent;
        overflowed = overflowed || exponent > 38;
        const std::string where =
            "key " + condition + ", time step " + (overflowed ? "inf" : "1e" + std::to_string(exponent));
        presses.push_back({key, where, timedPress(key)});
        if (HasFailure()) {
            return false;
        }
        const FieldCheck field = checkField((*program)->screenshot(), 1, true);
        ++screenshots;
        if (firstFault.empty() && (field.black > 0 || field.notHue > 0 || field.pixels < 100000)) {
            firstFault = "after " + key + " at " + where + ": " + std::to_string(field.black) + " black and " +
                         std::to_string(field.notHue) + " other non-hue pixels of " +
                         std::to_string(field.pixels);
        }
        if (secondsSince(began) > budgetSeconds) {
            ADD_FAILURE() << "still running after " << budgetSeconds << " s, at " << where;
            return false;
        }
        return true;
    };

    // From each initial condition: eight Downs (0.001 to 1e-11), sixteen Ups
    // (to 1e5) and eight Downs back to 0.001. The time step outlives a load.
    bool going = true;
    for (const std::string& condition : timeStepConditions) {
        going = going && pressAndLook(condition, condition);
        for (const auto& [key, count] : {std::pair{"Down", 8}, std::pair{"Up", 16}, std::pair{"Down", 8}}) {
            for (int n = 0; n < count && going; ++n) {
                going = pressAndLook(key, condition);
            }
        }
    }
    // Then up until the time step overflows to infinity (1e39 is beyond the
    // largest float): every coefficient is then infinite, and the field must
    // not turn into NaN. Three Downs more: infinity stays infinite.
    for (int n = 0; n < 42 && going; ++n) {
        going = pressAndLook("Up", timeStepConditions.back());
    }
    const std::size_t firstAtInfinity = presses.size();
    for (int n = 0; n < 3 && going; ++n) {
        going = pressAndLook("Down", timeStepConditions.back());
    }

    std::vector<double> responses;
    for (const Press& p : presses) responses.push_back(p.response);
    std::sort(responses.begin(), responses.end());
    record("key presses", static_cast<double>(presses.size()));
    record("seconds in all", secondsSince(began));
    record("median seconds from key down to its frame", responses[responses.size() / 2]);
    record("longest seconds from key down to its frame", responses.back());
    record("longest frame in seconds", program->longestFrameSeconds());
    record("frames presented", static_cast<double>(program->frames()));
    if (presses.size() > firstAtInfinity) {
        record("seconds from key down to its frame at an infinite time step", presses.back().response);
    }
    std::vector<Press> slowest = presses;
    std::sort(slowest.begin(), slowest.end(), [](const Press& a, const Press& b) { return a.response > b.response; });
    for (std::size_t n = 0; n < std::min<std::size_t>(5, slowest.size()); ++n) {
        std::cout << "[ slowest  ] " << slowest[n].response << " s: " << slowest[n].key << " to " << slowest[n].where
                  << std::endl;
    }

    ASSERT_TRUE(going) << "stopped early";
    EXPECT_TRUE(firstFault.empty()) << firstFault << " (" << screenshots << " screenshots)";
    EXPECT_LT(program->longestFrameSeconds(), std::chrono::duration<double>(frameLimit).count());

    // Every temperature stays within 200..300, inside the table, so nothing is
    // out of range. A breakdown may be reported (once until the next load).
    for (const std::string& line : outputLines()) {
        if (isBreakdownLine(line)) {
            std::cout << "[ solver   ] " << line << std::endl;
            continue;
        }
        EXPECT_TRUE(line == "Simulation console starting up." || line == "(x, y): 455, 256")
            << "unexpected line: " << line.substr(0, 200);
    }
}

} // namespace
