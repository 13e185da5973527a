/*
 * Starts the program for a test, drives it with keys and pointer, and checks how it ends. SetUp
 * goes from assets to process, window, first output and frames, each stage relying on the one
 * before. The free functions report through fatal assertions, which return only from the function
 * they stand in, so callers wrap them in ASSERT_NO_FATAL_FAILURE to stop as well.
 */
#include "ProgramFixture.h"

#include <cstdlib>

namespace pelmora::testing {

void ProgramFixture::SetUp()
{
    // Checked first, because without a display the window search would use up its whole limit
    // before failing.
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "no X display: run under xvfb-run";
    // The assets have to be in place before emplace starts the program in that directory.
    directory.copyAssets();
    program.emplace(directory);
    windowId = (*program)->findWindow(windowLimit);
    ASSERT_FALSE(windowId.empty()) << "no window titled Pelmora; stderr:\n" << (*program)->standardError();
    // The first frame's grid line comes after its step.
    ASSERT_TRUE((*program)->waitForOutput("(x, y): 455, 256\n", startupLimit)) << output();
    ASSERT_TRUE(program->waitFrames(3)) << "no frames after the first";
}

void pressKey(CountedProgram& program, const std::string& key, int times)
{
    for (int i = 0; i < times; ++i) {
        ASSERT_TRUE(program.press(key).has_value())
            << "no frames after pressing " << key << (program->running() ? "" : "; the program has ended");
    }
}

void movePointerTo(CountedProgram& program, int x, int y)
{
    ASSERT_TRUE(program.movePointer(x, y)) << "no frames after moving the pointer to (" << x << ", " << y << ")";
}

void dragPointer(CountedProgram& program, int button, sf::Vector2i from, sf::Vector2i to, const std::string& heldKey)
{
    if (!heldKey.empty()) {
        ASSERT_TRUE(program.keyDown(heldKey)) << "no frames after " << heldKey << " went down";
    }
    // The pointer reaches the start before the button goes down, and a held key is already down by
    // then, so the press itself happens at the right spot with the modifier active.
    ASSERT_NO_FATAL_FAILURE(movePointerTo(program, from.x, from.y));
    ASSERT_TRUE(program.buttonDown(button)) << "no frames after button " << button << " went down";
    ASSERT_NO_FATAL_FAILURE(movePointerTo(program, to.x, to.y));
    ASSERT_TRUE(program.buttonUp(button)) << "no frames after button " << button << " went up";
    if (!heldKey.empty()) {
        ASSERT_TRUE(program.keyUp(heldKey)) << "no frames after " << heldKey << " went up";
    }
}

void quitAndCheckExit(CountedProgram& program)
{
    ASSERT_TRUE(program->running()) << "the program ended before Q; stderr:\n" << program->standardError();
    std::system("xdotool keydown q");
    const bool terminated = program->waitForOutput("Simulation console terminating.\n", CountedProgram::frameLimit);
    // A timeout of zero still looks once, without waiting for the window to go.
    const bool windowGone = program->findWindow(std::chrono::milliseconds(0)).empty();
    const auto status = program->waitForExit(std::chrono::seconds(10));
    // Q is released before the results are asserted, so a failed assertion cannot leave the key
    // held down on the X server.
    std::system("xdotool keyup q");
    ASSERT_TRUE(terminated) << program->standardOutput();
    EXPECT_TRUE(windowGone) << "the window is still open after the terminating line";
    ASSERT_TRUE(status.has_value()) << "the program did not exit after Q";
    // Subtracting 128 gives back the signal number: 139 means signal 11.
    EXPECT_FALSE(status->signalled) << "ended by signal " << status->code - 128;
    EXPECT_EQ(status->code, 0) << "stderr:\n" << program->standardError().substr(0, 4000);
}

} // namespace pelmora::testing
