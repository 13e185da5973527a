// Hands on the plate, in the real program under Xvfb: painting with the
// mouse, the probe line, pause, saved pictures, the legend and the help panel.
// Keys and buttons are pressed by counted frames; results are read from
// screenshots, saved files and standard output.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/Graphics/Text.hpp>
#include <gtest/gtest.h>

#include "FieldColours.h"
#include "GridChecks.h"
#include "HeldDisplayConnection.h"
#include "ImageChecks.h"
#include "OverlayChecks.h"
#include "ProgramFixture.h"
#include "render/ColourLegend.h"
#include "io/SceneFile.h"
#include "render/HelpPanel.h"
#include "render/OverlayLines.h"

namespace {

using namespace pelmora::testing;
namespace fs = std::filesystem;

[[maybe_unused]] const auto* const heldDisplayConnection =
    ::testing::AddGlobalTestEnvironment(new HeldDisplayConnection);

// The light panels behind the legend and the help: never a colour of the hue
// ramp, which always has one channel at 255.
const sf::Color panelColour(224, 224, 224);

// Window pixels whose centres lie within `reach` pixels of the segment
// between the centres of pixels `from` and `to`. At one pixel per cell these
// are cells the brush, two cells wide on either side, certainly covers.
std::vector<sf::Vector2u> pixelsNear(sf::Vector2i from, sf::Vector2i to, double reach)
{
    std::vector<sf::Vector2u> near;
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    const double length2 = dx * dx + dy * dy;
    for (int x = std::min(from.x, to.x) - 3; x <= std::max(from.x, to.x) + 3; ++x) {
        for (int y = std::min(from.y, to.y) - 3; y <= std::max(from.y, to.y) + 3; ++y) {
            const double along =
                length2 > 0 ? std::clamp(((x - from.x) * dx + (y - from.y) * dy) / length2, 0.0, 1.0) : 0.0;
            const double ex = x - (from.x + along * dx);
            const double ey = y - (from.y + along * dy);
            if (x >= 0 && y >= 0 && ex * ex + ey * ey <= reach * reach) {
                near.emplace_back(static_cast<unsigned>(x), static_cast<unsigned>(y));
            }
        }
    }
    return near;
}

// The probe line's place, below the time-step line and clear of it.
bool probeLineShown(const sf::Image& image)
{
    unsigned darkened = 0;
    for (unsigned y = 32; y < 40; ++y) {
        for (unsigned x = 8; x < 140; ++x) {
            darkened += underText(image.getPixel(x, y)) ? 1 : 0;
        }
    }
    return darkened > 20;
}

// Same size and every channel of every pixel the same.
bool identicalImages(const sf::Image& a, const sf::Image& b)
{
    const sf::Vector2u size = a.getSize();
    return size == b.getSize() &&
           std::equal(a.getPixelsPtr(), a.getPixelsPtr() + std::size_t{4} * size.x * size.y, b.getPixelsPtr());
}

// One run of the program with the real assets, waiting for its first frames.
class InteractiveProgram : public ProgramFixture {
protected:
    void TearDown() override
    {
        // Nothing may stay pressed for the next test.
        std::system("xdotool keyup shift keyup ctrl mouseup 1 mouseup 3 2>/dev/null");
    }

    // A fast stroke (dragPointer), with Shift held throughout when asked.
    void stroke(int button, bool shift, sf::Vector2i from, sf::Vector2i to)
    {
        dragPointer(*program, button, from, to, shift ? "shift" : "");
    }

    // The pointer to the screen's far corner (the server clamps it there),
    // outside the window wherever it is, so no probe line shows.
    void movePointerAway() { movePointer(5000, 5000); }

    sf::Image screenshot() { return (*program)->screenshot(); }

    // S, then the scene it saved, read back: every cell exactly.
    void saveScene(Scene& saved)
    {
        ASSERT_NO_FATAL_FAILURE(press("s"));
        ASSERT_TRUE((*program)->waitForOutput("Saved the scene to pelmora-scene-1.json.\n", 10s)) << output();
        SceneReading reading = readSceneFile(directory.pathOf("pelmora-scene-1.json"));
        ASSERT_TRUE(reading.scene) << reading.fault;
        saved = std::move(*reading.scene);
    }
};

// ---------------------------------------------------------------------------
// Painting

struct Stroke {
    int button;  // 1 left, 3 right
    bool shift;
    sf::Vector2i from;
    sf::Vector2i to;
};

struct PaintingCase {
    const char* name;
    const char* keys;  // pressed first, e.g. "t" for the grey ramp
    std::vector<Stroke> strokes;
    // Checked on the pixels within one cell of the last stroke, once right
    // after it and once 30 frames later.
    std::function<bool(sf::Color)> lineColour;
    const char* lineDescription;
};

void PrintTo(const PaintingCase& c, std::ostream* out)
{
    *out << c.name;
}

class Painting : public InteractiveProgram, public ::testing::WithParamInterface<PaintingCase> {};

// Across the FixedBorder interior, away from the overlay lines.
const sf::Vector2i acrossFrom(110, 70);
const sf::Vector2i acrossTo(380, 200);
// Along the top edge and along the left edge.
const sf::Vector2i topEdgeFrom(150, 0);
const sf::Vector2i topEdgeTo(420, 0);
const sf::Vector2i leftEdgeFrom(0, 60);
const sf::Vector2i leftEdgeTo(0, 240);

TEST_P(Painting, LeavesItsLineOnTheField)
{
    const PaintingCase& c = GetParam();
    for (const char* key = c.keys; *key != '\0'; ++key) {
        ASSERT_NO_FATAL_FAILURE(press(std::string(1, *key)));
    }
    for (const Stroke& s : c.strokes) {
        ASSERT_NO_FATAL_FAILURE(stroke(s.button, s.shift, s.from, s.to));
    }
    movePointerAway();
    const Stroke& last = c.strokes.back();
    const std::vector<sf::Vector2u> line = pixelsNear(last.from, last.to, 1.0);
    EXPECT_TRUE(everyPixel(screenshot(), line, c.lineColour, c.lineDescription)) << "right after the stroke";
    ASSERT_TRUE(program->waitFrames(30));
    EXPECT_TRUE(everyPixel(screenshot(), line, c.lineColour, c.lineDescription)) << "30 frames later";

    // Painting writes nothing, and no solve is rejected.
    EXPECT_EQ(output(), "Simulation console starting up.\n(x, y): 455, 256\n");
    ASSERT_NO_FATAL_FAILURE(quitCleanly());
}

bool isGrey(sf::Color c)
{
    return c.r == c.g && c.g == c.b;
}

INSTANTIATE_TEST_SUITE_P(
    Strokes, Painting,
    ::testing::Values(
        PaintingCase{"left button: fixed at 300, a gap-free line that stays",
                     "",
                     {{1, false, acrossFrom, acrossTo}},
                     [](sf::Color c) { return c == magenta; },
                     "magenta"},
        PaintingCase{"right button: fixed at 200",
                     "",
                     {{3, false, acrossFrom, acrossTo}},
                     [](sf::Color c) { return c == red; },
                     "red"},
        // In the grey ramp brightness follows temperature: a freed line at
        // 300 cools into its surroundings, one at 200 warms; painted again
        // instead of freed, either would be white.
        PaintingCase{"shift with left frees a hot line, which cools",
                     "t",
                     {{1, false, acrossFrom, acrossTo}, {1, true, acrossFrom, acrossTo}},
                     [](sf::Color c) { return isGrey(c) && c.r > 0 && c.r < 255; },
                     "grey between black and white"},
        PaintingCase{"shift with left frees a cold line, which warms",
                     "t",
                     {{3, false, acrossFrom, acrossTo}, {1, true, acrossFrom, acrossTo}},
                     [](sf::Color c) { return isGrey(c) && c.r > 0 && c.r < 255; },
                     "grey between black and white"},
        PaintingCase{"left button on the edge: fixed at 300",
                     "",
                     {{1, false, topEdgeFrom, topEdgeTo}},
                     [](sf::Color c) { return c == magenta; },
                     "magenta"},
        // Freed, the edge insulates: it warms towards the inside, stays on
        // the scale, and every solve is accepted (an edge cell without a
        // boundary would leave the system without a value for its missing
        // neighbour).
        PaintingCase{"shift with left on the edge: it insulates and warms",
                     "t",
                     {{1, true, leftEdgeFrom, leftEdgeTo}},
                     [](sf::Color c) { return isGrey(c) && c.r > 0 && c.r < 255; },
                     "grey between black and white"}));

// While the pointer moves with no button down, nothing is painted.
TEST_F(InteractiveProgram, MovingWithoutAButtonPaintsNothing)
{
    ASSERT_NO_FATAL_FAILURE(press("3"));  // HotBlock: a known field, with no magenta outside the block
    ASSERT_NO_FATAL_FAILURE(movePointer(20, 230));
    ASSERT_NO_FATAL_FAILURE(movePointer(440, 230));
    movePointerAway();
    const sf::Image image = screenshot();
    EXPECT_EQ(countColour(image, magenta, 0, 200, openingWidth, openingHeight), 0u);
    ASSERT_NO_FATAL_FAILURE(quitCleanly());
}

// ---------------------------------------------------------------------------
// Painting on a resized window lands under the pointer, whether the view is
// still the old one stretched over the window or the one a number key set.

struct ResizedCase {
    const char* name;
    bool pressOne;
    // Pixels per cell, across and down, on a 1200 x 600 window.
    double cellWidth;
    double cellHeight;
};

void PrintTo(const ResizedCase& c, std::ostream* out)
{
    *out << c.name;
}

class PaintingResized : public InteractiveProgram, public ::testing::WithParamInterface<ResizedCase> {};

TEST_P(PaintingResized, PaintsUnderThePointer)
{
    const ResizedCase& c = GetParam();
    ASSERT_TRUE(program->resize(1200, 600));
    if (c.pressOne) {
        ASSERT_NO_FATAL_FAILURE(press("1"));
        ASSERT_TRUE((*program)->waitForOutput("(x, y): 400, 200\n", 10s)) << output();
    }
    const sf::Vector2i click(700, 350);
    ASSERT_NO_FATAL_FAILURE(movePointer(click.x, click.y));
    ASSERT_TRUE(program->buttonDown(1));
    ASSERT_TRUE(program->buttonUp(1));
    movePointerAway();
    const sf::Image image = screenshot();
    ASSERT_EQ(image.getSize(), sf::Vector2u(1200, 600));

    EXPECT_EQ(describe(image.getPixel(click.x, click.y)), describe(magenta)) << "the pixel under the pointer";
    // The painted disc, 5 cells across, sits around the pointer.
    unsigned left = 1200, right = 0, top = 600, bottom = 0;
    for (unsigned y = 0; y < 600; ++y) {
        for (unsigned x = 0; x < 1200; ++x) {
            if (image.getPixel(x, y) == magenta) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    EXPECT_NEAR((left + right) / 2.0, click.x, c.cellWidth) << "magenta from x " << left << " to " << right;
    EXPECT_NEAR((top + bottom) / 2.0, click.y, c.cellHeight) << "magenta from y " << top << " to " << bottom;
    EXPECT_NEAR(right - left + 1, 5 * c.cellWidth, 1.5 * c.cellWidth);
    EXPECT_NEAR(bottom - top + 1, 5 * c.cellHeight, 1.5 * c.cellHeight);
    ASSERT_NO_FATAL_FAILURE(quitCleanly());
}

INSTANTIATE_TEST_SUITE_P(
    Views, PaintingResized,
    ::testing::Values(ResizedCase{"before a number key: the opening view stretched", false, 1200.0 / 455.0,
                                  600.0 / 256.0},
                      ResizedCase{"after 1: three pixels per cell", true, 3.0, 3.0}));

// ---------------------------------------------------------------------------
// The probe line

TEST_F(InteractiveProgram, ProbeLineShowsOverTheFieldOnlyWhileThePointerIsThere)
{
    EXPECT_FALSE(probeLineShown(screenshot())) << "with the pointer outside the window from the start";
    ASSERT_NO_FATAL_FAILURE(movePointer(200, 150));
    EXPECT_TRUE(probeLineShown(screenshot())) << "with the pointer over the field";
    ASSERT_NO_FATAL_FAILURE(movePointer(openingWidth + 30, 100));
    EXPECT_FALSE(probeLineShown(screenshot())) << "after the pointer left the window";
    ASSERT_NO_FATAL_FAILURE(movePointer(300, 200));
    EXPECT_TRUE(probeLineShown(screenshot())) << "back over the field";
    ASSERT_NO_FATAL_FAILURE(quitCleanly());
}

struct ProbeCase {
    const char* key;
    sf::Vector2i pointer;
    const char* expected;
};

void PrintTo(const ProbeCase& c, std::ostream* out)
{
    *out << c.expected;
}

class ProbeReading : public InteractiveProgram, public ::testing::WithParamInterface<ProbeCase> {};

// Fixed cells keep their temperature, so the line can be known in advance.
TEST_P(ProbeReading, ReadsAFixedCell)
{
    const ProbeCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(press(c.key));
    ASSERT_NO_FATAL_FAILURE(movePointer(c.pointer.x, c.pointer.y));
    EXPECT_TRUE(showsLine(screenshot(), numberKeyView, c.expected, 30.0f, 45, 300));
    ASSERT_NO_FATAL_FAILURE(quitCleanly());
}

INSTANTIATE_TEST_SUITE_P(FixedCells, ProbeReading,
                         ::testing::Values(ProbeCase{"1", {0, 128}, "(0, 128) 0.5 × 128.5 mm: 200.0 K"},
                                           ProbeCase{"3", {227, 128}, "(227, 128) 227.5 × 128.5 mm: 300.0 K"}));

// ---------------------------------------------------------------------------
// Pause

TEST_F(InteractiveProgram, PauseHoldsTheFieldWhilePaintingAndKeysStillWork)
{
    const auto fieldOnly = [](const sf::Image& before) {
        return [&before](unsigned x, unsigned y) -> std::optional<sf::Color> {
            return overlayLinesBox.contains(x, y, 1) ? std::nullopt : std::optional<sf::Color>(before.getPixel(x, y));
        };
    };

    ASSERT_NO_FATAL_FAILURE(press("2"));  // FixedLeftEdge: cools through its left edge for a long time
    ASSERT_TRUE(program->waitFrames(5));
    const sf::Image running = screenshot();
    ASSERT_TRUE(program->waitFrames(10));
    ASSERT_FALSE(pixelsMatch(screenshot(), fieldOnly(running))) << "the field should still be changing";

    ASSERT_NO_FATAL_FAILURE(press("space"));
    const sf::Image paused = screenshot();
    EXPECT_TRUE(showsLine(paused, numberKeyView, "0.001 (paused)", 20.0f, 60));
    ASSERT_TRUE(program->waitFrames(10));
    EXPECT_TRUE(pixelsMatch(screenshot(), fieldOnly(paused))) << "10 frames into the pause";

    // Painting shows at once and nothing else moves.
    ASSERT_NO_FATAL_FAILURE(stroke(1, false, {200, 120}, {200, 120}));
    movePointerAway();
    const sf::Image painted = screenshot();
    EXPECT_EQ(painted.getPixel(200, 120), magenta);
    EXPECT_TRUE(pixelsMatch(painted, [&](unsigned x, unsigned y) -> std::optional<sf::Color> {
        const bool nearDab = x >= 195 && x <= 205 && y >= 115 && y <= 125;
        return nearDab || overlayLinesBox.contains(x, y, 1) ? std::nullopt : std::optional<sf::Color>(paused.getPixel(x, y));
    })) << "the field outside the dab";

    // Up and Down scale the time step.
    ASSERT_NO_FATAL_FAILURE(press("Up"));
    EXPECT_TRUE(showsLine(screenshot(), numberKeyView, "0.01 (paused)", 20.0f, 60));
    ASSERT_NO_FATAL_FAILURE(press("Down"));
    EXPECT_TRUE(showsLine(screenshot(), numberKeyView, "0.001 (paused)", 20.0f, 60));

    // Space again: the field moves, and the cells painted in the pause stay
    // fixed, so the first step after it rebuilt its system.
    ASSERT_NO_FATAL_FAILURE(press("space"));
    const sf::Image resumed = screenshot();
    EXPECT_TRUE(showsLine(resumed, numberKeyView, "0.001", 20.0f, 40));
    ASSERT_TRUE(program->waitFrames(10));
    const sf::Image later = screenshot();
    EXPECT_FALSE(pixelsMatch(later, fieldOnly(resumed))) << "the field moves again after Space";
    EXPECT_EQ(later.getPixel(200, 120), magenta) << "the dab painted in the pause";

    // A number key loads its condition in a pause, and that field is held too.
    ASSERT_NO_FATAL_FAILURE(press("space"));
    ASSERT_NO_FATAL_FAILURE(press("3"));
    const sf::Image block = screenshot();
    EXPECT_EQ(block.getPixel(227, 128), magenta) << "HotBlock loaded while paused";
    ASSERT_TRUE(program->waitFrames(10));
    EXPECT_TRUE(pixelsMatch(screenshot(), fieldOnly(block))) << "HotBlock is held too";

    ASSERT_NO_FATAL_FAILURE(quitCleanly());
}

// ---------------------------------------------------------------------------
// Saved pictures

TEST_F(InteractiveProgram, PKeepsEveryPictureUnderANewNameAtTheWindowsSize)
{
    ASSERT_NO_FATAL_FAILURE(press("space"));  // a still field, so the picture can be compared with the screen
    ASSERT_NO_FATAL_FAILURE(press("p"));
    ASSERT_TRUE((*program)->waitForOutput("Saved the window to pelmora-1.png.\n", 10s)) << output();
    const sf::Image shown = screenshot();
    sf::Image first;
    ASSERT_TRUE(first.loadFromFile(directory.pathOf("pelmora-1.png")));
    ASSERT_EQ(first.getSize(), sf::Vector2u(openingWidth, openingHeight));
    // What the window showed, the time-step line included; only the frame
    // rate may have changed in between, and the line naming the picture
    // shows from the frame after the save.
    EXPECT_TRUE(pixelsMatch(first, [&shown](unsigned x, unsigned y) -> std::optional<sf::Color> {
        const bool changed = (x < 90 && y < 19) || (y >= 40 && y < 53);
        return changed ? std::nullopt : std::optional<sf::Color>(shown.getPixel(x, y));
    }));
    EXPECT_TRUE(showsLine(first, openingView, "0.001 (paused)", 20.0f, 60));

    ASSERT_TRUE(program->resize(700, 400));
    ASSERT_NO_FATAL_FAILURE(press("p"));
    ASSERT_TRUE((*program)->waitForOutput("Saved the window to pelmora-2.png.\n", 10s)) << output();
    sf::Image second;
    ASSERT_TRUE(second.loadFromFile(directory.pathOf("pelmora-2.png")));
    EXPECT_EQ(second.getSize(), sf::Vector2u(700, 400));
    // The first file is read again: it must still be the first picture, not
    // overwritten by the second.
    sf::Image firstAgain;
    ASSERT_TRUE(firstAgain.loadFromFile(directory.pathOf("pelmora-1.png"))) << "the first picture is gone";
    ASSERT_EQ(firstAgain.getSize(), sf::Vector2u(openingWidth, openingHeight)) << "the first picture was not kept";
    EXPECT_TRUE(pixelsMatch(firstAgain, [&first](unsigned x, unsigned y) -> std::optional<sf::Color> {
        return first.getPixel(x, y);
    })) << "the first picture was changed";

    ASSERT_NO_FATAL_FAILURE(quitCleanly());
    EXPECT_EQ(output(),
              "Simulation console starting up.\n"
              "(x, y): 455, 256\n"
              "Saved the window to pelmora-1.png.\n"
              "Saved the window to pelmora-2.png.\n"
              "Simulation console terminating.\n");
}

// What P prints also shows in the window, on the line under the probe line,
// for 180 frames; a newer line (E's) replaces it. Paused: the field is the
// still hue ramp, which no text pixel can be mistaken for. E's line is read
// in the frame presented 150 frames after its press, kept by the swap
// counter (a screenshot could come frames late), and must be gone 200
// frames after it.
TEST_F(InteractiveProgram, PrintedLinesShowInTheWindowForThreeSecondsOfFrames)
{
    press("space");
    press("p");
    ASSERT_TRUE((*program)->waitForOutput("Saved the window to pelmora-1.png.\n", 10s)) << output();
    EXPECT_TRUE(showsLine(screenshot(), openingView, "Saved the window to pelmora-1.png.", 40.0f, 180));
    const std::uint64_t beforeE = program->frames();
    press("e");
    ASSERT_TRUE((*program)->waitForOutput("No thermometer is pinned: nothing to save.\n", 10s)) << output();
    EXPECT_TRUE(showsLine(screenshot(), openingView, "No thermometer is pinned: nothing to save.", 40.0f, 200));

    const auto waitUntilFrame = [this](std::uint64_t frame) {
        const std::uint64_t now = program->frames();
        return now >= frame || program->waitFrames(frame - now);
    };
    ASSERT_LT(program->frames(), beforeE + 140) << "too late to keep frame " << beforeE + 150;
    ASSERT_TRUE(waitUntilFrame(beforeE + 140));
    program->startKeepingFrames();
    ASSERT_TRUE(waitUntilFrame(beforeE + 160));
    const std::vector<PresentedFrame> kept = program->stopKeepingFrames();
    const auto at150 = std::find_if(kept.begin(), kept.end(),
                                    [beforeE](const PresentedFrame& frame) { return frame.number == beforeE + 150; });
    ASSERT_NE(at150, kept.end()) << "frame " << beforeE + 150 << " was not kept";
    EXPECT_TRUE(showsLine(at150->image, openingView, "No thermometer is pinned: nothing to save.", 40.0f, 200))
        << "150 frames after E";

    ASSERT_TRUE(waitUntilFrame(beforeE + 200));
    const sf::Image later = screenshot();
    unsigned darkened = 0;
    for (unsigned y = 41; y < 52; ++y) {
        for (unsigned x = 8; x < 260; ++x) {
            darkened += underText(later.getPixel(x, y)) ? 1 : 0;
        }
    }
    EXPECT_EQ(darkened, 0u) << "the line still shows 200 frames after E";
    quitCleanly();
    EXPECT_EQ(output(),
              "Simulation console starting up.\n"
              "(x, y): 455, 256\n"
              "Saved the window to pelmora-1.png.\n"
              "No thermometer is pinned: nothing to save.\n"
              "Simulation console terminating.\n");
}

// A message longer than the window is wide goes on in the rows below it (87
// characters of 5 pixels fit from x = 10 to 10 pixels short of the right
// edge: the row breaks at the last space before them), and the clock line
// moves a row down. After a resize and a number key the plate shows three
// pixels a cell and its two lines grow with it; the probe line, the message
// and the clock line keep their size, from where the probe line's glyphs
// would begin, (30, 96).
TEST_F(InteractiveProgram, ALongMessageWrapsAndTheWindowsOwnLinesKeepTheirSize)
{
    directory.writeFile("scenes/a-long-scene-name-to-wrap.json", "{\n");
    ASSERT_NO_FATAL_FAILURE(press("space"));
    ASSERT_NO_FATAL_FAILURE(press("1"));  // the clock from 0, held there
    ASSERT_NO_FATAL_FAILURE(press("i"));
    movePointerAway();
    ASSERT_NO_FATAL_FAILURE(press("o"));
    ASSERT_TRUE((*program)->waitForOutput("Could not open the scene scenes/a-long-scene-name-to-wrap.json: it ends "
                                          "early, at byte 2 (cut short?).\n",
                                          10s))
        << output();
    const sf::Image shot = screenshot();
    EXPECT_TRUE(showsLine(shot, numberKeyView,
                          "Could not open the scene scenes/a-long-scene-name-to-wrap.json: it ends early, at byte",
                          40.0f, 0, openingWidth))
        << "the first row, and nothing more on it";
    EXPECT_TRUE(showsLine(shot, numberKeyView, "2 (cut short?).", 50.0f, openingWidth, openingWidth)) << "the second";
    unsigned afterSecond = 0;
    for (unsigned y = 52; y < 60; ++y) {
        for (unsigned x = 90; x < openingWidth; ++x) {
            afterSecond += underText(shot.getPixel(x, y)) ? 1 : 0;
        }
    }
    EXPECT_EQ(afterSecond, 0u) << "text after the second row's";
    EXPECT_TRUE(showsLine(shot, numberKeyView, "t = 0.00 s   τ = 0.250 s   cell 1 mm   plate 455 × 256 mm", 60.0f, 90,
                          openingWidth))
        << "the clock line, a row lower";

    constexpr unsigned width = 910, height = 512;
    ASSERT_TRUE(program->waitFrames(180));  // the message gone
    ASSERT_TRUE(program->resize(width, height));
    ASSERT_NO_FATAL_FAILURE(press("1"));
    ASSERT_TRUE((*program)->waitForOutput("(x, y): 303, 170\n", 10s)) << output();
    ASSERT_NO_FATAL_FAILURE(movePointer(1, 256));  // cell (0, 85), on the edge fixed at 200
    const sf::Image grown = screenshot();
    ASSERT_EQ(grown.getSize(), sf::Vector2u(width, height));
    EXPECT_TRUE(showsLine(grown, sf::Vector2f(width, height), probeText(0, 85, 0.001, 200.0f), 94.0f, 0, 400, 30.0f))
        << "the probe line at its opening size";
    EXPECT_TRUE(showsLine(grown, sf::Vector2f(width, height), "t = 0.00 s   τ = 0.250 s   cell 1 mm   plate 303 × 170 mm",
                          114.0f, 0, 400, 30.0f))
        << "the clock line two rows below it";
    ASSERT_NO_FATAL_FAILURE(quitCleanly());
}

// The picture is the frame the window presents, pixel for pixel, while the
// field changes from frame to frame: every frame presented from just before
// the press until the save has been presented is kept, and the picture must
// equal one of them, at the opening size and after a resize.
TEST_F(InteractiveProgram, PSavesExactlyAFrameTheWindowPresents)
{
    struct Size {
        unsigned width, height;
    };
    const Size sizes[] = {{openingWidth, openingHeight}, {700, 400}};
    int pictureNumber = 0;
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        if (size.width != openingWidth || size.height != openingHeight) {
            ASSERT_TRUE(program->resize(size.width, size.height));
        }
        const std::string name = "pelmora-" + std::to_string(++pictureNumber) + ".png";
        program->startKeepingFrames();
        press("p");
        ASSERT_TRUE((*program)->waitForOutput("Saved the window to " + name + ".\n", 10s)) << output();
        // The line comes before the frame's swap: one more frame presents it.
        ASSERT_TRUE(program->waitFrames(1));
        const std::vector<PresentedFrame> frames = program->stopKeepingFrames();

        sf::Image picture;
        ASSERT_TRUE(picture.loadFromFile(directory.pathOf(name)));
        ASSERT_EQ(picture.getSize(), sf::Vector2u(size.width, size.height));
        ASSERT_GE(frames.size(), 4u) << "the press spans at least four frames";
        // The frames differ from one another, or any one of them would do.
        EXPECT_FALSE(std::all_of(frames.begin(), frames.end(), [&frames](const PresentedFrame& frame) {
            return identicalImages(frame.image, frames.front().image);
        })) << "all " << frames.size() << " kept frames are the same";

        const auto match = std::find_if(frames.begin(), frames.end(),
                                        [&](const PresentedFrame& frame) { return identicalImages(frame.image, picture); });
        if (match == frames.end()) {
            // The nearest frame, for the report.
            std::size_t mostSame = 0;
            std::uint64_t nearest = 0;
            for (const PresentedFrame& frame : frames) {
                if (frame.image.getSize() != picture.getSize()) continue;
                std::size_t same = 0;
                for (unsigned y = 0; y < size.height; ++y) {
                    for (unsigned x = 0; x < size.width; ++x) {
                        same += frame.image.getPixel(x, y) == picture.getPixel(x, y) ? 1 : 0;
                    }
                }
                if (same >= mostSame) {
                    mostSame = same;
                    nearest = frame.number;
                }
            }
            ADD_FAILURE() << name << " equals none of the frames " << frames.front().number << " to "
                          << frames.back().number << " presented around the press; the nearest, frame " << nearest
                          << ", has " << mostSame << " of " << size.width * size.height << " pixels the same";
        }
    }
    quitCleanly();
}

// Root may write anywhere, so the failure comes from a working directory that
// no longer exists: the program's own directory is removed while it runs (its
// output files, open all along, are moved to a new directory of the same name).
TEST_F(InteractiveProgram, PictureThatCannotBeWrittenGivesOneLineAndTheProgramGoesOn)
{
    const fs::path root = directory.path();
    const fs::path removed = root.string() + "-removed";
    fs::rename(root, removed);
    fs::create_directory(root);
    for (const char* kept : {"stdout.txt", "stderr.txt", "frames.txt"}) {
        fs::rename(removed / kept, root / kept);
    }
    fs::remove_all(removed);

    ASSERT_NO_FATAL_FAILURE(press("p"));
    ASSERT_TRUE((*program)->waitForOutput("Error saving the window to pelmora-1.png!\n", 10s)) << output();
    ASSERT_TRUE(program->waitFrames(10)) << "no frames after the failed save";
    ASSERT_NO_FATAL_FAILURE(press("p"));
    ASSERT_TRUE((*program)->waitForOutput("Error saving the window to pelmora-1.png!\n"
                                          "Error saving the window to pelmora-1.png!\n",
                                          10s))
        << output();

    ASSERT_NO_FATAL_FAILURE(quitCleanly());
    EXPECT_EQ(output(),
              "Simulation console starting up.\n"
              "(x, y): 455, 256\n"
              "Error saving the window to pelmora-1.png!\n"
              "Error saving the window to pelmora-1.png!\n"
              "Simulation console terminating.\n");
}

// ---------------------------------------------------------------------------
// Legend and help

struct ToggleCase {
    const char* key;
    // The panel's box on the opening window.
    unsigned x0, y0, x1, y1;
    unsigned leastPanelPixels;
};

void PrintTo(const ToggleCase& c, std::ostream* out)
{
    *out << c.key;
}

class Toggle : public InteractiveProgram, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(Toggle, AppearsWithItsKeyAndGoesWithTheNext)
{
    const ToggleCase& c = GetParam();
    EXPECT_EQ(countColour(screenshot(), panelColour, c.x0, c.y0, c.x1, c.y1), 0u) << "hidden at start";
    ASSERT_NO_FATAL_FAILURE(press(c.key));
    EXPECT_GE(countColour(screenshot(), panelColour, c.x0, c.y0, c.x1, c.y1), c.leastPanelPixels) << "shown";
    ASSERT_NO_FATAL_FAILURE(press(c.key));
    EXPECT_EQ(countColour(screenshot(), panelColour, c.x0, c.y0, c.x1, c.y1), 0u) << "hidden again";
    ASSERT_NO_FATAL_FAILURE(quitCleanly());
}

INSTANTIATE_TEST_SUITE_P(
    Panels, Toggle,
    ::testing::Values(
        // The legend: labels and bar along the right edge, from 7 to 114 down.
        ToggleCase{"l", openingWidth - 40, 7, openingWidth, 115, 400},
        // The help: from (10, 44) well past the middle of the field.
        ToggleCase{"h", 10, 44, 250, 180, 15000}));

// The help lists every line of the key table, 20, all inside the opening
// window, below the four overlay lines' rows.
TEST_F(InteractiveProgram, HelpShowsEveryLineInTheOpeningWindow)
{
    press("h");
    EXPECT_TRUE(panelLines(screenshot(), 10, 52, 20));
    quitCleanly();
}

// The help wins: under the clock line, where its lines 10 apart would run
// off the window, they go 9 apart (20 lines: 183 rows from row 62 with the
// panel's padding), and the graph it leaves no room for says so when G asks
// for it, then comes back when H hides the help. A window too small for any
// help says so when H asks for it. Each line is printed once.
TEST_F(InteractiveProgram, HelpTakesTheGraphsPlaceAndAPanelWithoutRoomSaysSo)
{
    ASSERT_NO_FATAL_FAILURE(press("space"));  // quick frames, under the sanitizers too
    ASSERT_NO_FATAL_FAILURE(press("i"));
    movePointerAway();
    ASSERT_NO_FATAL_FAILURE(press("h"));
    sf::Image shot = screenshot();
    EXPECT_EQ(shot.getPixel(10, 62), panelColour) << "the help's top-left corner";
    EXPECT_EQ(shot.getPixel(10, 62 + 182), panelColour) << "its last row";
    EXPECT_NE(shot.getPixel(10, 62 + 183), panelColour) << "a row below it";
    EXPECT_NE(shot.getPixel(10, 61), panelColour) << "a row above it";
    EXPECT_GT(countColour(shot, panelColour, 12, 62 + 173, 300, 62 + 180), 0u);
    EXPECT_LT(countColour(shot, panelColour, 12, 62 + 173, 300, 62 + 180), 288u * 7) << "no text on its last line";

    // The graph's place, right of the help, bottom-right.
    const unsigned graphRight[] = {360, 136, 445, 246};
    ASSERT_NO_FATAL_FAILURE(press("g"));
    const std::string graphLine = "No room for the graph here: hide the help (H) or enlarge the window.";
    ASSERT_TRUE((*program)->waitForOutput(graphLine + "\n", 10s)) << output();
    ASSERT_TRUE(program->waitFrames(2));
    shot = screenshot();
    EXPECT_TRUE(showsLine(shot, openingView, graphLine, 40.0f, openingWidth, openingWidth));
    EXPECT_EQ(countColour(shot, panelColour, graphRight[0], graphRight[1], graphRight[2], graphRight[3]), 0u);
    ASSERT_NO_FATAL_FAILURE(press("h"));
    shot = screenshot();
    EXPECT_GT(countColour(shot, panelColour, graphRight[0], graphRight[1], graphRight[2], graphRight[3]), 1000u)
        << "the graph back in its place";
    EXPECT_EQ(countColour(shot, panelColour, 10, 62, 200, 130), 0u) << "the help hidden";

    ASSERT_TRUE(program->resize(300, 150));
    ASSERT_NO_FATAL_FAILURE(press("h"));
    ASSERT_TRUE((*program)->waitForOutput("No room for the help here: enlarge the window.\n", 10s)) << output();
    ASSERT_TRUE(program->waitFrames(10));
    ASSERT_NO_FATAL_FAILURE(quitCleanly());
    EXPECT_EQ(output(), "Simulation console starting up.\n"
                        "(x, y): 455, 256\n" +
                            graphLine +
                            "\n"
                            "No room for the help here: enlarge the window.\n"
                            "Simulation console terminating.\n");
}

TEST_F(InteractiveProgram, LegendFollowsTheColourScale)
{
    ASSERT_NO_FATAL_FAILURE(press("l"));
    EXPECT_TRUE(legendShowsRamp(screenshot(), ColourScale::Hue)) << "hue ramp";
    ASSERT_NO_FATAL_FAILURE(press("t"));
    EXPECT_TRUE(legendShowsRamp(screenshot(), ColourScale::Grey)) << "grey ramp after T";
    ASSERT_NO_FATAL_FAILURE(press("t"));
    EXPECT_TRUE(legendShowsRamp(screenshot(), ColourScale::Hue)) << "hue ramp after T, T";
    ASSERT_NO_FATAL_FAILURE(quitCleanly());
}

// ---------------------------------------------------------------------------
// Materials

// The dark shade of the boundary lines.
const sf::Color boundaryShade(32, 32, 32);

class MaterialPainting : public InteractiveProgram {
protected:
    // Ctrl + left button from `from` to `to`: paints the brush's material.
    void materialStroke(sf::Vector2i from, sf::Vector2i to) { dragPointer(*program, 1, from, to, "ctrl"); }
};

// HotBlock's bottom edge is fixed at 200: copper painted along it keeps that
// temperature, so the probe's line is known. Row 252 lies just above the
// copper (rows 253 to 255), so its cells carry the boundary line.
TEST_F(MaterialPainting, CtrlDragPaintsTheChosenMaterialWhichTheProbeNamesAndLinesOutline)
{
    ASSERT_NO_FATAL_FAILURE(press("3"));
    // Paused while the brush line is read: it shows for 3 s of wall time, and
    // under the sanitizers the first frames after a load take about a second
    // each, as many as a press and a pointer move wait for.
    ASSERT_NO_FATAL_FAILURE(press("space"));
    ASSERT_NO_FATAL_FAILURE(press("m"));
    movePointerAway();
    EXPECT_TRUE(showsLine(screenshot(), numberKeyView, "Brush: Copper", 40.0f, 75)) << "after M";
    ASSERT_NO_FATAL_FAILURE(press("space"));
    ASSERT_NO_FATAL_FAILURE(materialStroke({100, 255}, {400, 255}));
    ASSERT_NO_FATAL_FAILURE(movePointer(200, 255));
    const sf::Image painted = screenshot();
    EXPECT_TRUE(showsLine(painted, numberKeyView, "(200, 255) 200.5 × 255.5 mm: 200.0 K Copper", 30.0f, 240, 300));
    EXPECT_GT(countColour(painted, boundaryShade, 110, 252, 390, 253), 250u) << "no boundary line above the copper";
    EXPECT_EQ(countColour(painted, boundaryShade, 0, 0, openingWidth, 250), 0u) << "lines away from the copper";

    ASSERT_NO_FATAL_FAILURE(press("b"));
    EXPECT_EQ(countColour(screenshot(), boundaryShade, 0, 0, openingWidth, openingHeight), 0u) << "B hides them";
    ASSERT_NO_FATAL_FAILURE(press("b"));
    EXPECT_GT(countColour(screenshot(), boundaryShade, 110, 252, 390, 253), 250u) << "B shows them again";
    EXPECT_EQ(output(), "Simulation console starting up.\n(x, y): 455, 256\n");
    ASSERT_NO_FATAL_FAILURE(quitCleanly());
}

// Copper painted along row 35, through the probe line's row: its boundary
// lines, on rows 32 and 37 (the cells above each face), stop at the probe
// line's box (from x = 9 to about 240) and go on right of it.
TEST_F(MaterialPainting, BoundaryLinesStopAtTheTextLines)
{
    ASSERT_NO_FATAL_FAILURE(press("3"));
    ASSERT_NO_FATAL_FAILURE(press("space"));
    ASSERT_NO_FATAL_FAILURE(press("m"));
    ASSERT_NO_FATAL_FAILURE(materialStroke({20, 35}, {440, 35}));
    ASSERT_NO_FATAL_FAILURE(movePointer(300, 100));  // "(300, 100) 300.5 × 100.5 mm: 300.0 K Aluminum"
    const sf::Image shot = screenshot();
    EXPECT_EQ(countColour(shot, boundaryShade, 0, 31, 200, 42), 0u) << "under the probe line";
    EXPECT_GT(countColour(shot, boundaryShade, 260, 31, 440, 42), 300u) << "right of it";
    EXPECT_EQ(shot.getPixel(300, 100), magenta) << "the block under the pointer";
    ASSERT_NO_FATAL_FAILURE(quitCleanly());
}

// On a plate that is all aluminium, B and M change no pixel of the field and
// the probe line carries no material.
TEST_F(MaterialPainting, AllAluminiumPlateShowsNoLineAndAPlainProbe)
{
    ASSERT_NO_FATAL_FAILURE(press("3"));
    ASSERT_NO_FATAL_FAILURE(press("space"));  // paused: the field keeps still
    ASSERT_NO_FATAL_FAILURE(press("b"));
    ASSERT_NO_FATAL_FAILURE(movePointer(227, 128));
    EXPECT_TRUE(showsLine(screenshot(), numberKeyView, "(227, 128) 227.5 × 128.5 mm: 300.0 K", 30.0f, 220, 300));
    EXPECT_EQ(countColour(screenshot(), boundaryShade, 0, 0, openingWidth, openingHeight), 0u);
    ASSERT_NO_FATAL_FAILURE(quitCleanly());
}

// The mean brightness, in the grey ramp, of row `y` from x0 to x1.
double meanBrightness(const sf::Image& image, unsigned y, unsigned x0, unsigned x1)
{
    double sum = 0.0;
    for (unsigned x = x0; x < x1; ++x) {
        sum += image.getPixel(x, y).r;
    }
    return sum / (x1 - x0);
}

// A copper strip and a steel strip, each 5 cells wide, each with a hot dab on
// its left end: in the same number of frames heat runs further along the
// copper (k = 401) than along the steel (k = 14.9), whose end also lets far
// less of it in: the first 100 cells of the copper are warmer.
TEST_F(MaterialPainting, HeatRunsFurtherAlongCopperThanAlongSteel)
{
    ASSERT_NO_FATAL_FAILURE(press("2"));  // insulated edges but the left one
    ASSERT_NO_FATAL_FAILURE(press("Down"));  // time step 0.0001: more conduction per frame
    ASSERT_NO_FATAL_FAILURE(press("m"));
    ASSERT_NO_FATAL_FAILURE(materialStroke({3, 70}, {440, 70}));
    ASSERT_NO_FATAL_FAILURE(press("m"));
    ASSERT_NO_FATAL_FAILURE(materialStroke({3, 190}, {440, 190}));
    ASSERT_NO_FATAL_FAILURE(stroke(1, false, {0, 70}, {0, 70}));
    ASSERT_NO_FATAL_FAILURE(stroke(1, false, {0, 190}, {0, 190}));
    ASSERT_NO_FATAL_FAILURE(press("t"));
    movePointerAway();
    ASSERT_TRUE(program->waitFrames(60));
    const sf::Image image = screenshot();
    const double copper = meanBrightness(image, 70, 10, 110);
    const double steel = meanBrightness(image, 190, 10, 110);
    // Both strips also lose heat to the aluminium around them and to the
    // cold left edge; copper still leads by about 15 levels (6 K) here.
    EXPECT_GT(copper, steel + 8.0) << "copper " << copper << ", steel " << steel << " (grey levels)";
    ASSERT_NO_FATAL_FAILURE(quitCleanly());
}

} // namespace

namespace {

// ---------------------------------------------------------------------------
// The chosen brush

// Inside HotBlock's block (cells 114 to 340 by 65 to 191, fixed at 300), paused:
// three notches down (5 K each) and two up with Shift (1 K each) make 287 K,
// ] makes radius 3. A dab at cell (150, 100) fixes at 287 exactly the cells
// whose centres lie within 3 cells of it: (153, 100) and (152, 102) (2² + 2² = 8)
// are in, (154, 100) and (152, 103) (2² + 3² = 13) stay at 300. While the button
// is down a dark outline circles the brush's reach; gone once it is up.
TEST_F(InteractiveProgram, WheelAndBracketsChooseTheBrushItsDabPaintsAndItsOutlineShows)
{
    ASSERT_NO_FATAL_FAILURE(press("3"));
    ASSERT_NO_FATAL_FAILURE(press("space"));
    ASSERT_NO_FATAL_FAILURE(movePointer(150, 100));
    for (int notch = 0; notch < 3; ++notch) {
        ASSERT_TRUE(program->click(5));
    }
    ASSERT_TRUE(program->keyDown("shift"));
    ASSERT_TRUE(program->click(4));
    ASSERT_TRUE(program->click(4));
    ASSERT_TRUE(program->keyUp("shift"));
    ASSERT_NO_FATAL_FAILURE(press("bracketright"));
    EXPECT_TRUE(showsLine(screenshot(), numberKeyView, "Brush: 287.0 K, radius 3 cells", 40.0f, 0, 300));

    const auto darkNear = [](const sf::Image& image) {
        unsigned count = 0;
        for (unsigned y = 94; y < 108; ++y) {
            for (unsigned x = 144; x < 158; ++x) {
                count += dark(image.getPixel(x, y)) ? 1 : 0;
            }
        }
        return count;
    };
    ASSERT_TRUE(program->buttonDown(1));
    const sf::Image held = screenshot();
    EXPECT_GT(darkNear(held), 15u) << "no outline while the button is down";
    EXPECT_TRUE(underText(held.getPixel(154, 100))) << "the outline passes 3.5 cells right of the centre";
    ASSERT_TRUE(program->buttonUp(1));
    EXPECT_EQ(darkNear(screenshot()), 0u) << "the outline stays after the button is up";

    struct Probe {
        int x, y;
        const char* line;
    };
    const Probe probes[] = {
        {150, 100, "(150, 100) 150.5 × 100.5 mm: 287.0 K"}, {153, 100, "(153, 100) 153.5 × 100.5 mm: 287.0 K"},
        {152, 102, "(152, 102) 152.5 × 102.5 mm: 287.0 K"}, {154, 100, "(154, 100) 154.5 × 100.5 mm: 300.0 K"},
        {152, 103, "(152, 103) 152.5 × 103.5 mm: 300.0 K"}, {146, 100, "(146, 100) 146.5 × 100.5 mm: 300.0 K"},
    };
    for (const Probe& probe : probes) {
        ASSERT_NO_FATAL_FAILURE(movePointer(probe.x, probe.y));
        EXPECT_TRUE(showsLine(screenshot(), numberKeyView, probe.line, 30.0f, 100, 300)) << probe.line;
    }
    ASSERT_NO_FATAL_FAILURE(quitCleanly());
}

// A dab at 305 K below HotBlock's block: the field shows it as the hue ramp
// does, past magenta; once the brush's line has had its 180 frames, one line
// says that the ramp repeats beyond 200 to 300 K, for 180 frames, shown only,
// and never again while the dab stays.
TEST_F(InteractiveProgram, TheHueRampSaysOnceThatItRepeatsBeyondItsScale)
{
    const std::string line = "The hue ramp repeats outside 200-300 K: press C for the heat scale.";
    ASSERT_NO_FATAL_FAILURE(press("3"));
    ASSERT_NO_FATAL_FAILURE(press("space"));
    ASSERT_NO_FATAL_FAILURE(movePointer(227, 230));
    const std::uint64_t beforeWheel = program->frames();
    ASSERT_TRUE(program->click(4));  // 305 K
    ASSERT_TRUE(program->buttonDown(1));
    ASSERT_TRUE(program->buttonUp(1));
    movePointerAway();
    sf::Image shot = screenshot();
    EXPECT_EQ(describe(shot.getPixel(227, 230)), describe(colourOf(305.0f, true)));
    EXPECT_FALSE(showsLine(shot, numberKeyView, line, 40.0f, 0, openingWidth)) << "over the brush's line";

    const auto waitUntilFrame = [this](std::uint64_t frame) {
        const std::uint64_t now = program->frames();
        return now >= frame || program->waitFrames(frame - now);
    };
    ASSERT_TRUE(waitUntilFrame(beforeWheel + 200));
    EXPECT_TRUE(showsLine(screenshot(), numberKeyView, line, 40.0f, 0, openingWidth));
    ASSERT_TRUE(waitUntilFrame(beforeWheel + 400));
    shot = screenshot();
    EXPECT_EQ(describe(shot.getPixel(227, 230)), describe(colourOf(305.0f, true))) << "the dab is still there";
    unsigned darkened = 0;
    for (unsigned y = 41; y < 52; ++y) {
        for (unsigned x = 8; x < openingWidth; ++x) {
            darkened += underText(shot.getPixel(x, y)) ? 1 : 0;
        }
    }
    EXPECT_EQ(darkened, 0u) << "the line again, or still";
    EXPECT_EQ(output(), "Simulation console starting up.\n(x, y): 455, 256\n");
    ASSERT_NO_FATAL_FAILURE(quitCleanly());
}

} // namespace

namespace {

// ---------------------------------------------------------------------------
// Strokes at a chosen radius, read back from a saved scene. At the opening
// size a pixel shows one cell: the stroke runs from cell `from` to cell `to`.

struct RadiusStrokeCase {
    const char* name;
    std::vector<std::string> keys;  // pressed first: [ and ] from the default radius 2
    int radius;
    sf::Vector2i from;
    sf::Vector2i to;
};

void PrintTo(const RadiusStrokeCase& c, std::ostream* out)
{
    *out << c.name;
}

class StrokeAtRadius : public InteractiveProgram, public ::testing::WithParamInterface<RadiusStrokeCase> {};

// One fast drag with the left button: its cells (the only ones fixed at 300
// on FixedBorder) hold both ends, share sides all the way, and lie within
// the radius of the segment, or half a diagonal of it at radius 0.
TEST_P(StrokeAtRadius, LeftDragPaintsAnUnbrokenLine)
{
    const RadiusStrokeCase& c = GetParam();
    for (const std::string& key : c.keys) {
        ASSERT_NO_FATAL_FAILURE(press(key));
    }
    ASSERT_NO_FATAL_FAILURE(stroke(1, false, c.from, c.to));
    Scene scene;
    ASSERT_NO_FATAL_FAILURE(saveScene(scene));
    ASSERT_EQ(scene.brush.radius, c.radius);

    std::set<CellPosition> painted;
    for (std::size_t i = 0; i < scene.columns; ++i) {
        for (std::size_t j = 0; j < scene.rows; ++j) {
            if (scene.cell(i, j).fixedTemperature && scene.cell(i, j).temperature == 300.0f) {
                painted.emplace(i, j);
            }
        }
    }
    const CellPosition from(c.from.x, c.from.y);
    const CellPosition to(c.to.x, c.to.y);
    EXPECT_EQ(painted.count(to), 1u) << "the last cell";
    EXPECT_TRUE(sideConnected(painted, from)) << painted.size() << " cells, broken or without the first";
    // The squared reach as a fraction: half a diagonal at radius 0.
    const int num = c.radius == 0 ? 1 : c.radius * c.radius;
    const int den = c.radius == 0 ? 2 : 1;
    const auto outside = std::count_if(painted.begin(), painted.end(),
                                       [&](CellPosition p) { return !centreWithin(p, from, to, num, den); });
    EXPECT_EQ(outside, 0) << "cells beyond the brush's reach";
    ASSERT_NO_FATAL_FAILURE(quitCleanly());
}

INSTANTIATE_TEST_SUITE_P(
    Radii, StrokeAtRadius,
    ::testing::Values(
        RadiusStrokeCase{"radius 0, shallow", {"bracketleft", "bracketleft"}, 0, {30, 60}, {420, 135}},
        RadiusStrokeCase{"radius 0, near the diagonal", {"bracketleft", "bracketleft"}, 0, {330, 20}, {120, 235}},
        RadiusStrokeCase{"radius 1, shallow", {"bracketleft"}, 1, {30, 60}, {420, 135}}));

struct MaterialRadiusCase {
    std::vector<std::string> keys;
    int radius;
    // Lattice points within `radius` of a point, counted by hand: the disc a
    // dab covers.
    std::size_t discCells;
};

void PrintTo(const MaterialRadiusCase& c, std::ostream* out)
{
    *out << "radius " << c.radius;
}

class MaterialAtRadius : public MaterialPainting, public ::testing::WithParamInterface<MaterialRadiusCase> {};

// Copper along row 128 from column 100 to 300 at the chosen radius: a band
// 2r + 1 cells high over the 201 columns, the disc's other cells split
// between the two ends, and nothing else.
TEST_P(MaterialAtRadius, CtrlDragPaintsABandOfTheChosenRadius)
{
    const MaterialRadiusCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(press("m"));
    for (const std::string& key : c.keys) {
        ASSERT_NO_FATAL_FAILURE(press(key));
    }
    ASSERT_NO_FATAL_FAILURE(materialStroke({100, 128}, {300, 128}));
    Scene scene;
    ASSERT_NO_FATAL_FAILURE(saveScene(scene));

    const std::int64_t r = c.radius;
    std::size_t copper = 0;
    std::size_t stray = 0;
    for (std::size_t i = 0; i < scene.columns; ++i) {
        for (std::size_t j = 0; j < scene.rows; ++j) {
            if (scene.cell(i, j).materialIndex != 0) {
                ++copper;
                const CellPosition cell(i, j);
                stray += centreWithin(cell, {100, 128}, {300, 128}, r * r, 1) ? 0 : 1;
            }
        }
    }
    const auto height = static_cast<std::size_t>(2 * r + 1);
    EXPECT_EQ(copper, 201 * height + c.discCells - height);
    EXPECT_EQ(stray, 0u) << "cells beyond the chosen radius";
    // Down column 200: copper ('#') on rows 128 - r to 128 + r alone.
    std::string column;
    std::string expectedColumn;
    for (std::size_t j = 0; j < scene.rows; ++j) {
        column += scene.cell(200, j).materialIndex == 1 ? '#' : '.';
        expectedColumn += std::abs(static_cast<std::int64_t>(j) - 128) <= r ? '#' : '.';
    }
    EXPECT_EQ(column, expectedColumn);
    ASSERT_NO_FATAL_FAILURE(quitCleanly());
}

INSTANTIATE_TEST_SUITE_P(Radii, MaterialAtRadius,
                         ::testing::Values(MaterialRadiusCase{{"bracketleft", "bracketleft"}, 0, 1},
                                           MaterialRadiusCase{{"bracketright", "bracketright", "bracketright"}, 5, 81}));

} // namespace
