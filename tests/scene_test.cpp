// Scenes in the real program: a scene saved by one process and opened by
// another steps to the same bits, frame after frame; saving changes no bit of
// the saver's frames; the embedded tables are the ones the steps use; a bad
// file, at start-up or under O, gives its line and changes nothing.
//
// The field is read exactly, without pixels: from the thermometers' CSV
// (every stepped frame's readings as "%.9g", exact for floats) and from
// scenes saved again (every cell, exact by the format).
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CountedProgram.h"
#include "FieldColours.h"
#include "OverlayChecks.h"
#include "ProgramFixture.h"
#include "ScratchDirectory.h"
#include "TextFiles.h"
#include "io/SceneFile.h"
#include "materials/Material.h"
#include "sim/CellGrid.h"
#include "sim/PlateClock.h"
#include "solver/ConductionSolver.h"

namespace {

using namespace pelmora::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A CSV row without its frame number, which counts every stepped frame since
// the process started.
std::string withoutFrame(const std::string& row) { return row.substr(row.find(',') + 1); }

Scene openedScene(const fs::path& path)
{
    const SceneReading reading = readSceneFile(path);
    EXPECT_TRUE(reading.scene) << path << ": " << reading.fault;
    return reading.scene.value_or(Scene());
}

// One run of the real program in its own directory.
class SceneRun {
public:
    explicit SceneRun(std::vector<std::string> arguments = {}) : arguments(std::move(arguments))
    {
        directory.copyAssets();
    }

    // Starts it and waits for its window, its grid line and a few frames.
    void start(const std::string& gridLine = "(x, y): 455, 256\n")
    {
        program.emplace(directory, arguments);
        ASSERT_FALSE((*program)->findWindow(ProgramFixture::windowLimit).empty())
            << "no window; stderr:\n" << (*program)->standardError();
        ASSERT_TRUE((*program)->waitForOutput(gridLine, ProgramFixture::startupLimit)) << output();
        ASSERT_TRUE(program->waitFrames(3));
    }

    void press(const std::string& key) { pressKey(*program, key); }
    void pressAndWaitFor(const std::string& key, const std::string& line)
    {
        ASSERT_NO_FATAL_FAILURE(press(key));
        ASSERT_TRUE((*program)->waitForOutput(line, 20s)) << output();
    }
    void movePointer(int x, int y) { movePointerTo(*program, x, y); }
    void frames(std::uint64_t count) { ASSERT_TRUE(program->waitFrames(count)); }

    // Ctrl + left drag: the brush's material from `from` to `to`.
    void materialStroke(int fromX, int fromY, int toX, int toY)
    {
        dragPointer(*program, 1, {fromX, fromY}, {toX, toY}, "ctrl");
    }

    void quit() { quitAndCheckExit(*program); }

    std::string output() { return (*program)->standardOutput(); }
    fs::path file(const std::string& name) const { return directory.path() / name; }

    ScratchDirectory directory;
    std::vector<std::string> arguments;
    std::optional<CountedProgram> program;
};

class Scenes : public ::testing::Test {
protected:
    void TearDown() override { std::system("xdotool keyup ctrl mouseup 1 2>/dev/null"); }
};

// A plate built while paused, so that every run of it steps the same frames
// from the same state: an initial condition, a time step, copper painted
// across the middle, four thermometers (one in the copper).
struct PlateSetup {
    const char* name;
    const char* loadKey;
    std::vector<const char*> timeStepKeys;
};

void buildPlate(SceneRun& run, const PlateSetup& setup)
{
    ASSERT_NO_FATAL_FAILURE(run.press("space"));
    ASSERT_NO_FATAL_FAILURE(run.press(setup.loadKey));
    for (const char* key : setup.timeStepKeys) {
        ASSERT_NO_FATAL_FAILURE(run.press(key));
    }
    ASSERT_NO_FATAL_FAILURE(run.press("m"));
    ASSERT_NO_FATAL_FAILURE(run.materialStroke(120, 128, 330, 128));
    for (const auto& [x, y] : {std::pair{61, 61}, std::pair{227, 129}, std::pair{227, 141}, std::pair{401, 211}}) {
        ASSERT_NO_FATAL_FAILURE(run.movePointer(x, y));
        ASSERT_NO_FATAL_FAILURE(run.press("k"));
    }
    ASSERT_NO_FATAL_FAILURE(run.movePointer(5000, 5000));
    ASSERT_NO_FATAL_FAILURE(run.press("space"));
}

// The readings of every stepped frame since the thermometers were pinned:
// E, then the file's lines.
std::vector<std::string> exportReadings(SceneRun& run, const std::string& name)
{
    run.press("e");
    EXPECT_TRUE((*run.program)->waitForOutput("thermometer readings to " + name + ".\n", 20s)) << run.output();
    return fileLines(run.file(name));
}

class ExactResume : public Scenes, public ::testing::WithParamInterface<PlateSetup> {};

// The saver's rows after the frame it saved are the opener's rows from its
// first frame on. The saver saves while paused and exports its readings
// right after, so its last row then is the saved frame; the scene opens
// paused, and both resume with Space.
TEST_P(ExactResume, TheOpenerStepsTheSaversBitsFrameAfterFrame)
{
    const PlateSetup& setup = GetParam();
    SceneRun saver;
    ASSERT_NO_FATAL_FAILURE(saver.start());
    ASSERT_NO_FATAL_FAILURE(buildPlate(saver, setup));
    ASSERT_NO_FATAL_FAILURE(saver.frames(5));
    ASSERT_NO_FATAL_FAILURE(saver.press("space"));
    ASSERT_NO_FATAL_FAILURE(saver.pressAndWaitFor("s", "Saved the scene to pelmora-scene-1.json.\n"));
    const std::vector<std::string> untilSaved = exportReadings(saver, "pelmora-thermometers-1.csv");
    ASSERT_NO_FATAL_FAILURE(saver.press("space"));
    ASSERT_NO_FATAL_FAILURE(saver.frames(14));
    const std::vector<std::string> saverRows = exportReadings(saver, "pelmora-thermometers-2.csv");
    ASSERT_NO_FATAL_FAILURE(saver.quit());

    SceneRun opener({"saved.json"});
    fs::copy_file(saver.file("pelmora-scene-1.json"), opener.file("saved.json"));
    ASSERT_NO_FATAL_FAILURE(opener.start());
    EXPECT_NE(opener.output().find("Opened the scene saved.json.\n"), std::string::npos) << opener.output();
    ASSERT_NO_FATAL_FAILURE(opener.press("space"));
    ASSERT_NO_FATAL_FAILURE(opener.frames(12));
    const std::vector<std::string> openerRows = exportReadings(opener, "pelmora-thermometers-1.csv");
    ASSERT_NO_FATAL_FAILURE(opener.quit());

    ASSERT_GE(untilSaved.size(), 2u);
    ASSERT_GE(openerRows.size(), 9u);
    EXPECT_EQ(openerRows[0], saverRows[0]) << "the same thermometers on the same cells";
    const std::size_t saved = untilSaved.size() - 1;
    ASSERT_GT(saverRows.size(), saved);
    EXPECT_EQ(saverRows[saved], untilSaved[saved]);

    // The saved frame's readings are the saved cells' temperatures, and its
    // t the saved clock's (written as the CSV writes it: seconds for cells
    // of 1 m times h squared, "%.9g").
    const Scene scene = openedScene(saver.file("pelmora-scene-1.json"));
    ASSERT_EQ(scene.thermometers.size(), 4u);
    PlateClock clock;
    clock.setState(scene.clock);
    const double h = cellSizes[scene.cellSizeIndex];
    char savedSeconds[32];
    std::snprintf(savedSeconds, sizeof savedSeconds, "%.9g", clock.seconds(1.0) * h * h);
    const std::vector<std::string> values = csvFields(saverRows[saved]);
    ASSERT_EQ(values.size(), 3 + scene.thermometers.size());
    EXPECT_EQ(values[2], savedSeconds);
    for (std::size_t k = 0; k < scene.thermometers.size(); ++k) {
        const SceneThermometer& thermometer = scene.thermometers[k];
        EXPECT_EQ(std::strtof(values[3 + k].c_str(), nullptr),
                  scene.cell(thermometer.column, thermometer.row).temperature)
            << "thermometer " << thermometer.number;
    }

    const std::size_t compared = std::min(saverRows.size() - 1 - saved, openerRows.size() - 1);
    ASSERT_GE(compared, 8u) << "too few frames after the save";
    for (std::size_t k = 1; k <= compared; ++k) {
        ASSERT_EQ(withoutFrame(openerRows[k]), withoutFrame(saverRows[saved + k]))
            << "the opener's frame " << k << " after the open";
    }
}

// Each initial condition, at four time steps between them; FixedLeftEdge at
// Down x 3 (1e-6) is held on the fallback.
INSTANTIATE_TEST_SUITE_P(
    Scenes, ExactResume,
    ::testing::Values(PlateSetup{"FixedBorder", "1", {}},
                      PlateSetup{"FixedLeftEdgeFallback", "2", {"Down", "Down", "Down"}},
                      PlateSetup{"HotBlockLargeStep", "3", {"Up"}},
                      PlateSetup{"FixedLatticeSmallStep", "4", {"Down"}},
                      PlateSetup{"InsulatorLattice", "5", {}}, PlateSetup{"BorderRampLargeStep", "6", {"Up", "Up"}}),
    [](const ::testing::TestParamInfo<PlateSetup>& info) { return std::string(info.param.name); });

// Two runs of the same plate, built while paused, one pressing S on the way:
// the same readings, frame for frame.
TEST_F(Scenes, SavingChangesNoBitOfTheSaversFrames)
{
    const PlateSetup setup{"HotBlock", "3", {}};
    std::vector<std::string> rows[2];
    for (const bool save : {true, false}) {
        SceneRun run;
        ASSERT_NO_FATAL_FAILURE(run.start());
        ASSERT_NO_FATAL_FAILURE(buildPlate(run, setup));
        ASSERT_NO_FATAL_FAILURE(run.frames(5));
        if (save) {
            ASSERT_NO_FATAL_FAILURE(run.pressAndWaitFor("s", "Saved the scene to pelmora-scene-1.json.\n"));
        }
        ASSERT_NO_FATAL_FAILURE(run.frames(20));
        rows[save ? 0 : 1] = exportReadings(run, "pelmora-thermometers-1.csv");
        ASSERT_NO_FATAL_FAILURE(run.quit());
    }
    const std::size_t compared = std::min(rows[0].size(), rows[1].size());
    ASSERT_GE(compared, 25u);
    for (std::size_t k = 0; k < compared; ++k) {
        ASSERT_EQ(withoutFrame(rows[0][k]), withoutFrame(rows[1][k])) << "row " << k;
    }
}

// A plate of one material whose embedded table is nothing like the
// machine's aluminium: the program's steps match steps taken here with the
// embedded table, and differ from steps with the machine's.
TEST_F(Scenes, StepsUseTheTablesTheSceneHolds)
{
    Scene scene;
    scene.columns = 40;
    scene.rows = 30;
    scene.cells.resize(scene.columns * scene.rows);
    for (std::size_t i = 0; i < scene.columns; ++i) {
        for (std::size_t j = 0; j < scene.rows; ++j) {
            Cell& cell = scene.cell(i, j);
            const bool edge = isEdgeCell(i, j, scene.columns, scene.rows);
            cell.temperature = edge ? (i == 0 ? 300.0f : 200.0f) : 250.0f;
            cell.previousTemperature = cell.temperature;
            cell.fixedTemperature = edge;
        }
    }
    PropertyRow cold;
    cold.temperature = 100.0f;
    cold.density = 1.0f;
    cold.heatCapacity = 100.0f;
    cold.thermalConductivity = 5000.0f;
    PropertyRow hot = cold;
    hot.temperature = 800.0f;
    hot.thermalConductivity = 50.0f;
    scene.materials = {{"Aluminum", {cold, hot}}};
    scene.paused = true;

    SceneRun run({"table.json"});
    {
        std::ofstream(run.file("table.json")) << writeScene(scene);
    }
    ASSERT_NO_FATAL_FAILURE(run.start("(x, y): 40, 30\n"));
    // A few frames stepped, however many: the clock says how many.
    ASSERT_NO_FATAL_FAILURE(run.press("space"));
    ASSERT_NO_FATAL_FAILURE(run.press("space"));
    ASSERT_NO_FATAL_FAILURE(run.pressAndWaitFor("s", "Saved the scene to pelmora-scene-1.json.\n"));
    ASSERT_NO_FATAL_FAILURE(run.quit());
    const Scene stepped = openedScene(run.file("pelmora-scene-1.json"));
    const double unitsPerStep = 1.0 / static_cast<double>(scene.timeStep);
    const double steps = (stepped.clock.stepUnits[0] + stepped.clock.stepUnits[1]) / unitsPerStep;
    const long count = std::lround(steps);
    ASSERT_GE(count, 2);
    ASSERT_NEAR(steps, static_cast<double>(count), 1e-6);

    auto stepHere = [&scene, count](const MaterialLibrary& materials) {
        CellGrid grid(scene.columns, CellGrid::Column(scene.rows));
        for (std::size_t i = 0; i < scene.columns; ++i) {
            for (std::size_t j = 0; j < scene.rows; ++j) {
                grid.setCell(i, j, scene.cell(i, j));
            }
        }
        ConductionSolver solver;
        solver.setTimeStep(scene.timeStep);
        for (long k = 0; k < count; ++k) {
            solver.step(grid, materials);
        }
        return grid;
    };
    const CellGrid embedded = stepHere(MaterialLibrary{Material("Aluminum", {cold, hot})});
    const CellGrid machines = stepHere(MaterialLibrary{Material(std::string(PELMORA_ASSETS) + "/AluminumData.txt")});
    std::size_t differing = 0;
    for (std::size_t i = 0; i < scene.columns; ++i) {
        for (std::size_t j = 0; j < scene.rows; ++j) {
            ASSERT_EQ(stepped.cell(i, j).temperature, embedded[i][j].temperature) << i << ", " << j;
            ASSERT_EQ(stepped.cell(i, j).previousTemperature, embedded[i][j].previousTemperature) << i << ", " << j;
            differing += stepped.cell(i, j).temperature != machines[i][j].temperature ? 1 : 0;
        }
    }
    EXPECT_GT(differing, 100u) << "the machine's table steps alike: the check tells nothing";
    EXPECT_EQ(stepped.materials.size(), 3u) << "the machine's copper and steel after the scene's own";
}

TEST_F(Scenes, ABadFileAtStartUpGivesItsLineAndTheDefaultPlate)
{
    SceneRun run({"cut.json"});
    run.directory.writeFile("cut.json", "{\n \"format\": \"pelmora-scene\",\n \"version\": 1,");
    ASSERT_NO_FATAL_FAILURE(run.start());
    ASSERT_NO_FATAL_FAILURE(run.quit());
    EXPECT_EQ(run.output(), "Simulation console starting up.\n"
                            "Could not open the scene cut.json: it ends early, at byte 44 (cut short?).\n"
                            "Starting with the default plate instead.\n"
                            "(x, y): 455, 256\n"
                            "Simulation console terminating.\n");
}

// O steps through scenes/ in name order, round again; a bad one changes
// nothing (the scene saved before and after it is the same file), a good one
// brings everything it holds, and a number key after it brings back the
// machine's own materials.
TEST_F(Scenes, OOpensTheNextSceneAndABadOneChangesNothing)
{
    SceneRun run;
    Scene good;
    good.columns = 6;
    good.rows = 4;
    good.cells.resize(good.columns * good.rows);
    for (std::size_t k = 0; k < good.cells.size(); ++k) {
        good.cells[k].temperature = 200.0f + static_cast<float>(k);
        good.cells[k].previousTemperature = 201.5f + static_cast<float>(k);
        good.cells[k].materialIndex = k % 3 == 0 ? 1 : 0;
        good.cells[k].fixedTemperature = k % 5 == 0;
        good.cells[k].insulator = k == 7;
    }
    PropertyRow low;
    low.temperature = 100.0f;
    low.density = 8.0f;
    low.heatCapacity = 400.0f;
    low.thermalConductivity = 400.0f;
    PropertyRow high = low;
    high.temperature = 800.0f;
    good.materials = {{"Copper", {low, high}}, {"Unobtainium", {low, high}}};
    good.timeStep = 0.5f;
    good.cellSizeIndex = 0;
    good.clock = {{4000.0, 2000.0}, 1, false};
    good.hueMode = false;
    good.heatScale = true;
    good.brushMaterial = 0;  // Copper, the machine's second material
    good.brush.temperature = 321.0f;
    good.brush.radius = 7;
    good.paused = true;
    good.legendVisible = true;
    good.clockVisible = true;
    good.materialBoundariesHidden = true;
    good.thermometers = {{2, 0, 0}, {5, 2, 3}};
    run.directory.writeFile("scenes/b-good.json", writeScene(good));
    std::string bad = writeScene(good);
    bad.replace(bad.find("\"timeStep\": 0.5"), 15, "\"timeStep\": -1.0");
    run.directory.writeFile("scenes/a-bad.json", bad);
    run.directory.writeFile("scenes/notes.txt", "not a scene");

    ASSERT_NO_FATAL_FAILURE(run.start());
    ASSERT_NO_FATAL_FAILURE(run.press("space"));
    ASSERT_NO_FATAL_FAILURE(run.pressAndWaitFor("s", "Saved the scene to pelmora-scene-1.json.\n"));
    ASSERT_NO_FATAL_FAILURE(run.pressAndWaitFor(
        "o", "Could not open the scene scenes/a-bad.json: \"timeStep\" is -1, below 0.\n"));
    ASSERT_NO_FATAL_FAILURE(run.pressAndWaitFor("s", "Saved the scene to pelmora-scene-2.json.\n"));
    EXPECT_EQ(fileLines(run.file("pelmora-scene-2.json")), fileLines(run.file("pelmora-scene-1.json")));

    ASSERT_NO_FATAL_FAILURE(run.pressAndWaitFor("o", "Opened the scene scenes/b-good.json.\n(x, y): 6, 4\n"));
    ASSERT_NO_FATAL_FAILURE(run.pressAndWaitFor("s", "Saved the scene to pelmora-scene-3.json.\n"));
    Scene expected = good;
    // The machine's materials the scene does not name follow its own.
    const MaterialLibrary own = {Material(std::string(PELMORA_ASSETS) + "/AluminumData.txt"),
                                 Material(std::string(PELMORA_ASSETS) + "/materials/StainlessSteel.txt")};
    for (const Material& material : own) {
        expected.materials.push_back({material.name, material.rows});
    }
    EXPECT_EQ(writeScene(openedScene(run.file("pelmora-scene-3.json"))), writeScene(expected));

    ASSERT_NO_FATAL_FAILURE(run.pressAndWaitFor(
        "o", "Could not open the scene scenes/a-bad.json: \"timeStep\" is -1, below 0.\n"));
    // A number key: the machine's own library again, the brush on its copper.
    ASSERT_NO_FATAL_FAILURE(run.pressAndWaitFor("1", "(x, y): 455, 256\n"));
    ASSERT_NO_FATAL_FAILURE(run.pressAndWaitFor("s", "Saved the scene to pelmora-scene-4.json.\n"));
    const Scene loaded = openedScene(run.file("pelmora-scene-4.json"));
    ASSERT_EQ(loaded.materials.size(), 3u);
    EXPECT_EQ(loaded.materials[0].name, "Aluminum");
    EXPECT_EQ(loaded.materials[1].name, "Copper");
    EXPECT_EQ(loaded.materials[1].rows.size(), 6u) << "the machine's copper table, not the scene's";
    EXPECT_EQ(loaded.brushMaterial, 1);
    ASSERT_NO_FATAL_FAILURE(run.quit());
}

// A scene with a title shows it and its question for 5 s in place of the
// "Opened" line, which the console still says; here they do not fit on one
// line, so the question takes the row under the title. A scene with no cells
// before it is refused and changes nothing.
TEST_F(Scenes, ATitledSceneShowsItsTitleAndAnEmptyOneChangesNothing)
{
    SceneRun run;
    const Material aluminium(std::string(PELMORA_ASSETS) + "/AluminumData.txt");
    Scene titled;
    titled.title = "Composite wall";
    titled.question = "Which face of the wall is the hotter one after a minute, and by how many kelvins?";
    titled.columns = 455;
    titled.rows = 256;
    titled.cells.resize(titled.columns * titled.rows);
    for (Cell& cell : titled.cells) {
        cell.temperature = 250.0f;
        cell.previousTemperature = 250.0f;
    }
    titled.materials = {{aluminium.name, aluminium.rows}};
    titled.paused = true;
    run.directory.writeFile("scenes/b-titled.json", writeScene(titled));
    Scene empty = titled;
    empty.columns = 48;
    empty.rows = 0;
    empty.cells.clear();
    run.directory.writeFile("scenes/a-empty.json", writeScene(empty));

    ASSERT_NO_FATAL_FAILURE(run.start());
    ASSERT_NO_FATAL_FAILURE(run.press("space"));
    ASSERT_NO_FATAL_FAILURE(run.movePointer(5000, 5000));
    ASSERT_NO_FATAL_FAILURE(run.pressAndWaitFor("s", "Saved the scene to pelmora-scene-1.json.\n"));
    ASSERT_NO_FATAL_FAILURE(run.pressAndWaitFor(
        "o", "Could not open the scene scenes/a-empty.json: it has 48 columns but no rows.\n"));
    ASSERT_NO_FATAL_FAILURE(run.pressAndWaitFor("s", "Saved the scene to pelmora-scene-2.json.\n"));
    EXPECT_EQ(fileLines(run.file("pelmora-scene-2.json")), fileLines(run.file("pelmora-scene-1.json")));

    ASSERT_NO_FATAL_FAILURE(run.pressAndWaitFor("o", "Opened the scene scenes/b-titled.json.\n"));
    const sf::Image opened = (*run.program)->screenshot();
    EXPECT_TRUE(showsLine(opened, numberKeyView, titled.title, 40.0f, 0, openingWidth)) << "the title";
    // The title's descenders reach the question's top row.
    EXPECT_TRUE(showsLine(opened, numberKeyView, titled.question, 50.0f, 120, openingWidth)) << "the question";
    // Past the 180 frames of a plain message, within the title's 300.
    ASSERT_NO_FATAL_FAILURE(run.frames(190));
    EXPECT_TRUE(showsLine((*run.program)->screenshot(), numberKeyView, titled.title, 40.0f, 0, openingWidth))
        << "the title after 190 frames";
    ASSERT_NO_FATAL_FAILURE(run.frames(120));
    const sf::Image later = (*run.program)->screenshot();
    unsigned darkened = 0;
    for (unsigned y = 41; y < 63; ++y) {
        for (unsigned x = 8; x < openingWidth; ++x) {
            darkened += underText(later.getPixel(x, y)) ? 1 : 0;
        }
    }
    EXPECT_EQ(darkened, 0u) << "the title and question still show 310 frames on";

    // S keeps them.
    ASSERT_NO_FATAL_FAILURE(run.pressAndWaitFor("s", "Saved the scene to pelmora-scene-3.json.\n"));
    const Scene saved = openedScene(run.file("pelmora-scene-3.json"));
    EXPECT_EQ(saved.title, titled.title);
    EXPECT_EQ(saved.question, titled.question);
    ASSERT_NO_FATAL_FAILURE(run.quit());
    EXPECT_EQ(run.output(), "Simulation console starting up.\n"
                            "(x, y): 455, 256\n"
                            "Saved the scene to pelmora-scene-1.json.\n"
                            "Could not open the scene scenes/a-empty.json: it has 48 columns but no rows.\n"
                            "Saved the scene to pelmora-scene-2.json.\n"
                            "Opened the scene scenes/b-titled.json.\n"
                            "Saved the scene to pelmora-scene-3.json.\n"
                            "Simulation console terminating.\n");
}

TEST_F(Scenes, OWithoutScenesSaysSo)
{
    SceneRun run;
    ASSERT_NO_FATAL_FAILURE(run.start());
    ASSERT_NO_FATAL_FAILURE(run.pressAndWaitFor("o", "No scenes to open in scenes/.\n"));
    ASSERT_NO_FATAL_FAILURE(run.quit());
}

} // namespace
