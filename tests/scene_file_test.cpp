// The scene file: a hand-written scene reads as written, every field survives
// writing and reading bit for bit, hostile files give one fault and no scene,
// and saving never leaves a partial file.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "RecordingSink.h"
#include "ScratchDirectory.h"
#include "TextFiles.h"
#include "io/SceneFile.h"
#include "materials/MaterialFolder.h"
#include "sim/InitialConditions.h"
#include "sim/PlateEditing.h"
#include "solver/ConductionSolver.h"

namespace {

using pelmora::testing::RecordingSink;
using pelmora::testing::ScratchDirectory;

// Each call returns a string of its own, so a test can cut or edit its text without changing what
// another test starts from. The edits below search for exact pieces of this text, so its spacing
// and number forms matter as much as its values.
std::string tinySceneText() { return pelmora::testing::fileText(PELMORA_SCENE_SEED); }

// Comparing floats with == would call 0.0 and -0.0 equal and a NaN unequal to itself. Comparing
// their bits tells the zeros apart: 0.0f gives 0 and -0.0f gives 0x80000000.
std::uint32_t bitsOf(float value)
{
    std::uint32_t bits = 0;
    // Copying the bytes is the defined way to read a float's representation; reading it through a
    // pointer to an integer type would break the aliasing rules.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// A scene's view settings as the file writes them, every other field left
// empty: each setting a field of its own, a float in its shortest form that
// reads back as itself, so two texts are equal only where every setting is,
// bit for bit.
std::string viewSettingsText(const ViewSettings& settings)
{
    // The scene keeps its default cells, materials and clock, the same in both texts being
    // compared, so only the view settings can make the texts differ.
    Scene scene;
    // Assigns only the ViewSettings part that Scene inherits. A setting added to ViewSettings is
    // therefore copied here without a change to this function, and compared as soon as the writer
    // puts it in the file.
    static_cast<ViewSettings&>(scene) = settings;
    return writeScene(scene);
}

// Every field of two scenes, floats compared by their bits.
void expectSameScene(const Scene& expected, const Scene& actual)
{
    EXPECT_EQ(actual.title, expected.title);
    EXPECT_EQ(actual.question, expected.question);
    // The sizes are asserted, not just expected, because the loops below index both scenes by the
    // expected sizes. A failed assertion returns from this function only: the calling test runs on
    // unless it wraps the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(actual.columns, expected.columns);
    ASSERT_EQ(actual.rows, expected.rows);
    ASSERT_EQ(actual.cells.size(), expected.cells.size());
    for (std::size_t i = 0; i < expected.columns; ++i) {
        for (std::size_t j = 0; j < expected.rows; ++j) {
            const Cell& want = expected.cell(i, j);
            const Cell& got = actual.cell(i, j);
            EXPECT_EQ(bitsOf(got.temperature), bitsOf(want.temperature)) << i << ", " << j << ": " << got.temperature;
            EXPECT_EQ(bitsOf(got.previousTemperature), bitsOf(want.previousTemperature)) << i << ", " << j;
            EXPECT_EQ(got.materialIndex, want.materialIndex) << i << ", " << j;
            EXPECT_EQ(got.fixedTemperature, want.fixedTemperature) << i << ", " << j;
            EXPECT_EQ(got.insulator, want.insulator) << i << ", " << j;
        }
    }
    // Sizes come first here too: a material or row absent from the scene that was read would
    // otherwise be indexed past its end.
    ASSERT_EQ(actual.materials.size(), expected.materials.size());
    for (std::size_t m = 0; m < expected.materials.size(); ++m) {
        EXPECT_EQ(actual.materials[m].name, expected.materials[m].name);
        ASSERT_EQ(actual.materials[m].rows.size(), expected.materials[m].rows.size());
        for (std::size_t r = 0; r < expected.materials[m].rows.size(); ++r) {
            const PropertyRow& want = expected.materials[m].rows[r];
            const PropertyRow& got = actual.materials[m].rows[r];
            EXPECT_EQ(bitsOf(got.temperature), bitsOf(want.temperature)) << m << ", " << r;
            EXPECT_EQ(bitsOf(got.density), bitsOf(want.density)) << m << ", " << r;
            EXPECT_EQ(bitsOf(got.heatCapacity), bitsOf(want.heatCapacity)) << m << ", " << r;
            EXPECT_EQ(bitsOf(got.thermalConductivity), bitsOf(want.thermalConductivity)) << m << ", " << r;
        }
    }
    EXPECT_EQ(bitsOf(actual.timeStep), bitsOf(expected.timeStep)) << actual.timeStep;
    // The units are doubles and are compared by value, not by bits.
    EXPECT_EQ(actual.clock.stepUnits, expected.clock.stepUnits);
    EXPECT_EQ(actual.clock.shown, expected.clock.shown);
    EXPECT_EQ(actual.clock.steady, expected.clock.steady);
    // Each Scene binds to the function's ViewSettings reference, so this one comparison covers
    // brush, heat scale, panels and pause together. It goes through the writer: a setting the
    // writer left out would not be noticed here.
    EXPECT_EQ(viewSettingsText(actual), viewSettingsText(expected));
    ASSERT_EQ(actual.thermometers.size(), expected.thermometers.size());
    // Thermometers are matched by their place in the list, not by number, so a reader that sorted
    // them would fail.
    for (std::size_t t = 0; t < expected.thermometers.size(); ++t) {
        EXPECT_EQ(actual.thermometers[t].number, expected.thermometers[t].number);
        EXPECT_EQ(actual.thermometers[t].column, expected.thermometers[t].column);
        EXPECT_EQ(actual.thermometers[t].row, expected.thermometers[t].row);
    }
}

// The order is temperature, previous temperature, material index, fixed, insulator. The insulator
// flag may be left out, as in the seed scene, where no cell is one.
Cell sceneCell(float temperature, float previous, std::int32_t material, bool fixed, bool insulator = false)
{
    Cell cell;
    cell.temperature = temperature;
    cell.previousTemperature = previous;
    cell.materialIndex = material;
    cell.fixedTemperature = fixed;
    cell.insulator = insulator;
    return cell;
}

// The arguments stand in the order of a row string in the file: "100 8.933 252 482" is
// tableRow(100.0f, 8.933f, 252.0f, 482.0f).
PropertyRow tableRow(float temperature, float density, float heatCapacity, float conductivity)
{
    PropertyRow row;
    row.temperature = temperature;
    row.density = density;
    row.heatCapacity = heatCapacity;
    row.thermalConductivity = conductivity;
    return row;
}

// Tables from the lowest to the largest float: any finite temperature lies
// in every material's range.
void spanEveryFloat(Scene& scene)
{
    // Each table needs at least two rows, or front and back would be the same row and the second
    // assignment would undo the first. Call this once the rows are final: a row added afterwards
    // would follow one already at the largest float, and a table must rise in temperature.
    for (SceneMaterial& material : scene.materials) {
        material.rows.front().temperature = std::numeric_limits<float>::lowest();
        material.rows.back().temperature = std::numeric_limits<float>::max();
    }
}

// The seed file, as its text says cell by cell.
Scene tinySceneByHand()
{
    Scene scene;
    scene.columns = 2;
    scene.rows = 3;
    // Cells are listed column by column, so cell (i, j) is entry i * rows + j. The first three are
    // column 0, the file's "200*3"; the last three are column 1, "250 260.5 300". Cell (1, 1)
    // alone has a previous temperature that differs, 260 against 260.5, so a reader that mixed up
    // the two fields is caught there.
    scene.cells = {sceneCell(200.0f, 200.0f, 0, true),   sceneCell(200.0f, 200.0f, 0, true),
                   sceneCell(200.0f, 200.0f, 0, true),   sceneCell(250.0f, 250.0f, 0, true),
                   sceneCell(260.5f, 260.0f, 1, false), sceneCell(300.0f, 300.0f, 1, true)};
    scene.materials = {
        {"Aluminum", {tableRow(100.0f, 2.731f, 482.0f, 302.0f), tableRow(800.0f, 2.597f, 1146.0f, 218.0f)}},
        {"Copper", {tableRow(100.0f, 8.933f, 252.0f, 482.0f), tableRow(800.0f, 8.933f, 433.0f, 366.0f)}}};
    scene.timeStep = 0.001f;
    // An index into the sizes the file accepts, 0.0001, 0.001 and 0.01: index 1 stands for the
    // 0.001 written in the seed file.
    scene.cellSizeIndex = 1;
    scene.clock.stepUnits = {2000.0, 1000.0};
    scene.clock.shown = 1;
    scene.clock.steady = false;
    scene.hueMode = false;
    scene.heatScale = false;
    scene.brushMaterial = 1;
    scene.brush.temperature = 310.5f;
    scene.brush.radius = 4;
    scene.paused = true;
    scene.graphVisible = true;
    scene.clockVisible = true;
    scene.materialBoundariesHidden = true;
    // Number 2 at column 1, row 2, the last cell of the 2 x 3 grid. One more in either direction
    // is off the grid, which two of the hostile cases use.
    scene.thermometers = {{2, 1, 2}};
    return scene;
}

TEST(SceneFile, ReadsAHandWrittenSceneAsItsTextSays)
{
    // The expected scene is built without the reader, so a mistake that reader and writer share,
    // which a round trip would hide, shows up here.
    const SceneReading reading = readScene(tinySceneText());
    // Asserted, because the optional is dereferenced below; the fault is printed to say why there
    // is no scene.
    ASSERT_TRUE(reading.scene) << reading.fault;
    EXPECT_EQ(reading.fault, "");
    expectSameScene(tinySceneByHand(), *reading.scene);
}

// Floats at the edges of their format: signed zeros side by side (a run must
// not join them), the smallest denormal, the largest float, values with no
// short decimal form, a time step of three Downs.
TEST(SceneFile, EveryFieldSurvivesWritingAndReadingBitForBit)
{
    Scene scene = tinySceneByHand();
    // A 3 x 4 grid, unlike the seed's 2 x 3, needs exactly the twelve cells that follow, four to a
    // column.
    scene.columns = 3;
    scene.rows = 4;
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float largest = std::numeric_limits<float>::max();
    // In column 0, rows 0 and 1 differ only in the sign of their zeros, while rows 1 and 2 are
    // equal and may be written as one run. A writer that compared values with == would join all
    // three and lose a sign. The literal 16777217.0f has no float of its own and is already
    // 16777216 when the cell is made.
    scene.cells = {sceneCell(0.0f, -0.0f, 0, false),        sceneCell(-0.0f, 0.0f, 0, false),
                   sceneCell(-0.0f, 0.0f, 0, false),        sceneCell(tiny, -tiny, 1, true),
                   sceneCell(largest, -largest, 1, false, true), sceneCell(0.1f, 1.0f / 3.0f, 1, true, true),
                   sceneCell(273.15f, 273.15f, 0, false),   sceneCell(273.15f, 273.15f, 0, false),
                   sceneCell(1e-38f, 16777217.0f, 1, false), sceneCell(300.0f, 299.99997f, 0, true),
                   sceneCell(300.0f, 300.0f, 0, true),      sceneCell(300.0f, 300.0f, 0, true)};
    scene.materials[1].name = "Stainless steel \xc3\xa9";
    // This third row makes the two tables differ in length. Its density is a denormal float and
    // its heat capacity is close to the largest float.
    scene.materials[1].rows.push_back(tableRow(800.5f, 1e-40f, 3.4e38f, 0.3f));
    // Must follow the added row: the steel table's last temperature, 800.5, becomes the largest
    // float and its row at 800 stays in the middle. Without the wide tables, cells at 0 or at the
    // largest float would be refused as outside their material's range.
    spanEveryFloat(scene);
    // Quotes, a backslash and a tab need escaping in JSON, and the other characters take two to
    // four bytes of UTF-8. A tab in a title has to come through, though a newline in a question or
    // a material name is refused.
    scene.title = "Heat \xe2\x80\x94 \"quoted\"\tand tabbed";
    scene.question = "Where is it w\xc3\xa4rmer? \\ \xf0\x9f\x94\xa5";
    // Each product is rounded to a float, so the result need not be the float nearest to 0.000001.
    // The writer has to give enough digits for this exact value.
    scene.timeStep = 0.001f * 0.1f * 0.1f * 0.1f;
    scene.cellSizeIndex = 2;
    // Doubles, not floats: these need up to 17 significant digits, and a writer that passed them
    // through float would lose their last ones.
    scene.clock.stepUnits = {1.0 / 3.0, 123456789.12345678};
    scene.clock.shown = 0;
    scene.clock.steady = true;
    scene.hueMode = true;
    scene.heatScale = true;
    scene.brush.temperature = 0.1f;
    // 20 is the largest radius the file accepts, as 8 is the largest thermometer number used
    // below.
    scene.brush.radius = 20;
    scene.paused = false;
    scene.legendVisible = true;
    scene.helpVisible = true;
    scene.materialBoundariesHidden = false;
    // Deliberately out of number order, and placed at the last row and the last column, so both
    // the list's order and the grid's edges are tested.
    scene.thermometers = {{8, 0, 3}, {1, 2, 0}, {3, 1, 1}};

    const SceneReading reading = readScene(writeScene(scene));
    ASSERT_TRUE(reading.scene) << reading.fault;
    expectSameScene(scene, *reading.scene);

    // Each is written only when it holds text.
    scene.title.clear();
    // The search includes the quotation marks, so it looks for the field's name and not for the
    // word in other text.
    const std::string untitled = writeScene(scene);
    EXPECT_EQ(untitled.find("\"title\""), std::string::npos);
    EXPECT_NE(untitled.find("\"question\""), std::string::npos);
    // A missing title reads as an empty one and is no fault, unlike a missing "paused", which is
    // refused.
    const SceneReading questionOnly = readScene(untitled);
    ASSERT_TRUE(questionOnly.scene) << questionOnly.fault;
    expectSameScene(scene, *questionOnly.scene);
}

// Any finite float, the scalar ones too (written as JSON numbers, read
// through double), comes back as itself.
TEST(SceneFile, RandomFloatsComeBackAsThemselves)
{
    // The fixed seed makes each run of the same build draw the same numbers, so a failing round
    // can be repeated.
    std::mt19937 random(24);
    Scene scene = tinySceneByHand();
    // Once is enough, before the loop: the rounds change cells, time step, brush and clock but
    // leave the tables alone.
    spanEveryFloat(scene);
    for (int round = 0; round < 200; ++round) {
        std::vector<float> values;
        // Random bits reach every exponent, denormals and both signs alike, where a random number
        // from a range would favour large values. Infinities and NaNs are drawn again, about one
        // draw in 256, because the file refuses them.
        while (values.size() < 8) {
            const std::uint32_t bits = random();
            float value = 0.0f;
            std::memcpy(&value, &bits, sizeof value);
            if (std::isfinite(value)) {
                values.push_back(value);
            }
        }
        // The eight values go to six cell temperatures, the time step and the brush. The cells are
        // written as text in column strings and the other two as JSON numbers, so both ways of
        // writing a float are tried each round.
        for (std::size_t k = 0; k < 6; ++k) {
            scene.cells[k].temperature = values[k];
        }
        // A time step below 0 is refused, so its sign is dropped; the brush temperature keeps its
        // own.
        scene.timeStep = std::fabs(values[6]);
        scene.brush.temperature = values[7];
        // The first unit is a 32-bit integer divided by a power of two from 2^0 to 2^39; the
        // second, divided by 7, usually has no exact binary form. Neither is below 0, which the
        // clock would refuse.
        scene.clock.stepUnits = {std::ldexp(static_cast<double>(random()), -static_cast<int>(random() % 40)),
                                 static_cast<double>(random()) / 7.0};
        const SceneReading reading = readScene(writeScene(scene));
        ASSERT_TRUE(reading.scene) << reading.fault;
        // Stops at the first round whose sizes differ, instead of repeating the failure for the
        // rounds after it. Differences in single values are only expectations and do not stop the
        // loop.
        ASSERT_NO_FATAL_FAILURE(expectSameScene(scene, *reading.scene));
    }
}

// The lessons were written by the program: read and written again, each comes
// back byte for byte, so the writer's fields, their order and their numbers'
// forms stay as the files already saved have them.
TEST(SceneFile, TheLessonsWriteBackByteForByte)
{
    // Counted so that a folder without lessons cannot pass by having nothing to check. A lesson
    // added or removed changes this count and the one in the next test.
    std::size_t lessons = 0;
    for (const auto& entry : std::filesystem::directory_iterator(PELMORA_SCENES)) {
        if (entry.path().extension() != ".json") {
            continue;
        }
        // Binary mode keeps line ends as they are in the file, which a comparison byte for byte
        // depends on.
        std::ifstream file(entry.path(), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        const SceneReading reading = readScene(text.str());
        ASSERT_TRUE(reading.scene) << entry.path() << ": " << reading.fault;
        // Comparing inside EXPECT_TRUE reports the path alone on failure; EXPECT_EQ would print
        // both whole files.
        EXPECT_TRUE(writeScene(*reading.scene) == text.str()) << entry.path();
        ++lessons;
    }
    EXPECT_EQ(lessons, 4u);
}

// What a lesson shows must not lie under the window's text lines (the frame
// rate, time step, probe and message lines fill the top left, about 62 rows
// down and 270 columns across on the opening 455 x 256 window), its free
// cells start at one temperature (a random field behind the lines cannot be
// read), and it says what it is about. The composite wall's steel, the layer
// whose bend the lesson is about, is at least 15 cells across.
TEST(SceneFile, TheLessonsAreClearOfTheLinesStartEvenAndSayWhatTheyAsk)
{
    std::size_t lessons = 0;
    for (const auto& entry : std::filesystem::directory_iterator(PELMORA_SCENES)) {
        if (entry.path().extension() != ".json") {
            continue;
        }
        const SceneReading reading = readSceneFile(entry.path());
        ASSERT_TRUE(reading.scene) << entry.path() << ": " << reading.fault;
        const Scene& scene = *reading.scene;
        const std::string name = entry.path().filename().string();
        ++lessons;
        EXPECT_FALSE(scene.title.empty()) << name;
        EXPECT_FALSE(scene.question.empty()) << name;
        for (const SceneThermometer& thermometer : scene.thermometers) {
            // Being clear in one direction is enough: row 10 passes at column 300, but row 64 with
            // column 299 fails. The limits leave 3 rows and 30 columns beyond the lines' extent.
            EXPECT_TRUE(thermometer.row >= 65 || thermometer.column >= 300)
                << name << ": thermometer " << thermometer.number << " under the text lines";
        }
        // Empty until the first free cell is met, so that a temperature of 0 is not mistaken for
        // "none yet".
        std::optional<float> start;
        bool even = true;
        for (const Cell& cell : scene.cells) {
            if (!cell.fixedTemperature) {
                // The comparison comes before the assignment: the first free cell passes because
                // there is no start yet, and later ones are held to its exact value. In the next
                // line value_or keeps that first value.
                even = even && (!start || cell.temperature == *start);
                start = start.value_or(cell.temperature);
            }
        }
        EXPECT_TRUE(even) << name << ": its free cells start at different temperatures";
        // Chosen by file name, so renaming this lesson means changing the name here, or its steel
        // is no longer counted.
        if (name == "01-composite-wall.json") {
            std::size_t steel = 0;
            for (std::size_t column = 0; column < scene.columns; ++column) {
                const Cell& cell = scene.cell(column, scene.rows / 2);
                // The condition adds 1 or 0. Fixed cells are left out, since their temperature is
                // held and cannot show the bend. The count is a total over the row and does not
                // require the cells to be side by side.
                steel += !cell.fixedTemperature && scene.materials[cell.materialIndex].name == "Stainless steel";
            }
            EXPECT_GE(steel, 15u) << "free steel cells across the middle row";
        }
    }
    EXPECT_EQ(lessons, 4u);
}

// Each case changes one thing in the seed file. No case gives a scene.
struct HostileScene {
    // Becomes part of the test's name, so it has to be unique and made of letters and digits only.
    const char* name;
    // Must occur in the seed file, and only its first occurrence is replaced. A short piece such
    // as "0 0 0" therefore needs its quotation marks, and the order of the file's fields decides
    // which one is hit.
    const char* find;
    // A string and not a pointer like the others, because some cases build long text, such as a
    // name of 201 letters, that the case itself must own.
    std::string replace;
    // The whole message, compared exactly: rewording a fault in the reader means changing it here.
    const char* fault;
};

// Has no state of its own; it gives the one test body below a separate run for each case.
class HostileSceneFile : public ::testing::TestWithParam<HostileScene> {};

TEST_P(HostileSceneFile, GivesItsFaultAndNoScene)
{
    const HostileScene& hostile = GetParam();
    std::string text = tinySceneText();
    const std::size_t at = text.find(hostile.find);
    // Stops with the text that was looked for when the seed file has changed under a case;
    // replacing at npos would throw instead.
    ASSERT_NE(at, std::string::npos) << hostile.find;
    text.replace(at, std::strlen(hostile.find), hostile.replace);
    const SceneReading reading = readScene(text);
    EXPECT_FALSE(reading.scene);
    EXPECT_EQ(reading.fault, hostile.fault);
}

// Cells in the faults are given as (column, row), both counted from 0. A limit is mostly tried one
// step past its end: 2561 columns, radius 21, thermometer 9, a 201-byte name, material 2 where
// only 0 and 1 exist. NoMaterials moves the seed's list under a field the reader does not use,
// which leaves "materials" empty while the text stays valid JSON. The function at the end takes
// each test's name from its case.
INSTANTIATE_TEST_SUITE_P(
    SceneFile, HostileSceneFile,
    ::testing::Values(
        HostileScene{"NotJson", "\"rows\": 3,", "\"rows\": 3,,", "it is not valid JSON (at byte 72)"},
        HostileScene{"WrongFormat", "pelmora-scene", "pelmora-plate",
                     "it is not a Pelmora scene (no \"format\": \"pelmora-scene\")"},
        HostileScene{"WrongVersion", "\"version\": 1", "\"version\": 2",
                     "it is version 2 of the format; this program reads version 1"},
        HostileScene{"MissingField", "\"paused\": true,", "", "it has no \"paused\""},
        HostileScene{"TooManyColumns", "\"columns\": 2", "\"columns\": 2561",
                     "\"columns\" is 2561, not from 0 to 2560"},
        HostileScene{"TooManyRows", "\"rows\": 3", "\"rows\": 1441", "\"rows\" is 1441, not from 0 to 1440"},
        HostileScene{"NegativeColumns", "\"columns\": 2", "\"columns\": -2", "\"columns\" is -2, below 0"},
        HostileScene{"MaterialIndexWithoutMaterial", "\"0 1 1\"", "\"0 1 2\"",
                     "\"cells.material\" of cell (1, 2) is material 2, but the scene has 2"},
        HostileScene{"NanTemperature", "\"250 260.5 300\"", "\"250 nan 300\"",
                     "\"cells.temperature\" of cell (1, 1) is nan, not a finite temperature"},
        HostileScene{"InfiniteTemperature", "\"200*3\"", "\"inf*3\"",
                     "\"cells.temperature\" of cell (0, 0) is inf, not a finite temperature"},
        HostileScene{"TemperatureBeyondFloat", "\"250 260 300\"", "\"250 260 4e38\"",
                     "\"cells.previousTemperature\" of cell (1, 2) is 4e38, not a float"},
        HostileScene{"HexTemperature", "\"250 260 300\"", "\"250 0x1p3 300\"",
                     "\"cells.previousTemperature\" of cell (1, 1) is 0x1p3, not a float"},
        HostileScene{"ColumnTooShort", "\"250 260.5 300\"", "\"250 260.5\"",
                     "column 1 of \"cells.temperature\" has 2 values for 3 rows"},
        HostileScene{"ColumnTooLong", "\"1 0 1\"", "\"1 0 1 1\"",
                     "column 1 of \"cells.fixed\" has more than 3 values"},
        HostileScene{"RunTooLong", "\"0*3\", \"0 1 1\"", "\"0*4\", \"0 1 1\"",
                     "column 0 of \"cells.material\" has more than 3 values"},
        HostileScene{"RunOfNone", "\"1*3\"", "\"1*0 1*3\"",
                     "\"cells.fixed\" at cell (0, 0) has a bad count: 1*0"},
        HostileScene{"ColumnMissing", "\"insulator\": [\"0*3\", \"0 0 0\"]", "\"insulator\": [\"0*3\"]",
                     "\"cells.insulator\" has 1 columns for 2"},
        HostileScene{"FlagNotABit", "\"0 0 0\"", "\"0 2 0\"", "\"cells.insulator\" of cell (1, 1) is 2, not 0 or 1"},
        HostileScene{"ThermometerOffTheGrid", "\"column\": 1, \"row\": 2", "\"column\": 1, \"row\": 3",
                     "thermometer 2 is off the grid, at cell (1, 3) of 2 x 3"},
        HostileScene{"ThermometerColumnPastTheGrid", "\"column\": 1, \"row\": 2", "\"column\": 2, \"row\": 2",
                     "thermometer 2 is off the grid, at cell (2, 2) of 2 x 3"},
        HostileScene{"NoColumnsNoRows", "\"columns\": 2,\n \"rows\": 3", "\"columns\": 0,\n \"rows\": 0",
                     "it has no columns and no rows"},
        HostileScene{"ColumnsWithoutRows", "\"columns\": 2,\n \"rows\": 3", "\"columns\": 48,\n \"rows\": 0",
                     "it has 48 columns but no rows"},
        HostileScene{"RowsWithoutColumns", "\"columns\": 2,\n \"rows\": 3", "\"columns\": 0,\n \"rows\": 5",
                     "it has 5 rows but no columns"},
        HostileScene{"TemperatureAboveItsTable", "\"250 260.5 300\"", "\"250 5000 300\"",
                     "\"cells.temperature\" of cell (1, 1) is 5000 K, outside the 100 to 800 K of the table of "
                     "\"Copper\""},
        HostileScene{"PreviousTemperatureBelowItsTable", "\"250 260 300\"", "\"250 260 -3\"",
                     "\"cells.previousTemperature\" of cell (1, 2) is -3 K, outside the 100 to 800 K of the table of "
                     "\"Copper\""},
        HostileScene{"ThermometerNumberNine", "\"number\": 2", "\"number\": 9",
                     "\"thermometers[0].number\" is 9, not from 1 to 8"},
        HostileScene{"TwoThermometersOnOneCell", "{\"number\": 2, \"column\": 1, \"row\": 2}",
                     "{\"number\": 2, \"column\": 1, \"row\": 2}, {\"number\": 3, \"column\": 1, \"row\": 2}",
                     "two thermometers are on cell (1, 2)"},
        HostileScene{"NegativeTimeStep", "\"timeStep\": 0.001", "\"timeStep\": -0.001",
                     "\"timeStep\" is -0.001, below 0"},
        HostileScene{"TimeStepBeyondFloat", "\"timeStep\": 0.001", "\"timeStep\": 1e39",
                     "\"timeStep\" is beyond the largest float"},
        HostileScene{"TimeStepNull", "\"timeStep\": 0.001", "\"timeStep\": null", "\"timeStep\" is not a number"},
        HostileScene{"CellSizeNotAChoice", "\"cellSize\": 0.001", "\"cellSize\": 0.002",
                     "\"cellSize\" is 0.002, not 0.0001, 0.001 or 0.01"},
        HostileScene{"ClockNegative", "[2000, 1000]", "[2000, -1000]",
                     "\"clock.stepUnits\" holds a number below 0"},
        HostileScene{"BrushMaterialWithoutMaterial", "\"material\": 1,", "\"material\": 2,",
                     "\"brush.material\" is 2, not from 0 to 1"},
        HostileScene{"BrushRadiusTooLarge", "\"radius\": 4", "\"radius\": 21",
                     "\"brush.radius\" is 21, not from 0 to 20"},
        HostileScene{"TableOfOneRow", "\"100 8.933 252 482\", ", "",
                     "\"materials[1].rows\" holds 1 rows, not from 2 to 1000"},
        HostileScene{"TableGoingDown", "\"800 8.933 433 366\"", "\"90 8.933 433 366\"",
                     "\"materials[1].rows[1]\" is not at a higher temperature than the row before"},
        HostileScene{"TableWithZeroDensity", "\"800 2.597 1146 218\"", "\"800 0 1146 218\"",
                     "\"materials[0].rows[1]\" has a property that is not above 0"},
        HostileScene{"TableRowShort", "\"800 2.597 1146 218\"", "\"800 2.597 1146\"",
                     "\"materials[0].rows[1]\" has 3 numbers, not 4"},
        HostileScene{"NoMaterials", "\"materials\": [", "\"materials\": [], \"unused\": [",
                     "it holds 0 materials, not from 1 to 64"},
        HostileScene{"NameWithNewline", "\"Copper\"", "\"Cop\\nper\"",
                     "\"materials[1].name\" holds a control character"},
        HostileScene{"NameTooLong", "\"Copper\"", "\"" + std::string(201, 'C') + "\"",
                     "\"materials[1].name\" is longer than 200 bytes"},
        // Refused while it is read: past six bytes written for each byte of text.
        HostileScene{"NameFarTooLong", "\"Copper\"", "\"" + std::string(1201, 'C') + "\"",
                     "\"materials[1].name\" is longer than 200 bytes"},
        HostileScene{"TitleTooLong", "\"version\": 1,", "\"version\": 1, \"title\": \"" + std::string(201, 'T') + "\",",
                     "\"title\" is longer than 200 bytes"},
        HostileScene{"QuestionFarTooLong", "\"version\": 1,",
                     "\"version\": 1, \"question\": \"" + std::string(1201, '?') + "\",",
                     "\"question\" is longer than 200 bytes"},
        HostileScene{"TitleNotAString", "\"version\": 1,", "\"version\": 1, \"title\": 1,",
                     "\"title\" is not a string"},
        HostileScene{"QuestionWithNewline", "\"version\": 1,", "\"version\": 1, \"question\": \"Why?\\nWhy not?\",",
                     "\"question\" holds a control character"},
        HostileScene{"DeepNesting", "\"thermometers\": [", "\"thermometers\": [[[[[[[[[]]]]]]]], ",
                     "it nests deeper than 8 levels"}),
    [](const ::testing::TestParamInfo<HostileScene>& info) { return std::string(info.param.name); });

// The range a cell's temperatures must lie in is its own material's table's,
// give or take 1% of the table's span and 0.01% of its larger end: for
// 100 to 800 K, 7.08 K (7 + 0.08) either way, so 92.92 to 807.08 K.
TEST(SceneFile, ACellsTemperaturesLieInItsOwnMaterialsRange)
{
    // Aluminium's table reaches 1000 K here; copper's stays at 800 K.
    std::string text = tinySceneText();
    // 20 is the length of the text replaced, its quotation marks included. The two tables then end
    // at different temperatures, so a check against the wrong material's table gives a different
    // answer.
    text.replace(text.find("\"800 2.597 1146 218\""), 20, "\"1000 2.597 1146 218\"");
    // An empty fault means the edited file must read. The others must give exactly that fault.
    struct Case {
        const char* find;
        const char* replace;
        const char* fault;
    };
    // The edited strings pick out column and field: "200*3" is the temperature of the aluminium
    // column 0, "250 260.5 300" the temperature of column 1, and "250 260 300" its previous
    // temperature. For copper, 807 and 93 lie just inside 92.92 to 807.08, and 807.1 and 92.9 just
    // outside. For aluminium up to 1000 K the margin is 1% of 900 plus 0.01% of 1000, so 1009
    // passes and 1009.2 does not.
    const Case cases[] = {
        // Aluminium cells, fixed, at the table's ends: the brush's range ends.
        {"\"200*3\"", "\"1000 100 200\"", ""},
        {"\"250 260.5 300\"", "\"250 260.5 807\"", ""},
        {"\"250 260 300\"", "\"250 93 300\"", ""},
        {"\"250 260.5 300\"", "\"250 260.5 807.1\"",
         "\"cells.temperature\" of cell (1, 2) is 807.1 K, outside the 100 to 800 K of the table of \"Copper\""},
        {"\"250 260 300\"", "\"250 92.9 300\"",
         "\"cells.previousTemperature\" of cell (1, 1) is 92.9 K, outside the 100 to 800 K of the table of "
         "\"Copper\""},
        // Within aluminium's range, past copper's: a copper cell's own decides.
        {"\"250 260.5 300\"", "\"250 900 300\"",
         "\"cells.temperature\" of cell (1, 1) is 900 K, outside the 100 to 800 K of the table of \"Copper\""},
        // 100 to 1000 K: 9.1 K either way.
        {"\"200*3\"", "\"1000 1009 200\"", ""},
        {"\"200*3\"", "\"1000 1009.2 200\"",
         "\"cells.temperature\" of cell (0, 1) is 1009.2 K, outside the 100 to 1000 K of the table of "
         "\"Aluminum\""},
    };
    for (const Case& edit : cases) {
        // Each case starts again from the text with the raised aluminium table, so the edits do
        // not add up.
        std::string edited = text;
        edited.replace(edited.find(edit.find), std::strlen(edit.find), edit.replace);
        const SceneReading reading = readScene(edited);
        EXPECT_EQ(reading.fault, edit.fault) << edit.replace;
        // A scene is present exactly when no fault is expected, so a reader that gave both, or
        // neither, fails.
        EXPECT_EQ(reading.scene.has_value(), std::string(edit.fault).empty()) << edit.replace;
    }
}

// Plates as the program makes them open again: every initial condition, its
// edge held by the brush at either end of the tables' range, then stepped
// until a free cell lies past that end, as single-precision steps take it.
TEST(SceneFile, PlatesTheProgramMakesAtTheBrushsRangeEndsOpen)
{
    // No line below uses it by name, but it has to stay in scope while the solver steps.
    RecordingSink lines;  // the lookups past the end say theirs
    MaterialLibrary materials{Material(std::string(PELMORA_ASSETS) + "/AluminumData.txt")};
    loadMaterialFolder(materials, std::string(PELMORA_ASSETS) + "/materials");
    // The strokes below paint with material indexes 1 and 2, so the library must hold three:
    // aluminium at index 0 and two from the folder.
    ASSERT_EQ(materials.size(), 3u);
    for (const Material& material : materials) {
        // The two temperatures tried below, 100 and 800, are written as numbers. This check fails
        // if a table's ends move, when they would no longer be the ends of the range.
        ASSERT_EQ(material.rows.front().temperature, 100.0f) << material.name;
        ASSERT_EQ(material.rows.back().temperature, 800.0f) << material.name;
    }
    for (int condition = 0; condition < initialConditionCount; ++condition) {
        for (const float end : {100.0f, 800.0f}) {
            CellGrid grid;
            // The corner strokes below go to column 39 and row 29, the last of this 40 x 30 grid,
            // so a change of size here has to be carried over to them.
            fillInitialCondition(grid, condition, 120, 90);  // 40 x 30 cells
            // Copper and steel in the middle, then the brush on every fixed
            // cell and along the edge.
            paintMaterial(grid, {5.0, 10.0}, {20.0, 10.0}, 1, 3);
            paintMaterial(grid, {20.0, 20.0}, {34.0, 20.0}, 2, 3);
            const Brush brush{end, 0};
            for (std::size_t i = 0; i < grid.size(); ++i) {
                for (std::size_t j = 0; j < grid[i].size(); ++j) {
                    // Cells the initial condition fixed at temperatures of its own are painted
                    // again, so that every fixed cell sits exactly at the end being tried.
                    if (grid[i][j].fixedTemperature) {
                        const PlatePoint cell{static_cast<double>(i), static_cast<double>(j)};
                        // A stroke that starts and ends on the same cell. Hot serves both ends,
                        // because the temperature comes from the brush, 100 K as well as 800 K.
                        paintStroke(grid, cell, cell, PaintKind::Hot, brush);
                    }
                }
            }
            // Four strokes from corner to corner, each starting where the last one stopped, so the
            // edge is closed.
            for (const auto& [from, to] : {std::pair<PlatePoint, PlatePoint>{{0, 0}, {39, 0}},
                                           {{39, 0}, {39, 29}}, {{39, 29}, {0, 29}}, {{0, 29}, {0, 0}}}) {
                paintStroke(grid, from, to, PaintKind::Hot, brush);
            }
            ConductionSolver solver;
            solver.setTimeStep(1e-4f);
            bool past = false;
            // Stops at the first step that puts a cell past the end, so the scene saved is one
            // with such a cell in it; 200 steps are the most it tries.
            for (int step = 0; step < 200 && !past; ++step) {
                solver.step(grid, materials);
                for (const CellGrid::Column& column : grid) {
                    for (const Cell& cell : column) {
                        // The comparison is strict and the fixed cells sit exactly at the end, so
                        // only a free cell can count. Such a cell is what the reader's margin,
                        // 7.08 K for these tables, has to let through.
                        past = past || (end == 800.0f ? cell.temperature > end : cell.temperature < end);
                    }
                }
            }
            // Without a cell past the end the file would open even if the reader allowed no margin
            // at all.
            EXPECT_TRUE(past) << "condition " << condition << ": no cell past " << end << " K; the check tells nothing";

            Scene scene;
            scene.columns = grid.size();
            scene.rows = grid.front().size();
            // Columns are appended one after another, each from row 0 down, which is the order the
            // scene keeps its cells in.
            for (const CellGrid::Column& column : grid) {
                scene.cells.insert(scene.cells.end(), column.begin(), column.end());
            }
            // The library's order is kept, since each cell names its material by index.
            for (const Material& material : materials) {
                scene.materials.push_back({material.name, material.rows});
            }
            // Clock, time step and the remaining settings keep their defaults, so a default
            // Scene's values must also be ones the reader accepts.
            scene.brush = brush;
            const SceneReading reading = readScene(writeScene(scene));
            EXPECT_TRUE(reading.scene) << "condition " << condition << " at " << end << " K: " << reading.fault;
        }
    }
}

TEST(SceneFile, RefusesFilesCutShortOrBeyondItsLimits)
{
    const std::string text = tinySceneText();
    // The fault gives the length of the text that was there, 100 bytes here and 0 for an empty
    // text, instead of calling it invalid JSON.
    EXPECT_EQ(readScene(text.substr(0, 100)).fault, "it ends early, at byte 100 (cut short?)");
    EXPECT_EQ(readScene("").fault, "it ends early, at byte 0 (cut short?)");

    // One string, number or run of spaces past 1 MB is refused as it is
    // read, from the byte it starts at (counted from 1).
    const std::size_t megabyte = 1024 * 1024;
    std::string longString = text;
    // One byte past the limit, in a field the format does not have: the limit holds for strings
    // the reader has no use for, too.
    longString.replace(longString.find("\"paused\""), 0, "\"notes\": \"" + std::string(megabyte + 1, 'n') + "\", ");
    // Adding 1 turns a position counted from 0 into a byte counted from 1. The search finds the
    // value's opening quote and not the field's, because "notes" does not begin with two n's.
    EXPECT_EQ(readScene(longString).fault, "it holds a string longer than 1 MB (from byte " +
                                               std::to_string(longString.find("\"nn") + 1) + ")");
    // Taking out one n leaves exactly 1 MB, which must read. It also shows that an unknown field
    // is passed over and is no fault.
    longString.replace(longString.find("nn"), 1, "");
    EXPECT_TRUE(readScene(longString).scene) << "a string of 1 MB is not past it";
    std::string longNumber = text;
    // The number stays valid JSON, with 1 MB of zeros before its last digit, so its length alone
    // is the reason to refuse it.
    longNumber.replace(longNumber.find("0.001"), 5, "0." + std::string(megabyte, '0') + "1");
    EXPECT_EQ(readScene(longNumber).fault,
              "it holds a number longer than 1 MB (from byte " + std::to_string(text.find("0.001") + 1) + ")");
    std::string manySpaces = text;
    // The spaces added are exactly 1 MB and not past the limit by themselves; what already stands
    // between the radius and "paused" takes the run over it.
    manySpaces.replace(manySpaces.find("\"paused\""), 0, std::string(megabyte, ' '));
    // They begin right after the brush's radius.
    EXPECT_EQ(readScene(manySpaces).fault, "it holds more than 1 MB of spaces between two values (from byte " +
                                               std::to_string(text.find("4},\n \"paused\"") + 2) + ")");

    // A title of 200 bytes written as 1200, six bytes an escape, is read.
    std::string escaped = text;
    std::string sixEach;
    for (int k = 0; k < 200; ++k) {
        // Each escape is six bytes in the file and one letter A once read. The 1200 bytes written
        // are the most that can still give a title of 200; one byte more is refused while it is
        // read, as the 1201-byte cases above show.
        sixEach += "\\u0041";
    }
    // 13 is the length of the text replaced, from the quote before "version" through the comma.
    escaped.replace(escaped.find("\"version\": 1,"), 13, "\"version\": 1, \"title\": \"" + sixEach + "\",");
    const SceneReading titled = readScene(escaped);
    ASSERT_TRUE(titled.scene) << titled.fault;
    EXPECT_EQ(titled.scene->title, std::string(200, 'A'));

    // A million and one small values, far more than any scene holds.
    std::string many = "[0";
    // The text is a bare array and no scene at all, yet the fault is the count: the limit is
    // applied before the fields are looked for.
    for (int k = 0; k < 1000000; ++k) {
        many += ",0";
    }
    many += "]";
    EXPECT_EQ(readScene(many).fault, "it holds more than 1000000 JSON values");

    // The added text opens the list and ends with a comma, so the seed's own two materials follow
    // the 65 new ones, which makes 67 in the fault. Each new one is valid by itself, with two
    // rising rows, so only their number is at fault.
    std::string manyMaterials = "\"materials\": [";
    for (int k = 0; k < 65; ++k) {
        manyMaterials += "{\"name\": \"M\", \"rows\": [\"100 1 1 1\", \"200 1 1 1\"]}, ";
    }
    std::string sixtyFive = text;
    sixtyFive.replace(sixtyFive.find("\"materials\": ["), std::strlen("\"materials\": ["), manyMaterials);
    EXPECT_EQ(readScene(sixtyFive).fault, "it holds 67 materials, not from 1 to 64");

    ScratchDirectory directory;
    const std::filesystem::path large = directory.path() / "large.json";
    // The unnamed stream is closed at the end of this statement, so the file exists with its one
    // byte before it is stretched to one byte past 256 MB.
    std::ofstream(large).put('{');
    // Sparse: no disk is used for it.
    std::filesystem::resize_file(large, 256u * 1024u * 1024u + 1u);
    // The file holds a brace and then zero bytes, which is not valid JSON either. Getting the size
    // fault shows that the size is checked first.
    const SceneReading reading = readSceneFile(large);
    EXPECT_FALSE(reading.scene);
    EXPECT_EQ(reading.fault, "it is larger than 256 MB");
    // The system's own text for the error, while a folder, in the next check, gets a message of
    // the reader's.
    EXPECT_EQ(readSceneFile(directory.path() / "missing.json").fault, "No such file or directory");
    EXPECT_EQ(readSceneFile(directory.path()).fault, "it is a folder");
    // The same cut text as at the start of the test, now from a file, must give the same fault.
    directory.writeFile("cut.json", text.substr(0, 100));
    EXPECT_EQ(readSceneFile(directory.path() / "cut.json").fault, "it ends early, at byte 100 (cut short?)");
}

TEST(SceneSaving, TakesTheFirstFreeNumberAndWritesTheWholeScene)
{
    ScratchDirectory directory;
    // The content is not a scene: a name counts as taken because the file exists, whatever is in
    // it.
    directory.writeFile("pelmora-scene-1.json", "someone else's");
    const Scene scene = tinySceneByHand();
    const SceneSaving saving = saveScene(scene, directory.path());
    EXPECT_TRUE(saving.saved);
    EXPECT_EQ(saving.line, "Saved the scene to pelmora-scene-2.json.");
    // Read back to show that the file already there was neither replaced nor added to.
    std::ifstream kept(directory.path() / "pelmora-scene-1.json");
    std::string first;
    std::getline(kept, first);
    EXPECT_EQ(first, "someone else's");
    const SceneReading reading = readSceneFile(directory.path() / "pelmora-scene-2.json");
    ASSERT_TRUE(reading.scene) << reading.fault;
    // The file is compared in full with the scene that was saved, so a save that reported success
    // but wrote only part of it fails.
    expectSameScene(scene, *reading.scene);
    // Nothing else: no temporary file left beside it.
    std::size_t entries = 0;
    // The iterator also lists names that begin with a dot, as the temporary file's does, so one
    // left behind would make the count 3 instead of 2.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 2u);
}

// Both ways a save fails: no name can be reserved, or the text cannot be
// written (here its temporary file's name is taken by a folder).
TEST(SceneSaving, AFailedSaveLeavesNoFileAndSaysWhy)
{
    ScratchDirectory directory;
    // The folder does not exist and saving must not create it; the error names the first number,
    // the one that was being tried.
    const SceneSaving nowhere = saveScene(tinySceneByHand(), directory.path() / "missing");
    EXPECT_FALSE(nowhere.saved);
    EXPECT_EQ(nowhere.line, "Error saving the scene to pelmora-scene-1.json: No such file or directory.");

    // This has to match the name the saver gives its temporary file: a dot, the scene's file name,
    // the process id and ".tmp". If that form changes, nothing is in the way any more and the save
    // succeeds. The inner folder keeps the outer one from being empty, so a plain remove cannot
    // clear it away.
    std::filesystem::create_directories(directory.path() /
                                        (".pelmora-scene-1.json." + std::to_string(getpid()) + ".tmp") / "inside");
    const SceneSaving blocked = saveScene(tinySceneByHand(), directory.path());
    EXPECT_FALSE(blocked.saved);
    EXPECT_EQ(blocked.line, "Error saving the scene to pelmora-scene-1.json: Is a directory.");
    // The number was free and its name is reserved before the text is written, so the failed save
    // has to give the name back and leave no empty file under it.
    EXPECT_FALSE(std::filesystem::exists(directory.path() / "pelmora-scene-1.json"));

    // A plate of no cells (a window too small for one) makes no file: no
    // scene can hold it.
    ScratchDirectory empty;
    // No columns at all, then 66 columns without a row: either count at 0 means there are no
    // cells.
    for (const auto& [columns, rows] : {std::pair{0, 0}, std::pair{66, 0}}) {
        Scene scene = tinySceneByHand();
        scene.columns = columns;
        scene.rows = rows;
        // Cells and thermometers are cleared to agree with the new sizes, so the empty plate is
        // the only reason left to refuse the scene.
        scene.cells.clear();
        scene.thermometers.clear();
        const SceneSaving nothing = saveScene(scene, empty.path());
        EXPECT_FALSE(nothing.saved);
        EXPECT_EQ(nothing.line, "The plate has no cells: no scene to save.");
    }
    // Checked after both sizes: not even a reserved name or a temporary file may remain.
    EXPECT_TRUE(std::filesystem::is_empty(empty.path()));
}

} // namespace
