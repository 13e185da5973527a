// Start-up failures of the real binary: exact standard output and exit code.
#include <chrono>

#include <gtest/gtest.h>

#include "RunningProgram.h"

namespace {

using namespace pelmora::testing;

struct StartupCase {
    const char* name;
    bool withFont;
    const char* materialFile;  // nullptr: no material file at all
    const char* expectedOutput;
};

const StartupCase startupCases[] = {
    {"NoFont", false, nullptr,
     "Simulation console starting up.\n"
     "Error loading simulation font!\n"
     "Simulation console terminating.\n"},
    {"NoMaterialFile", true, nullptr,
     "Simulation console starting up.\n"
     "Error reading a material data file named assets/AluminumData.txt!\n"
     "Error message: basic_ios::clear: iostream error\n"
     "Simulation console terminating.\n"},
    {"MaterialWithoutEndMarker", true, "Aluminum\n300 237 903 2.70\n400 240 949 2.68\n",
     "Simulation console starting up.\n"
     "Error reading a material data file named assets/AluminumData.txt!\n"
     "Error message: basic_ios::clear: iostream error\n"
     "Simulation console terminating.\n"},
    // The font is loaded first: with neither file the material is never read.
    {"NoFontButBrokenMaterial", false, "Aluminum\n",
     "Simulation console starting up.\n"
     "Error loading simulation font!\n"
     "Simulation console terminating.\n"},
};

void PrintTo(const StartupCase& c, std::ostream* out) { *out << c.name; }

class StartupFailure : public ::testing::TestWithParam<StartupCase> {};

TEST_P(StartupFailure, WritesItsReportAndExitsWithMinusOne)
{
    const StartupCase& scenario = GetParam();
    ScratchDirectory directory;
    if (scenario.withFont) {
        directory.copyFont();
    }
    if (scenario.materialFile != nullptr) {
        directory.writeFile("assets/AluminumData.txt", scenario.materialFile);
    }

    RunningProgram program(directory.path());
    ASSERT_TRUE(program.waitForOutput("Simulation console terminating.\n"));
    const auto terminated = std::chrono::steady_clock::now();
    const auto status = program.waitForExit(10s);
    const auto pause = std::chrono::steady_clock::now() - terminated;

    ASSERT_TRUE(status.has_value());
    EXPECT_FALSE(status->signalled);
    EXPECT_EQ(status->code, 255);  // -1
    EXPECT_EQ(program.standardOutput(), scenario.expectedOutput);
    // The one-second pause comes after the terminating line.
    EXPECT_GE(pause, 800ms);
}

INSTANTIATE_TEST_SUITE_P(Startup, StartupFailure, ::testing::ValuesIn(startupCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
