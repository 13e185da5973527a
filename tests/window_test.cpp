// What a person sees and reads: the real binary in Xvfb, driven with keys and
// a window resize, checked from screenshots and standard output.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "FieldColours.h"
#include "HeldDisplayConnection.h"
#include "ImageChecks.h"
#include "ProgramFixture.h"

namespace {

using namespace pelmora::testing;

[[maybe_unused]] const auto* const heldDisplayConnection =
    ::testing::AddGlobalTestEnvironment(new HeldDisplayConnection);

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// What one overlay text drew into its box, over the hue ramp.
struct TextMarks {
    std::set<std::pair<unsigned, unsigned>> darkened;  // (x, y)
    unsigned dark = 0;
    unsigned left = 0, top = 0, right = 0;  // of the darkened pixels

    unsigned width() const { return darkened.empty() ? 0 : right - left + 1; }
};

// The same glyph pixels; otherwise how many differ and both widths.
::testing::AssertionResult sameText(const TextMarks& seen, const TextMarks& expected)
{
    std::size_t differ = 0;
    for (const auto& pixel : seen.darkened) differ += expected.darkened.count(pixel) == 0 ? 1 : 0;
    for (const auto& pixel : expected.darkened) differ += seen.darkened.count(pixel) == 0 ? 1 : 0;
    if (differ == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << differ << " glyph pixels differ; width " << seen.width() << ", expected "
                                         << expected.width();
}

TextMarks textIn(const sf::Image& image, const OverlayBox& box)
{
    TextMarks marks;
    marks.left = box.right;
    marks.top = box.bottom;
    for (unsigned y = box.top; y < box.bottom; ++y) {
        for (unsigned x = box.left; x < box.right; ++x) {
            const sf::Color colour = image.getPixel(x, y);
            if (underText(colour)) {
                marks.darkened.insert({x, y});
                marks.left = std::min(marks.left, x);
                marks.top = std::min(marks.top, y);
                marks.right = std::max(marks.right, x);
            }
            marks.dark += dark(colour) ? 1 : 0;
        }
    }
    return marks;
}

// One run of the program with the real assets, its window found and its
// first frames drawn.
class ProgramWindow : public ProgramFixture {
protected:
    sf::Image screenshot(unsigned width, unsigned height)
    {
        sf::Image image = (*program)->screenshot();
        EXPECT_EQ(image.getSize(), sf::Vector2u(width, height)) << "screenshot of the wrong size";
        return image;
    }
};

TEST_F(ProgramWindow, OpensTitledWindowWithFixedRedBorderAndQuitsOnQ)
{
    EXPECT_EQ((*program)->windowSize(), std::make_pair(openingWidth, openingHeight));

    const sf::Image image = screenshot(openingWidth, openingHeight);
    ASSERT_EQ(image.getSize(), sf::Vector2u(openingWidth, openingHeight));
    // The start-up field's edge cells are held at 200.
    EXPECT_TRUE(pixelsMatch(image, [](unsigned x, unsigned y) -> std::optional<sf::Color> {
        const bool edge = x == 0 || y == 0 || x == openingWidth - 1 || y == openingHeight - 1;
        return edge ? std::optional<sf::Color>(red) : std::nullopt;
    }));
    // The inside is warmer (random 200..299 at the start), so not the border's
    // colour, and the field covers the whole window.
    EXPECT_NE(image.getPixel(openingWidth / 2, openingHeight / 2), red);
    EXPECT_TRUE(everyPixel(image, [](unsigned x, unsigned y, sf::Color seen) {
        return underOverlay(x, y, 1) || isHueColour(seen);
    })) << "pixels outside the overlay that are not on the hue ramp";

    ASSERT_NO_FATAL_FAILURE(quitCleanly());
    EXPECT_EQ(output(),
              "Simulation console starting up.\n"
              "(x, y): 455, 256\n"
              "Simulation console terminating.\n");
}

TEST_F(ProgramWindow, OverlayTextsAreBlackAtTheirPlaces)
{
    const sf::Image image = screenshot(openingWidth, openingHeight);
    ASSERT_EQ(image.getSize(), sf::Vector2u(openingWidth, openingHeight));
    // Nothing but the two texts darkens the hue ramp.
    EXPECT_TRUE(everyPixel(image, [](unsigned x, unsigned y, sf::Color seen) {
        return underOverlay(x, y, 1) || !underText(seen);
    })) << "darkened pixels outside the two text boxes";

    const TextMarks frameRate = textIn(image, frameRateTextBox);
    const TextMarks timeStep = textIn(image, timeStepTextBox);
    for (const auto& [name, marks, y] : {std::tuple{"frame rate", frameRate, 10u}, {"time step", timeStep, 20u}}) {
        SCOPED_TRACE(name);
        // Black glyphs: many pixels nearly black, which no other colour gives.
        EXPECT_GE(marks.dark, 20u);
        // Drawn from (10, y): the glyphs start at the left edge of the text and
        // a little below its top.
        EXPECT_GE(marks.left, 10u);
        EXPECT_LE(marks.left, 11u);
        EXPECT_GE(marks.top, y);
        EXPECT_LE(marks.top, y + 4);
    }
    // "FPS: " and at least "d.d" is longer than "0.001".
    EXPECT_GT(frameRate.width(), timeStep.width());
    ASSERT_NO_FATAL_FAILURE(quitCleanly());
}

// The time-step line shows the time step the frame began with: in the frame
// Up acts in, still the old one. P, pressed together with Up, saves that very
// frame. P goes down first: should the two straddle a frame boundary, P acts
// first and the check passes without proof, rather than failing.
TEST_F(ProgramWindow, TimeStepLineShowsAChangeFromTheNextFrameOn)
{
    const TextMarks start = textIn(screenshot(openingWidth, openingHeight), timeStepTextBox);  // 0.001
    ASSERT_GT(start.width(), 0u) << "no time-step text";
    ASSERT_EQ(std::system("xdotool keydown --delay 0 p Up"), 0);
    ASSERT_TRUE(program->waitFrames(2));
    ASSERT_EQ(std::system("xdotool keyup --delay 0 Up p"), 0);
    ASSERT_TRUE(program->waitFrames(2));
    ASSERT_TRUE((*program)->waitForOutput("Saved the window to pelmora-1.png.\n", std::chrono::seconds(10)))
        << output();
    sf::Image picture;
    ASSERT_TRUE(picture.loadFromFile(directory.pathOf("pelmora-1.png")));
    EXPECT_TRUE(sameText(textIn(picture, timeStepTextBox), start)) << "the frame Up acted in showed the new time step";
    EXPECT_LT(textIn(screenshot(openingWidth, openingHeight), timeStepTextBox).width(), start.width())
        << "Up did not act";
    ASSERT_NO_FATAL_FAILURE(quitCleanly());
}

TEST_F(ProgramWindow, UpDownAndTActOncePerPressHoweverLongTheKeyIsHeld)
{
    // The time-step text, read as the set of pixels its glyphs darken: over
    // the hue ramp that set depends on the text alone. In this monospaced
    // font a shorter text is narrower.
    const auto timeStepText = [this] { return textIn(screenshot(openingWidth, openingHeight), timeStepTextBox); };
    // Down for at least three whole frames, then up: a key without its latch
    // would act in each of them.
    const auto hold = [this](const std::string& key) {
        ASSERT_TRUE(program->keyDown(key));
        ASSERT_TRUE(program->waitFrames(2));
        ASSERT_TRUE(program->keyUp(key));
    };

    const TextMarks start = timeStepText();  // 0.001
    ASSERT_GT(start.width(), 0u) << "no time-step text";
    hold("Up");
    const TextMarks up = timeStepText();  // 0.01
    EXPECT_LT(up.width(), start.width()) << "Up did not shorten 0.001";
    ASSERT_NO_FATAL_FAILURE(press("Up"));
    const TextMarks upUp = timeStepText();  // 0.1
    EXPECT_LT(upUp.width(), up.width()) << "a second Up did not shorten the text again";
    hold("Down");
    EXPECT_TRUE(sameText(timeStepText(), up)) << "Down after two Ups does not show the text of one Up";
    ASSERT_NO_FATAL_FAILURE(press("Down"));
    EXPECT_TRUE(sameText(timeStepText(), start)) << "Up, Up, Down, Down does not show 0.001 again";
    ASSERT_NO_FATAL_FAILURE(press("Down"));
    EXPECT_GT(timeStepText().width(), start.width()) << "Down from 0.001 did not lengthen the text";

    hold("t");
    EXPECT_TRUE(everyPixel(screenshot(openingWidth, openingHeight), [](unsigned x, unsigned y, sf::Color seen) {
        return underOverlay(x, y, 1) || (seen.r == seen.g && seen.g == seen.b);
    })) << "T held for frames: not the grey ramp";
    ASSERT_NO_FATAL_FAILURE(press("t"));
    EXPECT_TRUE(everyPixel(screenshot(openingWidth, openingHeight), [](unsigned x, unsigned y, sf::Color seen) {
        return underOverlay(x, y, 1) || isHueColour(seen);
    })) << "T twice: not the hue ramp";
    ASSERT_NO_FATAL_FAILURE(quitCleanly());
}

// The window's frame-rate limit holds the loop at 60 frames per second or
// fewer. On a grid of a few cells the program could otherwise present
// hundreds; a busy machine only makes the count lower.
TEST_F(ProgramWindow, FrameRateStaysAtOrUnderTheLimit)
{
    ASSERT_TRUE(program->resize(30, 30));
    ASSERT_NO_FATAL_FAILURE(press("1"));
    ASSERT_TRUE((*program)->waitForOutput("(x, y): 10, 10\n", 10s)) << output();

    // Counted over two seconds between two presented frames, on the
    // counter's own clock.
    const FrameStatus first = program->status();
    FrameStatus last = first;
    while (last.nowUs - first.nowUs < 2000000) {
        ASSERT_TRUE(program->waitFrames(1));
        last = program->status();
    }
    const double seconds = static_cast<double>(last.nowUs - first.nowUs) / 1e6;
    const double framesPerSecond = static_cast<double>(last.frames - first.frames) / seconds;
    RecordProperty("frames per second on a 10 x 10 grid", std::to_string(framesPerSecond));
    EXPECT_LE(framesPerSecond, 61.0) << last.frames - first.frames << " frames in " << seconds << " s";
    ASSERT_NO_FATAL_FAILURE(quitCleanly());
}

TEST_F(ProgramWindow, BorderRampEdgesShowTheRampInHueAndGreyAndTogglesBack)
{
    ASSERT_NO_FATAL_FAILURE(press("6"));

    // Columns where the ramp 200 + 100 i / 455 is a whole number, with their
    // colours worked out by hand from the colour map's formula in single
    // precision (t = (T - 200) / 100; hue: segment trunc(6 t), fraction
    // 6 t - segment; grey: trunc(255 t)).
    struct HandColour {
        unsigned column;
        sf::Color hue, grey;
    };
    const HandColour handColours[] = {
        {0, {255, 0, 0}, {0, 0, 0}},           // 200: red
        {91, {203, 255, 0}, {51, 51, 51}},     // 220: segment 1, 1 - f = 0.79999995
        {182, {0, 255, 102}, {102, 102, 102}}, // 240: segment 2, f = 0.40000010
        {273, {0, 101, 255}, {153, 153, 153}}, // 260: segment 3, 1 - f = 0.39999986
        {364, {204, 0, 255}, {204, 204, 204}}, // 280: segment 4, f = 0.80000019
    };
    const auto handEdges = [&handColours](bool hueMode) {
        return [&handColours, hueMode](unsigned x, unsigned y) -> std::optional<sf::Color> {
            if (y != 0 && y != openingHeight - 1) {
                return std::nullopt;
            }
            for (const HandColour& hand : handColours) {
                if (hand.column == x) {
                    return hueMode ? hand.hue : hand.grey;
                }
            }
            return std::nullopt;
        };
    };

    // Every other edge cell (i, j) is fixed at 200 + 100 i / C for the grid's
    // C columns, shown as the colour map shows it.
    const auto rampEdges = [](bool hueMode) {
        return [hueMode](unsigned x, unsigned y) -> std::optional<sf::Color> {
            const bool edge = x == 0 || y == 0 || x == openingWidth - 1 || y == openingHeight - 1;
            if (!edge) {
                return std::nullopt;
            }
            const float temperature =
                200.0f + (static_cast<float>(x) * 100.0f) / static_cast<float>(openingWidth);
            return colourOf(temperature, hueMode);
        };
    };

    const sf::Image hue = screenshot(openingWidth, openingHeight);
    EXPECT_TRUE(pixelsMatch(hue, handEdges(true))) << "hue ramp, worked out by hand";
    EXPECT_TRUE(pixelsMatch(hue, rampEdges(true))) << "hue ramp";
    ASSERT_NO_FATAL_FAILURE(press("t"));
    const sf::Image grey = screenshot(openingWidth, openingHeight);
    EXPECT_TRUE(pixelsMatch(grey, handEdges(false))) << "grey ramp after T, worked out by hand";
    EXPECT_TRUE(pixelsMatch(grey, rampEdges(false))) << "grey ramp after T";
    // Every pixel of the field is grey, not only the edges.
    EXPECT_TRUE(everyPixel(grey, [](unsigned x, unsigned y, sf::Color seen) {
        return underOverlay(x, y, 1) || (seen.r == seen.g && seen.g == seen.b);
    })) << "grey ramp after T";
    ASSERT_NO_FATAL_FAILURE(press("t"));
    EXPECT_TRUE(pixelsMatch(screenshot(openingWidth, openingHeight), rampEdges(true))) << "hue ramp after T, T";

    // Same grid size: no new size line.
    EXPECT_EQ(occurrences(output(), "(x, y): "), 1u) << output();
    ASSERT_NO_FATAL_FAILURE(quitCleanly());
}

TEST_F(ProgramWindow, HotBlockStaysAtTheUpperBoundWhileItsSurroundingsAreFree)
{
    ASSERT_NO_FATAL_FAILURE(press("3"));

    // Columns 114..340 and rows 65..191 are fixed at 300; the ring of cells
    // around them is free and can never quite reach 300.
    constexpr unsigned left = 114, right = 340, top = 65, bottom = 191;
    const auto insideBlock = [](unsigned x, unsigned y) -> std::optional<sf::Color> {
        if (x >= left && x <= right && y >= top && y <= bottom) {
            return magenta;
        }
        return std::nullopt;
    };
    const auto ringAroundBlock = [](unsigned x, unsigned y) {
        const bool inOuterBox = x >= left - 1 && x <= right + 1 && y >= top - 1 && y <= bottom + 1;
        const bool inBlock = x >= left && x <= right && y >= top && y <= bottom;
        return inOuterBox && !inBlock;
    };

    for (int look = 0; look < 2; ++look) {
        const sf::Image image = screenshot(openingWidth, openingHeight);
        EXPECT_TRUE(pixelsMatch(image, insideBlock)) << "look " << look;
        unsigned magentaInRing = 0;
        for (unsigned y = top - 1; y <= bottom + 1; ++y) {
            for (unsigned x = left - 1; x <= right + 1; ++x) {
                if (ringAroundBlock(x, y) && image.getPixel(x, y) == magenta) {
                    ++magentaInRing;
                }
            }
        }
        EXPECT_EQ(magentaInRing, 0u) << "look " << look;
        // The border is still held at 200.
        EXPECT_EQ(image.getPixel(0, openingHeight / 2), red);
        EXPECT_EQ(image.getPixel(openingWidth / 2, openingHeight - 1), red);
        // Let the field around the block evolve between the looks.
        ASSERT_TRUE(program->waitFrames(30));
    }

    EXPECT_EQ(occurrences(output(), "(x, y): "), 1u) << output();
    ASSERT_NO_FATAL_FAILURE(quitCleanly());
}

struct BeyondCase {
    const char* name;
    unsigned width, height;
};

void PrintTo(const BeyondCase& c, std::ostream* out)
{
    *out << c.name;
}

class BeyondThePlate : public ProgramWindow, public ::testing::WithParamInterface<BeyondCase> {};

// A window resized past three pixels a cell, then 7: the view (a third of the
// window's pixels in units) reaches past the plate (455 x 256 cells, 1365 x
// 768 pixels) across, down or both, and what lies beyond it is the plain
// background, whatever the window held there before.
TEST_P(BeyondThePlate, AResetViewShowsAPlainBackground)
{
    const BeyondCase& c = GetParam();
    ASSERT_TRUE(program->resize(c.width, c.height));
    press("7");
    ASSERT_TRUE(program->waitFrames(3));
    const sf::Image image = screenshot(c.width, c.height);
    ASSERT_EQ(image.getSize(), sf::Vector2u(c.width, c.height));
    const sf::Color background(16, 20, 28);
    EXPECT_TRUE(pixelsMatch(image, [&](unsigned x, unsigned y) -> std::optional<sf::Color> {
        return x >= 1365 || y >= 768 ? std::optional<sf::Color>(background) : std::nullopt;
    })) << "beyond the plate";
    // The plate itself as before: its fixed border red up to its last cell.
    if (c.width > 1365) {
        EXPECT_EQ(image.getPixel(1364, 400 % c.height), red);
    }
    if (c.height > 768) {
        EXPECT_EQ(image.getPixel(200, 767), red);
    }
    quitCleanly();
}

INSTANTIATE_TEST_SUITE_P(Windows, BeyondThePlate,
                         ::testing::Values(BeyondCase{"both", 1500, 900}, BeyondCase{"taller only", 455, 900},
                                           BeyondCase{"wider only", 1500, 256}),
                         [](const ::testing::TestParamInfo<BeyondCase>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST_F(ProgramWindow, AfterResizeANumberKeyBuildsAThirdSizedGridDrawnThreeByThree)
{
    constexpr unsigned width = 1200, height = 600;
    constexpr unsigned columns = width / 3, rows = height / 3;
    ASSERT_TRUE(program->resize(width, height));
    // A resize alone builds nothing.
    EXPECT_EQ(occurrences(output(), "(x, y): "), 1u) << output();

    ASSERT_NO_FATAL_FAILURE(press("1"));
    ASSERT_TRUE((*program)->waitForOutput("(x, y): 400, 200\n", 10s)) << output();

    const sf::Image image = screenshot(width, height);
    ASSERT_EQ(image.getSize(), sf::Vector2u(width, height));

    // The fixed 200 border: a red band of exactly one cell, 3 pixels, at every
    // window edge, which also shows the last column and row fill the window.
    EXPECT_TRUE(pixelsMatch(image, [](unsigned x, unsigned y) -> std::optional<sf::Color> {
        const bool band = x < 3 || y < 3 || x >= width - 3 || y >= height - 3;
        return band ? std::optional<sf::Color>(red) : std::nullopt;
    }));

    // Every cell is a 3 x 3 block of one colour, aligned to the window's corner.
    EXPECT_TRUE(pixelsMatch(image, [&image](unsigned x, unsigned y) -> std::optional<sf::Color> {
        if (underOverlay(x, y, 3)) {
            return std::nullopt;
        }
        return image.getPixel(x - x % 3, y - y % 3);
    }));
    // ... while neighbouring cells do differ, so a flat picture cannot pass:
    // count colour changes between horizontally adjacent cells.
    unsigned changes = 0;
    for (unsigned j = 0; j < rows; ++j) {
        for (unsigned i = 0; i + 1 < columns; ++i) {
            if (!underOverlay(3 * i, 3 * j, 3) && !underOverlay(3 * i + 3, 3 * j, 3) &&
                image.getPixel(3 * i, 3 * j) != image.getPixel(3 * i + 3, 3 * j)) {
                ++changes;
            }
        }
    }
    EXPECT_GT(changes, columns * rows / 10) << "the field looks flat";

    ASSERT_NO_FATAL_FAILURE(quitCleanly());
    EXPECT_EQ(occurrences(output(), "(x, y): "), 2u) << output();
}

} // namespace
