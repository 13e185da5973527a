// What a person sees and reads: the real binary in Xvfb, driven with keys and
// a window resize, checked from screenshots and standard output.
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <SFML/Window/Context.hpp>
#include <gtest/gtest.h>

#include "CountedProgram.h"
#include "ImageChecks.h"
#include "render/ColourMap.h"

namespace {

using namespace pelmora::testing;

// Xvfb resets itself whenever its last client hangs up, and drops a client
// that connects during the reset: the program, starting just as a window
// search disconnects, would fail to open the display. A connection held for
// the whole run (SFML keeps one per GL context) stops those resets.
class HeldDisplayConnection : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") != nullptr) {
            context = std::make_unique<sf::Context>();
        }
    }
    void TearDown() override { context.reset(); }

private:
    std::unique_ptr<sf::Context> context;
};

[[maybe_unused]] const auto* const heldDisplayConnection =
    ::testing::AddGlobalTestEnvironment(new HeldDisplayConnection);

// The window opens at a third of the nominal 1366 x 768.
constexpr unsigned openingWidth = 455;
constexpr unsigned openingHeight = 256;

const sf::Color red(255, 0, 0);      // 200, the scale's lower bound, in the hue ramp
const sf::Color magenta(255, 0, 255); // 300, the scale's upper bound, in the hue ramp

// The colour of temperature T on the fixed 200..300 scale, computed as the
// renderer does: in single precision.
sf::Color colourOf(float temperature, bool hueMode)
{
    return temperatureColour((temperature - 200.0f) / 100.0f, hueMode);
}

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// One run of the program with the real assets, its window found and its
// first frames drawn.
class ProgramWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "no X display: run under xvfb-run";
        directory.copyAssets();
        program.emplace(directory);
        windowId = (*program)->findWindow(30s);
        ASSERT_FALSE(windowId.empty()) << "no window titled Pelmora; stderr:\n" << (*program)->standardError();
        ASSERT_TRUE((*program)->waitForOutput("(x, y): 455, 256\n", 20s)) << (*program)->standardOutput();
        ASSERT_TRUE(program->waitFrames(3)) << "no frames after the first";
    }

    // Presses a key; the test cannot go on if the program stopped taking keys.
    void press(const std::string& key) { ASSERT_TRUE(program->press(key).has_value()) << "no frames after " << key; }

    sf::Image screenshot(unsigned width, unsigned height)
    {
        sf::Image image = (*program)->screenshot();
        EXPECT_EQ(image.getSize(), sf::Vector2u(width, height)) << "screenshot of the wrong size";
        return image;
    }

    std::string output() { return (*program)->standardOutput(); }

    // Q closes the window at once; the program then says goodbye, pauses and
    // exits with 0. Q stays down until the exit, as CountedProgram::quit
    // holds it, so that the window can be looked for in the pause.
    void quitAndExpectCleanExit()
    {
        ASSERT_TRUE((*program)->running()) << "the program ended before Q; stderr:\n" << (*program)->standardError();
        std::system("xdotool keydown q");
        const bool terminated = (*program)->waitForOutput("Simulation console terminating.\n", 60s);
        const bool windowGone = (*program)->findWindow(0ms).empty();
        const auto status = (*program)->waitForExit(10s);
        std::system("xdotool keyup q");
        ASSERT_TRUE(terminated) << output();
        EXPECT_TRUE(windowGone) << "the window is still open after the terminating line";
        ASSERT_TRUE(status.has_value()) << "the program did not exit after Q";
        EXPECT_FALSE(status->signalled);
        EXPECT_EQ(status->code, 0) << "stderr:\n" << (*program)->standardError();
    }

    ScratchDirectory directory;
    std::optional<CountedProgram> program;
    std::string windowId;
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
    // colour, and the image covers the whole window: the hue ramp has no black,
    // which is only in the overlay text.
    EXPECT_NE(image.getPixel(openingWidth / 2, openingHeight / 2), red);
    unsigned blackOutsideText = 0;
    for (unsigned y = 0; y < openingHeight; ++y) {
        for (unsigned x = 0; x < openingWidth; ++x) {
            if (!underOverlay(x, y, 1) && image.getPixel(x, y) == sf::Color::Black) {
                ++blackOutsideText;
            }
        }
    }
    EXPECT_EQ(blackOutsideText, 0u);

    quitAndExpectCleanExit();
    EXPECT_EQ(output(),
              "Simulation console starting up.\n"
              "(x, y): 455, 256\n"
              "Simulation console terminating.\n");
}

TEST_F(ProgramWindow, BorderRampEdgesShowTheRampInHueAndGreyAndTogglesBack)
{
    press("6");

    // Edge cell (i, j) is fixed at 200 + 100 i / C for the grid's C columns.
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

    EXPECT_TRUE(pixelsMatch(screenshot(openingWidth, openingHeight), rampEdges(true))) << "hue ramp";
    press("t");
    const sf::Image grey = screenshot(openingWidth, openingHeight);
    EXPECT_TRUE(pixelsMatch(grey, rampEdges(false))) << "grey ramp after T";
    // Every pixel of the field is grey, not only the edges.
    EXPECT_TRUE(pixelsMatch(grey, [&grey](unsigned x, unsigned y) -> std::optional<sf::Color> {
        if (underOverlay(x, y, 1)) {
            return std::nullopt;
        }
        const sf::Color seen = grey.getPixel(x, y);
        return sf::Color(seen.r, seen.r, seen.r);
    })) << "grey ramp after T";
    press("t");
    EXPECT_TRUE(pixelsMatch(screenshot(openingWidth, openingHeight), rampEdges(true))) << "hue ramp after T, T";

    // Same grid size: no new size line.
    EXPECT_EQ(occurrences(output(), "(x, y): "), 1u) << output();
    quitAndExpectCleanExit();
}

TEST_F(ProgramWindow, HotBlockStaysAtTheUpperBoundWhileItsSurroundingsAreFree)
{
    press("3");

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
    quitAndExpectCleanExit();
}

TEST_F(ProgramWindow, AfterResizeANumberKeyBuildsAThirdSizedGridDrawnThreeByThree)
{
    constexpr unsigned width = 1200, height = 600;
    constexpr unsigned columns = width / 3, rows = height / 3;
    ASSERT_TRUE(program->resize(width, height));
    // A resize alone builds nothing.
    EXPECT_EQ(occurrences(output(), "(x, y): "), 1u) << output();

    press("1");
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

    quitAndExpectCleanExit();
    EXPECT_EQ(occurrences(output(), "(x, y): "), 2u) << output();
}

} // namespace
