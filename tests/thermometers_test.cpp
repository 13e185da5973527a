// Thermometers pinned on cells: numbering, removal, what they record each
// stepped frame, the graph's window, the bound on kept readings, and the CSV
// they export.
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <streambuf>
#include <string>

#include <gtest/gtest.h>

#include "GridChecks.h"
#include "ScratchDirectory.h"
#include "TextFiles.h"
#include "io/ThermometerExport.h"
#include "sim/Thermometers.h"

using pelmora::testing::fileText;
using pelmora::testing::setTemperature;

namespace {

namespace fs = std::filesystem;
using Outcome = Thermometers::Outcome;

// A plate of `columns` x `rows` cells, all at `temperature`.
CellGrid plate(std::size_t columns, std::size_t rows, float temperature = 250.0f)
{
    Cell cell;
    cell.temperature = temperature;
    return CellGrid(columns, std::vector<Cell>(rows, cell));
}

std::string csvOf(const Thermometers& thermometers)
{
    std::ostringstream out;
    EXPECT_TRUE(writeThermometerCsv(thermometers, out));
    return out.str();
}

TEST(Thermometers, TakeTheLowestFreeNumberAndRefuseANinth)
{
    const CellGrid grid = plate(10, 4);
    Thermometers thermometers;
    for (std::size_t k = 1; k <= 8; ++k) {
        const auto result = thermometers.toggle(k, 2, grid);
        EXPECT_EQ(result.outcome, Outcome::Pinned);
        EXPECT_EQ(result.number, k);
    }
    const auto ninth = thermometers.toggle(9, 2, grid);
    EXPECT_EQ(ninth.outcome, Outcome::AllInUse);
    EXPECT_EQ(ninth.number, 0u);

    // K on a pinned cell removes that one; the next pin reuses its number.
    const auto removed = thermometers.toggle(3, 2, grid);
    EXPECT_EQ(removed.outcome, Outcome::Removed);
    EXPECT_EQ(removed.number, 3u);
    EXPECT_FALSE(thermometers.thermometer(3).pinned);
    const auto again = thermometers.toggle(0, 0, grid);
    EXPECT_EQ(again.outcome, Outcome::Pinned);
    EXPECT_EQ(again.number, 3u);
    EXPECT_EQ(thermometers.thermometer(3).column, 0u);
    EXPECT_EQ(thermometers.thermometer(3).row, 0u);

    thermometers.clear();
    EXPECT_FALSE(thermometers.any());
    EXPECT_EQ(thermometers.toggle(5, 1, grid).number, 1u);
}

TEST(Thermometers, RecordEachSteppedFrameOnlyWhileAnyIsPinned)
{
    CellGrid grid = plate(4, 3);
    Thermometers thermometers;
    thermometers.recordStep(grid, 0.001f);  // frame 1: nothing pinned, nothing kept
    EXPECT_EQ(thermometers.rowCount(), 0u);

    thermometers.toggle(1, 2, grid);
    EXPECT_EQ(thermometers.thermometer(1).firstFrame, 2u);
    setTemperature(grid, 1, 2, 260.5f);
    thermometers.recordStep(grid, 0.01f);  // frame 2
    setTemperature(grid, 1, 2, 261.0f);
    thermometers.recordStep(grid, 0.1f);  // frame 3

    ASSERT_EQ(thermometers.rowCount(), 2u);
    EXPECT_EQ(thermometers.steppedFrames(), 3u);
    const Thermometers::Row& first = thermometers.rowFromOldest(0);
    const Thermometers::Row& second = thermometers.rowFromOldest(1);
    EXPECT_EQ(first.frame, 2u);
    EXPECT_EQ(first.timeStep, 0.01f);
    EXPECT_EQ(first.temperatures[0], 260.5f);
    EXPECT_EQ(second.frame, 3u);
    EXPECT_EQ(second.timeStep, 0.1f);
    EXPECT_EQ(second.temperatures[0], 261.0f);

    // Removing the last one drops its readings; frames still count.
    thermometers.toggle(1, 2, grid);
    thermometers.recordStep(grid, 0.1f);
    EXPECT_EQ(thermometers.rowCount(), 0u);
    EXPECT_EQ(thermometers.steppedFrames(), 4u);
}

TEST(Thermometers, AGridOfAnotherSizeRemovesThemAndOneOfTheSameSizeKeepsThem)
{
    Thermometers thermometers;
    thermometers.toggle(2, 1, plate(5, 3));
    thermometers.recordStep(plate(5, 3), 0.001f);

    EXPECT_FALSE(thermometers.removeIfGridResized(plate(5, 3, 200.0f)));
    EXPECT_TRUE(thermometers.thermometer(1).pinned);
    EXPECT_EQ(thermometers.rowCount(), 1u);

    EXPECT_TRUE(thermometers.removeIfGridResized(plate(5, 4)));
    EXPECT_FALSE(thermometers.any());
    EXPECT_EQ(thermometers.rowCount(), 0u);
    // Nothing pinned: nothing to remove, whatever the size.
    EXPECT_FALSE(thermometers.removeIfGridResized(plate(7, 7)));
}

TEST(Thermometers, TheGraphWindowHoldsTheLast600SteppedFrames)
{
    const CellGrid grid = plate(3, 3);
    Thermometers thermometers;
    thermometers.toggle(0, 0, grid);
    for (int frame = 1; frame <= 599; ++frame) {
        thermometers.recordStep(grid, 0.001f);
    }
    EXPECT_EQ(thermometers.recentRowCount(), 599u);
    for (int frame = 600; frame <= 700; ++frame) {
        thermometers.recordStep(grid, 0.001f);
    }
    EXPECT_EQ(thermometers.rowCount(), 700u);  // the export keeps them all
    ASSERT_EQ(thermometers.recentRowCount(), 600u);
    EXPECT_EQ(thermometers.rowFromOldest(thermometers.rowCount() - 600).frame, 101u);
    EXPECT_EQ(thermometers.rowFromOldest(thermometers.rowCount() - 1).frame, 700u);
}

// A bound of 10 rows in chunks of 4: the ring wraps inside a chunk, keeps
// the newest rows in order, and says that older readings are gone.
TEST(Thermometers, PastTheBoundKeepTheNewestRows)
{
    CellGrid grid = plate(2, 2);
    Thermometers thermometers(10, 4);
    thermometers.toggle(1, 1, grid);
    for (int frame = 1; frame <= 25; ++frame) {
        setTemperature(grid, 1, 1, static_cast<float>(frame));
        thermometers.recordStep(grid, 0.001f);
    }
    ASSERT_EQ(thermometers.rowCount(), 10u);
    for (std::size_t index = 0; index < 10; ++index) {
        EXPECT_EQ(thermometers.rowFromOldest(index).frame, 16u + index);
        EXPECT_EQ(thermometers.rowFromOldest(index).temperatures[0], static_cast<float>(16 + index));
    }
    EXPECT_TRUE(thermometers.droppedReadings());
    const std::string csv = csvOf(thermometers);
    EXPECT_EQ(csv.substr(0, csv.find('\n')),
              "# Only the newest 10 rows are kept: readings before frame 16 are not in this file.");

    // A thermometer pinned after the oldest kept row lost nothing, but the
    // first one did; without it, nothing is missing any more.
    thermometers.toggle(0, 0, grid);
    thermometers.recordStep(grid, 0.001f);
    EXPECT_TRUE(thermometers.droppedReadings());
    thermometers.toggle(1, 1, grid);
    EXPECT_FALSE(thermometers.droppedReadings());
    EXPECT_EQ(thermometers.rowCount(), 1u);  // only frame 26 is still needed
    EXPECT_EQ(csvOf(thermometers).rfind("frame,time_step,t [s],T2 (0 0) [K]\n26,", 0), 0u);
}

// Worked out by hand: 0.001f is 0.00100000005 and 0.01f 0.00999999978 to nine
// digits, 1/3 in single precision 0.333333343. Thermometer 2 was not yet
// pinned in frame 2, thermometer 1 reads a cell gone NaN in frame 4. The
// times given for cells of 1 m read h^2 times as much: 250000 s is 0.25 s on
// 1 mm cells and 1 s on 2 mm cells; a steady state reads "inf".
TEST(ThermometerCsv, RowsOfAScriptedRun)
{
    CellGrid grid = plate(3, 2, 200.0f);
    Thermometers thermometers;
    thermometers.recordStep(grid, 0.001f);  // frame 1, before any pin
    thermometers.toggle(0, 0, grid);
    setTemperature(grid, 0, 0, 250.5f);
    thermometers.recordStep(grid, 0.001f, 250000.0);  // frame 2
    thermometers.toggle(2, 1, grid);
    setTemperature(grid, 0, 0, 251.25f);
    setTemperature(grid, 2, 1, 1.0f / 3.0f);
    thermometers.recordStep(grid, 0.01f, 275000.0);  // frame 3
    setTemperature(grid, 0, 0, std::numeric_limits<float>::quiet_NaN());
    setTemperature(grid, 2, 1, -1e-7f);
    thermometers.recordStep(grid, 0.01f, std::numeric_limits<double>::infinity());  // frame 4

    EXPECT_EQ(csvOf(thermometers), "frame,time_step,t [s],T1 (0 0) [K],T2 (2 1) [K]\n"
                                   "2,0.00100000005,0.25,250.5,\n"
                                   "3,0.00999999978,0.275,251.25,0.333333343\n"
                                   "4,0.00999999978,inf,nan,-1.00000001e-07\n");

    // Only pinned thermometers have columns, in number order.
    thermometers.toggle(0, 0, grid);
    std::ostringstream twoMillimetres;
    EXPECT_TRUE(writeThermometerCsv(thermometers, twoMillimetres, 0.002));
    EXPECT_EQ(twoMillimetres.str(), "frame,time_step,t [s],T2 (2 1) [K]\n"
                                    "3,0.00999999978,1.1,0.333333343\n"
                                    "4,0.00999999978,inf,-1.00000001e-07\n");
}

// A stream that refuses every byte, as a full disk does.
class RefusingBuffer : public std::streambuf {
protected:
    int_type overflow(int_type) override { return traits_type::eof(); }
};

TEST(ThermometerCsv, AFailingStreamIsReported)
{
    const CellGrid grid = plate(2, 2);
    Thermometers thermometers;
    thermometers.toggle(0, 0, grid);
    thermometers.recordStep(grid, 0.001f);
    RefusingBuffer buffer;
    std::ostream out(&buffer);
    EXPECT_FALSE(writeThermometerCsv(thermometers, out));
}

class ThermometerFiles : public ::testing::Test {
protected:
    ThermometerFiles()
    {
        thermometers.toggle(1, 0, grid);
        thermometers.recordStep(grid, 0.001f);
    }

    pelmora::testing::ScratchDirectory scratch;
    CellGrid grid = plate(2, 2);
    Thermometers thermometers;
};

TEST_F(ThermometerFiles, TakeTheFirstFreeNumberAndNeverOverwrite)
{
    const fs::path dir = scratch.path();
    std::ofstream(dir / "pelmora-thermometers-2.csv") << "kept";

    const ThermometerExport first = exportThermometers(thermometers, dir);
    EXPECT_EQ(first.result, ThermometerExport::Result::Saved);
    EXPECT_EQ(first.fileName, "pelmora-thermometers-1.csv");
    EXPECT_EQ(first.line(), "Saved 1 row of thermometer readings to pelmora-thermometers-1.csv.");
    EXPECT_EQ(fileText(dir / first.fileName), "frame,time_step,t [s],T1 (1 0) [K]\n1,0.00100000005,0,250\n");

    const ThermometerExport second = exportThermometers(thermometers, dir);
    EXPECT_EQ(second.fileName, "pelmora-thermometers-3.csv");
    EXPECT_EQ(fileText(dir / "pelmora-thermometers-2.csv"), "kept");
    EXPECT_EQ(fileText(dir / second.fileName), fileText(dir / first.fileName));
}

TEST_F(ThermometerFiles, FailOrDeclineWithOneLineAndNoFile)
{
    const ThermometerExport failed = exportThermometers(thermometers, scratch.path() / "missing");
    EXPECT_EQ(failed.result, ThermometerExport::Result::Failed);
    EXPECT_EQ(failed.line(), "Error saving the thermometer readings to pelmora-thermometers-1.csv!");

    thermometers.clear();
    const ThermometerExport none = exportThermometers(thermometers, scratch.path());
    EXPECT_EQ(none.result, ThermometerExport::Result::NothingPinned);
    EXPECT_EQ(none.line(), "No thermometer is pinned: nothing to save.");
    EXPECT_TRUE(fs::is_empty(scratch.path()));

    // Pinned again with no step since: no reading to save, and no file of
    // no rows.
    thermometers.toggle(0, 1, grid);
    const ThermometerExport unread = exportThermometers(thermometers, scratch.path());
    EXPECT_EQ(unread.result, ThermometerExport::Result::NoReadings);
    EXPECT_EQ(unread.line(), "No thermometer readings yet: they are taken at each stepped frame.");
    EXPECT_TRUE(fs::is_empty(scratch.path()));
}

} // namespace
