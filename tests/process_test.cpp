// Start-up failures of the real binary: exact standard output and exit code.
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "CountedProgram.h"
#include "HeldDisplayConnection.h"
#include "ProgramFixture.h"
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
    // The further materials are there as shipped: aluminium alone decides.
    directory.copyMaterialFolder();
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

[[maybe_unused]] const auto* const heldDisplayConnection =
    ::testing::AddGlobalTestEnvironment(new HeldDisplayConnection);

struct FolderCase {
    const char* name;
    // Files written into assets/materials/, by name; none: no folder at all.
    std::vector<std::pair<const char*, const char*>> files;
    const char* expectedOutput;  // up to the first frame's grid line
};

void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }

const FolderCase folderCases[] = {
    {"NoFolder", {}, "Simulation console starting up.\n(x, y): 455, 256\n"},
    // Left out with the reader's two lines and one more; the files after
    // it, a material of a name the program has never heard of included, load.
    {"BrokenEmptyAndUnknownFiles",
     {{"a.txt", "Half a table\n300 100 400 8\n"}, {"b.txt", ""}, {"c.txt", "Unobtainium\n0 50 500 5\n1000 50 500 5\n_end_\n"}},
     "Simulation console starting up.\n"
     "Error reading a material data file named assets/materials/a.txt!\n"
     "Error message: basic_ios::clear: iostream error\n"
     "Material file assets/materials/a.txt was left out.\n"
     "Error reading a material data file named assets/materials/b.txt!\n"
     "Error message: basic_ios::clear: iostream error\n"
     "Material file assets/materials/b.txt was left out.\n"
     "(x, y): 455, 256\n"},
};

class FurtherMaterials : public ::testing::TestWithParam<FolderCase> {};

// Whatever the folder of further materials holds, the program starts on
// aluminium and the readable others, runs its frames and quits cleanly.
TEST_P(FurtherMaterials, NeverStopStartUp)
{
    ScratchDirectory directory;
    directory.copyFont();
    directory.copyMaterial();
    for (const auto& [name, contents] : GetParam().files) {
        directory.writeFile(std::string("assets/materials/") + name, contents);
    }
    CountedProgram program(directory);
    ASSERT_FALSE(program->findWindow(30s).empty()) << program->standardOutput();
    ASSERT_TRUE(program->waitForOutput("(x, y): 455, 256\n", 120s)) << program->standardOutput();
    ASSERT_TRUE(program.waitFrames(5));
    EXPECT_EQ(program->standardOutput(), GetParam().expectedOutput);
    ASSERT_NO_FATAL_FAILURE(quitAndCheckExit(program));
}

INSTANTIATE_TEST_SUITE_P(Startup, FurtherMaterials, ::testing::ValuesIn(folderCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
