// The keyboard and the pointer as the window gets them, in the real program
// under Xvfb: keys typed into another window, taps shorter than a frame, and
// a stroke's every position within one frame.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <SFML/Window/VideoMode.hpp>
#include <SFML/Window/Window.hpp>
#include <gtest/gtest.h>

#include "FieldColours.h"
#include "HeldDisplayConnection.h"
#include "ImageChecks.h"
#include "OverlayChecks.h"
#include "ProgramFixture.h"
#include "render/OverlayLines.h"

namespace {

using namespace pelmora::testing;

[[maybe_unused]] const auto* const heldDisplayConnection =
    ::testing::AddGlobalTestEnvironment(new HeldDisplayConnection);

// Inside HotBlock's block, which only key 3 fixes at 300.
const sf::Vector2u blockCentre(227, 128);
// A field pixel clear of the overlay lines, for the colour scale.
const sf::Vector2u fieldPixel(300, 200);

bool isGrey(sf::Color c)
{
    return c.r == c.g && c.g == c.b;
}

class KeyboardAndPointer : public ProgramFixture {
protected:
    void TearDown() override { std::system("xdotool keyup Up mouseup 1 2>/dev/null"); }

    // One xdotool command: each key is down for well under a millisecond,
    // almost always between two frames' readings of the keyboard, and up for
    // 5 ms before the next (SFML takes a release and a press of the same key
    // less than 2 ms apart for a key repeat, which the program turns off).
    void tap(const std::string& keys)
    {
        std::string command = "xdotool";
        for (std::size_t start = 0; start < keys.size();) {
            const std::size_t end = std::min(keys.find(' ', start), keys.size());
            const std::string key = keys.substr(start, end - start);
            command += " keydown --delay 0 " + key + " keyup --delay 5 " + key;
            start = end + 1;
        }
        ASSERT_EQ(std::system(command.c_str()), 0);
        // The taps may fall into two frames, and the time-step line shows
        // the frame's starting value: a third frame shows them all.
        ASSERT_TRUE(program->waitFrames(3));
    }

    void focusOn(const std::string& window)
    {
        ASSERT_EQ(std::system(("xdotool windowfocus --sync " + window).c_str()), 0);
        // The program takes the focus event in its next frame.
        ASSERT_TRUE(program->waitFrames(2));
    }

    ::testing::AssertionResult showsTimeStep(float timeStep)
    {
        return showsLine((*program)->screenshot(), numberKeyView, timeStepText(timeStep, false), 20.0f, 60);
    }
};

// Another client's window, away from the program's, takes the focus: q, 3, Up
// and T typed there do nothing, nor does Up held while the focus comes back;
// then they act.
TEST_F(KeyboardAndPointer, KeysTypedIntoAnotherWindowDoNothingUntilTheFocusReturns)
{
    press("1");  // the number-key view, which the time-step line is read in
    ASSERT_TRUE(program->waitFrames(10));  // the random interior smooths out below 300
    sf::Window other(sf::VideoMode(200, 100), "Another window");
    other.setPosition(sf::Vector2i(1500, 900));
    const std::string otherId = commandOutput("xdotool search --sync --name '^Another window$' | head -n 1");
    ASSERT_FALSE(otherId.empty());
    focusOn(otherId);

    for (const char* key : {"q", "3", "Up", "t"}) {
        ASSERT_NO_FATAL_FAILURE(press(key));
    }
    ASSERT_TRUE(program->keyDown("Up"));
    focusOn((*program)->window());
    ASSERT_TRUE(program->keyUp("Up"));
    const sf::Image away = (*program)->screenshot();
    EXPECT_NE(away.getPixel(blockCentre.x, blockCentre.y), magenta) << "3 loaded HotBlock";
    EXPECT_TRUE(isHueColour(away.getPixel(fieldPixel.x, fieldPixel.y))) << "T chose the grey ramp";
    EXPECT_TRUE(showsTimeStep(0.001f)) << "Up changed the time step";

    press("3");
    press("Up");
    EXPECT_EQ(describe((*program)->screenshot().getPixel(blockCentre.x, blockCentre.y)), describe(magenta))
        << "3 with the focus back";
    EXPECT_TRUE(showsTimeStep(0.001f * 10.0f)) << "Up with the focus back";
    press("t");
    EXPECT_TRUE(isGrey((*program)->screenshot().getPixel(fieldPixel.x, fieldPixel.y))) << "T with the focus back";
    quitCleanly();
}

// Each tap acts once; two taps of a key within one command act twice, one
// multiplication at a time; a tap of Q quits.
TEST_F(KeyboardAndPointer, TapsBetweenFramesEachActOnce)
{
    press("1");
    ASSERT_TRUE(program->waitFrames(10));
    tap("Up");
    EXPECT_TRUE(showsTimeStep(0.001f * 10.0f)) << "one tap of Up";
    tap("Down Down");
    EXPECT_TRUE(showsTimeStep(0.001f * 10.0f * 0.1f * 0.1f)) << "two taps of Down";
    tap("3 t");
    const sf::Image image = (*program)->screenshot();
    EXPECT_EQ(describe(image.getPixel(blockCentre.x, blockCentre.y)), describe(white)) << "3 and T: HotBlock in grey";

    ASSERT_EQ(std::system("xdotool keydown --delay 0 q keyup --delay 0 q"), 0);
    ASSERT_TRUE((*program)->waitForOutput("Simulation console terminating.\n", CountedProgram::frameLimit))
        << output();
    const auto status = (*program)->waitForExit(std::chrono::seconds(10));
    ASSERT_TRUE(status.has_value()) << "the program did not exit after a tap of Q";
    EXPECT_EQ(status->code, 0);
}

// A zigzag drawn within one frame paints every corner, not a straight line
// from its start to its end. A plate of 633 x 383 cells makes the frames slow
// enough for one xdotool command to fall between two of them.
TEST_F(KeyboardAndPointer, AZigzagWithinOneFramePaintsEveryCorner)
{
    ASSERT_TRUE(program->resize(1900, 1150));
    press("3");  // HotBlock: nothing at 300 below its block
    ASSERT_TRUE((*program)->waitForOutput("(x, y): 633, 383\n", std::chrono::seconds(10))) << output();
    const std::string window = (*program)->window();
    const auto moveTo = [&window](sf::Vector2i p) {
        return " mousemove --window " + window + " " + std::to_string(p.x) + " " + std::to_string(p.y);
    };
    // Tried on other rows until one zigzag falls within one frame.
    bool withinOneFrame = false;
    for (int attempt = 0; attempt < 5 && !withinOneFrame; ++attempt) {
        // Three pixels per cell, below the block.
        const std::vector<sf::Vector2i> corners = {{60, 900}, {180, 1020}, {420, 915}, {600, 1035}};
        std::vector<sf::Vector2i> zigzag;
        for (const sf::Vector2i& corner : corners) {
            zigzag.push_back(corner + sf::Vector2i(attempt * 250, 0));
        }
        ASSERT_NO_FATAL_FAILURE(movePointer(zigzag[0].x, zigzag[0].y));
        ASSERT_TRUE(program->buttonDown(1));
        const std::uint64_t before = program->frames();
        ASSERT_EQ(std::system(("xdotool" + moveTo(zigzag[1]) + moveTo(zigzag[2]) + moveTo(zigzag[3])).c_str()), 0);
        withinOneFrame = program->frames() == before;
        ASSERT_TRUE(program->buttonUp(1));
        if (!withinOneFrame) {
            continue;
        }
        ASSERT_NO_FATAL_FAILURE(movePointer(5000, 5000));
        const sf::Image image = (*program)->screenshot();
        for (std::size_t corner = 0; corner < zigzag.size(); ++corner) {
            const sf::Vector2i at = zigzag[corner];
            EXPECT_EQ(describe(image.getPixel(at.x, at.y)), describe(magenta)) << "corner " << corner;
            if (corner > 0) {
                const sf::Vector2i middle = (zigzag[corner - 1] + at) / 2;
                EXPECT_EQ(describe(image.getPixel(middle.x, middle.y)), describe(magenta))
                    << "the middle of segment " << corner;
            }
        }
    }
    EXPECT_TRUE(withinOneFrame) << "every zigzag took more than one frame";
    quitCleanly();
}

} // namespace
