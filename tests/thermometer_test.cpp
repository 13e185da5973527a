// Thermometers, their graph and their export, the heat scale and the readable
// overlay, in the real program under Xvfb: pinned with K under the pointer,
// read from screenshots, exported files and standard output.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/Graphics/Text.hpp>
#include <gtest/gtest.h>

#include "FieldColours.h"
#include "HeldDisplayConnection.h"
#include "ImageChecks.h"
#include "OverlayChecks.h"
#include "ProgramFixture.h"
#include "TextFiles.h"
#include "render/ColourMap.h"
#include "render/OverlayLines.h"
#include "render/OverlayStyle.h"
#include "render/ThermometerGraph.h"

namespace {

using namespace pelmora::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

[[maybe_unused]] const auto* const heldDisplayConnection =
    ::testing::AddGlobalTestEnvironment(new HeldDisplayConnection);

// A box of window pixels, right and bottom excluded.
struct Box {
    unsigned x0, y0, x1, y1;
};

unsigned countIn(const sf::Image& image, sf::Color colour, Box box)
{
    return countColour(image, colour, box.x0, box.y0, box.x1, box.y1);
}

// The graph's plot on the opening window at one pixel per view unit (no
// number key pressed, or one pressed before any resize: the view is then
// 455.33 units on 455 pixels, less than a pixel off at the right edge).
// Lines are drawn inside it; the numbers beside it are left out.
Box plotBox()
{
    const unsigned left = openingWidth - static_cast<unsigned>(ThermometerGraph::margin + ThermometerGraph::width);
    const unsigned top = openingHeight - static_cast<unsigned>(ThermometerGraph::margin + ThermometerGraph::height);
    return {left + 32, top + 7, left + 207, top + 95};
}

// The rows of the plot where thermometer `number`'s line has pixels, by column.
struct LineTrace {
    unsigned pixels = 0;
    int firstColumn = -1, lastColumn = -1;
    double firstRow = 0, lastRow = 0;  // mean row of the first and last column
    unsigned top = ~0u, bottom = 0;
};

LineTrace traceLine(const sf::Image& image, std::size_t number)
{
    const sf::Color colour = thermometerColour(number);
    const Box plot = plotBox();
    LineTrace trace;
    for (unsigned x = plot.x0; x < plot.x1; ++x) {
        unsigned count = 0;
        double sum = 0;
        for (unsigned y = plot.y0; y < plot.y1; ++y) {
            if (image.getPixel(x, y) == colour) {
                ++count;
                sum += y;
                trace.top = std::min(trace.top, y);
                trace.bottom = std::max(trace.bottom, y);
            }
        }
        if (count == 0) {
            continue;
        }
        trace.pixels += count;
        if (trace.firstColumn < 0) {
            trace.firstColumn = static_cast<int>(x);
            trace.firstRow = sum / count;
        }
        trace.lastColumn = static_cast<int>(x);
        trace.lastRow = sum / count;
    }
    return trace;
}

class PinnedThermometers : public ProgramFixture {
protected:
    void TearDown() override { std::system("xdotool keyup shift 2>/dev/null"); }

    void pinAt(int x, int y)
    {
        ASSERT_NO_FATAL_FAILURE(movePointer(x, y));
        ASSERT_NO_FATAL_FAILURE(press("k"));
    }
    sf::Image screenshot() { return (*program)->screenshot(); }
};

TEST_F(PinnedThermometers, KPinsAMarkerUnderThePointerThatStaysOnItsCell)
{
    // No number key yet: the view is the window's own, one pixel per cell.
    ASSERT_NO_FATAL_FAILURE(pinAt(200, 120));
    const sf::Color one = thermometerColour(1);
    sf::Image shot = screenshot();
    EXPECT_EQ(countIn(shot, one, {199, 119, 202, 122}), 9u) << "the marker's square on cell (200, 120)";
    EXPECT_GE(countIn(shot, overlayPanelColour, {203, 112, 260, 128}), 100u) << "its label beside it";

    // Twice the size: the view is stretched, the marker with the field.
    ASSERT_TRUE(program->resize(2 * openingWidth, 2 * openingHeight));
    shot = screenshot();
    EXPECT_EQ(countIn(shot, one, {398, 238, 404, 244}), 36u) << "on cell (200, 120), now 2 x 2 pixels a cell";
    EXPECT_EQ(countIn(shot, one, {190, 110, 210, 130}), 0u) << "nothing left where it was drawn before";

    // K on it again removes it; K elsewhere pins number 1 there.
    ASSERT_NO_FATAL_FAILURE(movePointer(401, 241));
    ASSERT_NO_FATAL_FAILURE(press("k"));
    EXPECT_EQ(countIn(screenshot(), one, {0, 0, 2 * openingWidth, 2 * openingHeight}), 0u);
    ASSERT_NO_FATAL_FAILURE(pinAt(100, 100));
    EXPECT_EQ(countIn(screenshot(), one, {96, 96, 106, 106}), 36u) << "cell (50, 50)";

    // A number key builds a plate of the window's new size: one line, no marker.
    ASSERT_NO_FATAL_FAILURE(press("1"));
    ASSERT_TRUE((*program)->waitForOutput("Thermometers removed: the new plate has another size.\n", 10s))
        << output();
    EXPECT_EQ(countIn(screenshot(), one, {0, 0, 2 * openingWidth, 2 * openingHeight}), 0u);
    ASSERT_NO_FATAL_FAILURE(quitCleanly());
}

TEST_F(PinnedThermometers, AtMostEightAndShiftKRemovesThemAll)
{
    for (int k = 0; k < 8; ++k) {
        ASSERT_NO_FATAL_FAILURE(pinAt(30 + 45 * k, 60));
    }
    const sf::Image eight = screenshot();
    for (std::size_t number = 1; number <= 8; ++number) {
        EXPECT_GE(countIn(eight, thermometerColour(number), {0, 0, openingWidth, openingHeight}), 9u) << number;
    }
    ASSERT_NO_FATAL_FAILURE(pinAt(30, 200));
    ASSERT_TRUE((*program)->waitForOutput(
        "All 8 thermometers are in use: press K on one of them to remove it.\n", 10s))
        << output();

    ASSERT_NO_FATAL_FAILURE(press("shift+k"));
    const sf::Image none = screenshot();
    for (std::size_t number = 1; number <= 8; ++number) {
        EXPECT_EQ(countIn(none, thermometerColour(number), {0, 0, openingWidth, openingHeight}), 0u) << number;
    }
    // A load of the same size keeps them.
    ASSERT_NO_FATAL_FAILURE(pinAt(30, 200));
    ASSERT_NO_FATAL_FAILURE(press("1"));
    EXPECT_GE(countIn(screenshot(), thermometerColour(1), {25, 195, 36, 206}), 9u);
    ASSERT_NO_FATAL_FAILURE(quitCleanly());
    EXPECT_EQ(output().find("Thermometers removed"), std::string::npos) << output();
}

// Every panel, eight thermometers (under the lines, the help and the legend,
// and in the open) and a message: the overlay lines' rows hold nothing of a
// panel or a label (a square may lie under them), every thermometer shows its number somewhere, and the
// legend and the help show whole. At the opening size the help takes the
// graph's room: the graph is left out rather than drawn over it.
TEST_F(PinnedThermometers, EveryOverlayAtOnceCoversNoOther)
{
    press("space");
    const std::vector<std::pair<int, int>> cells = {{20, 25},  {100, 100}, {200, 150}, {340, 60},
                                                    {440, 50}, {400, 200}, {30, 240},  {420, 230}};
    for (const auto& [x, y] : cells) {
        pinAt(x, y);
    }
    press("h");
    press("l");
    press("g");
    pinAt(380, 150);  // a ninth: the message line
    movePointer(5000, 5000);
    ASSERT_TRUE((*program)->waitForOutput("All 8 thermometers are in use", 10s)) << output();
    const sf::Image shot = screenshot();

    // The glyphs of the frame rate, "0.001 (paused)" and the message.
    for (const Box& line : {Box{8, 11, 58, 21}, Box{8, 21, 82, 31}, Box{8, 41, 346, 52}}) {
        EXPECT_EQ(countIn(shot, overlayPanelColour, line), 0u) << "a panel or a label over the line at " << line.y0;
    }
    for (std::size_t number = 1; number <= Thermometers::count; ++number) {
        // A label's or a number's outline has 40 pixels or more, a square 9.
        EXPECT_GE(countIn(shot, thermometerColour(number), {0, 0, openingWidth, openingHeight}), 40u)
            << "thermometer " << number << " shows no number";
    }
    EXPECT_TRUE(legendShowsRamp(shot, ColourScale::Hue));
    EXPECT_TRUE(panelLines(shot, 10, 52, 20)) << "the help";
    quitCleanly();
}

// A thermometer under the clock line (on cell (150, 56), the line's glyphs
// from row 52 to 61) shows its label, reading and all, just outside the
// line's box, clear of every line: a label's outline has over 100 pixels of
// its colour and its backing some 300, a number's 50 and 90.
TEST_F(PinnedThermometers, ALabelUnderALineKeepsItsReading)
{
    ASSERT_NO_FATAL_FAILURE(press("space"));
    ASSERT_NO_FATAL_FAILURE(press("i"));
    ASSERT_NO_FATAL_FAILURE(pinAt(150, 56));
    ASSERT_NO_FATAL_FAILURE(movePointer(5000, 5000));
    const sf::Image shot = screenshot();
    EXPECT_GE(countIn(shot, thermometerColour(1), {0, 0, openingWidth, openingHeight}), 100u);
    EXPECT_GE(countIn(shot, overlayPanelColour, {0, 0, openingWidth, openingHeight}), 250u);
    for (const Box& line : {Box{8, 11, 58, 21}, Box{8, 21, 82, 31}, Box{8, 51, 300, 62}}) {
        EXPECT_EQ(countIn(shot, overlayPanelColour, line), 0u) << "a label over the line at " << line.y0;
    }
    ASSERT_NO_FATAL_FAILURE(quitCleanly());
}

// HotBlock's block is fixed at 300 from column 114 to 340; the cells beside
// it, loaded at random temperatures, heat up towards it for some 90 frames.
TEST_F(PinnedThermometers, GraphRisesOnAHeatingCellAndStaysFlatOnAFixedOneAndStandsStillInAPause)
{
    ASSERT_NO_FATAL_FAILURE(press("space"));
    ASSERT_NO_FATAL_FAILURE(press("3"));
    ASSERT_NO_FATAL_FAILURE(pinAt(360, 128));  // heating, 20 cells from the block
    ASSERT_NO_FATAL_FAILURE(pinAt(200, 100));  // in the block: fixed at 300
    ASSERT_NO_FATAL_FAILURE(press("g"));
    ASSERT_NO_FATAL_FAILURE(press("space"));
    // 120 frames: about 37 columns of the plot.
    ASSERT_TRUE(program->waitFrames(120));
    ASSERT_NO_FATAL_FAILURE(press("space"));
    const sf::Image paused = screenshot();

    const LineTrace heating = traceLine(paused, 1);
    ASSERT_GT(heating.pixels, 30u);
    EXPECT_LT(heating.lastRow, heating.firstRow - 10.0) << "the newest reading is higher on the plot";
    const LineTrace fixed = traceLine(paused, 2);
    ASSERT_GT(fixed.pixels, 30u);
    EXPECT_GT(heating.lastColumn - heating.firstColumn, 30);
    EXPECT_EQ(fixed.top, fixed.bottom) << "one row: a flat line";
    EXPECT_EQ(heating.lastColumn, fixed.lastColumn) << "both end at now";

    ASSERT_TRUE(program->waitFrames(20));
    const Box plot = plotBox();
    EXPECT_TRUE(pixelsMatch(screenshot(), [&](unsigned x, unsigned y) -> std::optional<sf::Color> {
        const bool inPlot = x >= plot.x0 && x < plot.x1 && y >= plot.y0 && y < plot.y1;
        return inPlot ? std::optional<sf::Color>(paused.getPixel(x, y)) : std::nullopt;
    })) << "20 frames into the pause";

    ASSERT_NO_FATAL_FAILURE(press("g"));
    EXPECT_EQ(countIn(screenshot(), thermometerColour(1), plotBox()), 0u) << "hidden again";
    ASSERT_NO_FATAL_FAILURE(quitCleanly());
}
// A number freed by K goes to the next thermometer pinned: its line starts
// with its own first reading, never with those of the thermometer removed.
TEST_F(PinnedThermometers, AReusedNumberDrawsOnlyTheNewThermometersReadings)
{
    ASSERT_NO_FATAL_FAILURE(press("space"));
    ASSERT_NO_FATAL_FAILURE(press("3"));
    ASSERT_NO_FATAL_FAILURE(pinAt(360, 128));  // heating beside HotBlock's block
    ASSERT_NO_FATAL_FAILURE(pinAt(200, 100));  // in the block: fixed at 300
    ASSERT_NO_FATAL_FAILURE(press("g"));
    ASSERT_NO_FATAL_FAILURE(press("space"));
    ASSERT_TRUE(program->waitFrames(60));
    ASSERT_NO_FATAL_FAILURE(press("space"));
    ASSERT_GT(traceLine(screenshot(), 1).pixels, 15u) << "the heating cell's line, before it goes";

    ASSERT_NO_FATAL_FAILURE(pinAt(360, 128));  // removes 1
    ASSERT_NO_FATAL_FAILURE(pinAt(0, 128));  // 1 again, on the edge: fixed at 200
    EXPECT_EQ(countIn(screenshot(), thermometerColour(1), plotBox()), 0u) << "paused: the new 1 has read nothing";

    ASSERT_NO_FATAL_FAILURE(press("space"));
    ASSERT_TRUE(program->waitFrames(40));
    ASSERT_NO_FATAL_FAILURE(press("space"));
    const sf::Image shot = screenshot();
    const LineTrace reused = traceLine(shot, 1);
    const LineTrace kept = traceLine(shot, 2);
    ASSERT_GT(reused.pixels, 5u);
    EXPECT_EQ(reused.top, reused.bottom) << "one row: the edge cell's readings only";
    EXPECT_GT(reused.top, kept.bottom) << "200 lies below 300";
    EXPECT_GT(reused.firstColumn, kept.firstColumn + 10) << "it starts where it was pinned";
    ASSERT_NO_FATAL_FAILURE(quitCleanly());
}

// Never paused before the export: every frame presented so far stepped, so
// frame n of the file is the program's n-th frame, which the swap counter
// brackets.
TEST_F(PinnedThermometers, ExportHoldsAReadingPerSteppedFrameAndItsLastValuesAreTheProbeLines)
{
    ASSERT_NO_FATAL_FAILURE(press("3"));
    ASSERT_NO_FATAL_FAILURE(movePointer(360, 128));
    const std::uint64_t beforePin = program->frames();
    ASSERT_NO_FATAL_FAILURE(press("k"));
    const std::uint64_t afterPin = program->frames();
    ASSERT_NO_FATAL_FAILURE(pinAt(200, 100));
    ASSERT_TRUE(program->waitFrames(30));
    const std::uint64_t beforePause = program->frames();
    ASSERT_NO_FATAL_FAILURE(press("space"));
    const std::uint64_t afterPause = program->frames();

    ASSERT_NO_FATAL_FAILURE(press("e"));
    ASSERT_TRUE((*program)->waitForOutput("thermometer readings to pelmora-thermometers-1.csv.\n", 10s)) << output();
    const std::vector<std::string> lines = fileLines(directory.path() / "pelmora-thermometers-1.csv");
    ASSERT_GE(lines.size(), 32u);
    EXPECT_EQ(lines[0], "frame,time_step,t [s],T1 (360 128) [K],T2 (200 100) [K]");
    const std::uint64_t first = std::stoull(csvFields(lines[1])[0]);
    const std::uint64_t last = std::stoull(csvFields(lines.back())[0]);
    EXPECT_GT(first, beforePin);
    EXPECT_LE(first, afterPin + 1);
    EXPECT_GE(last, beforePause);
    EXPECT_LE(last, afterPause);
    EXPECT_EQ(lines.size() - 1, last - first + 1) << "one row per stepped frame";
    std::uint64_t expected = first;
    bool secondPinned = false;
    for (std::size_t k = 1; k < lines.size(); ++k, ++expected) {
        const std::vector<std::string> row = csvFields(lines[k]);
        ASSERT_EQ(row.size(), 5u) << lines[k];
        EXPECT_EQ(std::stoull(row[0]), expected);
        EXPECT_EQ(row[1], "0.00100000005");
        EXPECT_FALSE(row[3].empty()) << lines[k];
        EXPECT_FALSE(secondPinned && row[4].empty()) << "thermometer 2 reads from its first frame on: " << lines[k];
        secondPinned = !row[4].empty();
    }
    EXPECT_TRUE(csvFields(lines[1])[4].empty()) << "thermometer 2 was pinned frames later";
    EXPECT_TRUE(secondPinned);

    // The last row, rounded to one decimal, is what the probe line shows.
    const std::vector<std::string> newest = csvFields(lines.back());
    ASSERT_NO_FATAL_FAILURE(movePointer(360, 128));
    EXPECT_TRUE(showsLine(screenshot(), numberKeyView, probeText(360, 128, 0.001, std::stof(newest[3])), 30.0f,
                          240, 300));
    ASSERT_NO_FATAL_FAILURE(movePointer(200, 100));
    EXPECT_TRUE(showsLine(screenshot(), numberKeyView, probeText(200, 100, 0.001, std::stof(newest[4])), 30.0f,
                          240, 300));
    EXPECT_EQ(newest[4], "300");

    // Still paused: a second E writes the same rows under the next name.
    ASSERT_NO_FATAL_FAILURE(press("e"));
    ASSERT_TRUE((*program)->waitForOutput("thermometer readings to pelmora-thermometers-2.csv.\n", 10s)) << output();
    EXPECT_EQ(fileLines(directory.path() / "pelmora-thermometers-2.csv"), lines);
    EXPECT_EQ(fileLines(directory.path() / "pelmora-thermometers-1.csv"), lines) << "the first file is kept";
    ASSERT_NO_FATAL_FAILURE(quitCleanly());
}

TEST_F(PinnedThermometers, CShowsTheHeatScaleOnFieldAndLegendAndReturnsToTheScaleTSelected)
{
    ASSERT_NO_FATAL_FAILURE(press("3"));  // HotBlock: its block at 300, its border at 200
    ASSERT_NO_FATAL_FAILURE(press("c"));
    ASSERT_NO_FATAL_FAILURE(press("l"));
    sf::Image shot = screenshot();
    EXPECT_TRUE(legendShowsRamp(shot, ColourScale::Heat));
    EXPECT_EQ(shot.getPixel(200, 100), sf::Color::White) << "300";
    EXPECT_EQ(shot.getPixel(0, 128), sf::Color::Black) << "200";

    ASSERT_NO_FATAL_FAILURE(press("t"));  // grey, kept for later while the heat scale shows
    EXPECT_TRUE(legendShowsRamp(screenshot(), ColourScale::Heat));
    ASSERT_NO_FATAL_FAILURE(press("c"));
    EXPECT_TRUE(legendShowsRamp(screenshot(), ColourScale::Grey));
    ASSERT_NO_FATAL_FAILURE(press("t"));
    ASSERT_NO_FATAL_FAILURE(press("c"));
    ASSERT_NO_FATAL_FAILURE(press("c"));
    shot = screenshot();
    EXPECT_TRUE(legendShowsRamp(shot, ColourScale::Hue));
    EXPECT_EQ(shot.getPixel(200, 100), magenta);
    ASSERT_NO_FATAL_FAILURE(quitCleanly());
}

// The time-step line "1e-06" at (10, 20) of the opening view, as SFML draws a
// plain black text of the overlay font over a field of one colour.
sf::Image plainTimeStepLine(sf::Vector2u size, sf::Color field)
{
    sf::Font font;
    sf::RenderTexture target;
    if (!font.loadFromFile(std::string(PELMORA_ASSETS) + "/Minecraftia.ttf") || !target.create(size.x, size.y)) {
        ADD_FAILURE() << "cannot render the reference line";
        return sf::Image();
    }
    target.clear(field);
    sf::Text line("1e-06", font, 9);
    line.setFillColor(sf::Color::Black);
    line.setPosition(10.0f, 20.0f);
    target.draw(line);
    target.display();
    return target.getTexture().copyToImage();
}

bool light(sf::Color colour) { return std::min({colour.r, colour.g, colour.b}) >= 160; }

// At a time step of 1e-06 FixedBorder settles at 200 in a frame or two: red
// in the hue ramp, black in the grey ramp and the heat scale.
TEST_F(PinnedThermometers, OnADarkFieldTheOverlayTextsHaveALightOutlineAndOnTheHueRampNone)
{
    for (int k = 0; k < 3; ++k) {
        ASSERT_NO_FATAL_FAILURE(press("Down"));
    }
    ASSERT_TRUE(program->waitFrames(5));
    const auto inLine = [](unsigned x, unsigned y) { return timeStepTextBox.contains(x, y, 1); };
    const sf::Image plain = plainTimeStepLine(sf::Vector2u(openingWidth, openingHeight), red);
    const sf::Image hue = screenshot();
    EXPECT_TRUE(pixelsMatch(hue, [&](unsigned x, unsigned y) -> std::optional<sf::Color> {
        return inLine(x, y) ? std::optional<sf::Color>(plain.getPixel(x, y)) : std::nullopt;
    })) << "the hue ramp's line, pixel for pixel as a plain text";

    for (const char* key : {"t", "c"}) {  // grey, then the heat scale over it
        ASSERT_NO_FATAL_FAILURE(press(key));
        const sf::Image shot = screenshot();
        ASSERT_EQ(shot.getPixel(200, 100), sf::Color::Black) << "a plate at 200 after " << key;
        unsigned glyphPixels = 0;
        EXPECT_TRUE(everyPixel(shot, [&](unsigned x, unsigned y, sf::Color seen) {
            if (!inLine(x, y) || !dark(plain.getPixel(x, y))) {
                return true;  // only the pixels a glyph mostly covers
            }
            ++glyphPixels;
            bool lightNear = false;
            for (unsigned v = y - 2; v <= y + 2; ++v) {
                for (unsigned u = x - 2; u <= x + 2; ++u) {
                    lightNear = lightNear || light(shot.getPixel(u, v));
                }
            }
            return dark(seen) && lightNear;
        })) << "dark glyphs with light pixels around them after " << key;
        EXPECT_GT(glyphPixels, 20u) << "the reference line has glyphs";
    }
    ASSERT_NO_FATAL_FAILURE(quitCleanly());
}
}  // namespace

namespace {

// The clock on screen and in the CSV, against t(n) = t(n - 2) + tau(n), tau =
// 250 h^2 / dt, from t = 0 for both frames before the first step after a
// load, summed here from the time steps the CSV lists. Loaded while paused and
// pinned before the run, the CSV's first row is the load's first step; Up
// mid-run changes tau, and Z (10 mm cells) scales the reading by 100.
TEST_F(PinnedThermometers, ClockFollowsTheStepsFromTheLoadAndTheCsvTimesAgreeWithIt)
{
    ASSERT_NO_FATAL_FAILURE(press("space"));
    ASSERT_NO_FATAL_FAILURE(press("3"));
    ASSERT_NO_FATAL_FAILURE(pinAt(200, 100));
    ASSERT_NO_FATAL_FAILURE(movePointer(5000, 5000));  // no probe line
    ASSERT_NO_FATAL_FAILURE(press("i"));
    EXPECT_TRUE(showsLine(screenshot(), numberKeyView, "t = 0.00 s   τ = 0.250 s   cell 1 mm   plate 455 × 256 mm",
                          50.0f, 0, openingWidth))
        << "a load restarts the clock";
    // Pinned in the pause: no stepped frame has read it, so E writes nothing.
    ASSERT_NO_FATAL_FAILURE(press("e"));
    ASSERT_TRUE((*program)->waitForOutput("No thermometer readings yet: they are taken at each stepped frame.\n", 10s))
        << output();
    EXPECT_FALSE(fs::exists(directory.path() / "pelmora-thermometers-1.csv"));

    ASSERT_NO_FATAL_FAILURE(press("space"));
    ASSERT_TRUE(program->waitFrames(7));
    ASSERT_NO_FATAL_FAILURE(press("Up"));
    ASSERT_TRUE(program->waitFrames(5));
    ASSERT_NO_FATAL_FAILURE(press("space"));
    ASSERT_NO_FATAL_FAILURE(press("z"));
    ASSERT_NO_FATAL_FAILURE(press("e"));
    ASSERT_TRUE((*program)->waitForOutput("thermometer readings to pelmora-thermometers-1.csv.\n", 10s)) << output();

    const std::vector<std::string> lines = fileLines(directory.path() / "pelmora-thermometers-1.csv");
    ASSERT_GE(lines.size(), 12u);
    EXPECT_EQ(lines[0], "frame,time_step,t [s],T1 (200 100) [K]");
    const double h = 0.01;
    double sequence[2] = {0.0, 0.0};
    bool sawBothSteps[2] = {false, false};
    for (std::size_t k = 1; k < lines.size(); ++k) {
        const std::vector<std::string> row = csvFields(lines[k]);
        ASSERT_EQ(row.size(), 4u) << lines[k];
        const float timeStep = std::stof(row[1]);
        sawBothSteps[0] = sawBothSteps[0] || timeStep == 0.001f;
        sawBothSteps[1] = sawBothSteps[1] || timeStep == 0.001f * 10.0f;  // after Up
        double& t = sequence[(k - 1) % 2];
        t += 250.0 * h * h / static_cast<double>(timeStep);
        EXPECT_NEAR(std::stod(row[2]), t, 1e-8 * t) << lines[k];  // nine digits
    }
    EXPECT_TRUE(sawBothSteps[0] && sawBothSteps[1]) << "Up came after the run's first or last frame";

    // Still paused: the clock shows the last row's time, at 10 mm.
    const double shown = sequence[(lines.size() - 2) % 2];
    char expected[128];
    std::snprintf(expected, sizeof expected, "t = %.2f s   τ = 2.50 s   cell 10 mm   plate 4550 × 2560 mm", shown);
    // E's line above it shows for 180 frames; its descenders reach the row
    // the check starts on.
    ASSERT_TRUE(program->waitFrames(185));
    EXPECT_TRUE(showsLine(screenshot(), numberKeyView, expected, 50.0f, 0, openingWidth)) << expected;

    ASSERT_NO_FATAL_FAILURE(press("i"));
    EXPECT_FALSE(showsLine(screenshot(), numberKeyView, expected, 50.0f, 0, openingWidth)) << "I hides the clock";
    ASSERT_NO_FATAL_FAILURE(quitCleanly());
}

} // namespace
