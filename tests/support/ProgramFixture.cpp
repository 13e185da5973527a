#include "ProgramFixture.h"

#include <cstdlib>

namespace pelmora::testing {

void ProgramFixture::SetUp()
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "no X display: run under xvfb-run";
    directory.copyAssets();
    program.emplace(directory);
    windowId = (*program)->findWindow(windowLimit);
    ASSERT_FALSE(windowId.empty()) << "no window titled Pelmora; stderr:\n" << (*program)->standardError();
    // The first frame's grid line comes after its step.
    ASSERT_TRUE((*program)->waitForOutput("(x, y): 455, 256\n", startupLimit)) << output();
    ASSERT_TRUE(program->waitFrames(3)) << "no frames after the first";
}

void ProgramFixture::quitCleanly()
{
    ASSERT_TRUE((*program)->running()) << "the program ended before Q; stderr:\n" << (*program)->standardError();
    std::system("xdotool keydown q");
    const bool terminated = (*program)->waitForOutput("Simulation console terminating.\n", CountedProgram::frameLimit);
    const bool windowGone = (*program)->findWindow(std::chrono::milliseconds(0)).empty();
    const auto status = (*program)->waitForExit(std::chrono::seconds(10));
    std::system("xdotool keyup q");
    ASSERT_TRUE(terminated) << output();
    EXPECT_TRUE(windowGone) << "the window is still open after the terminating line";
    ASSERT_TRUE(status.has_value()) << "the program did not exit after Q";
    EXPECT_FALSE(status->signalled) << "ended by signal " << status->code - 128;
    EXPECT_EQ(status->code, 0) << "stderr:\n" << (*program)->standardError().substr(0, 4000);
}

} // namespace pelmora::testing
