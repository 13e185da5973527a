#pragma once

// The fixture of every test that drives the real program with the real
// assets: SetUp starts it in a scratch directory and waits until its window is
// there and it has presented its first frames; quitCleanly ends it with Q and
// checks how it ended.
#include <chrono>
#include <optional>
#include <string>

#include <SFML/System/Vector2.hpp>
#include <gtest/gtest.h>

#include "CountedProgram.h"
#include "ScratchDirectory.h"

namespace pelmora::testing {

// The window opens at a third of the nominal 1366 x 768.
inline constexpr unsigned openingWidth = 455;
inline constexpr unsigned openingHeight = 256;

// The program driven from outside, each step failing the test (fatally, for
// ASSERT_NO_FATAL_FAILURE) when the program stops presenting frames: the
// fixtures that run the real program, this one and those that start it
// themselves, share these.
//
// `key` pressed `times` times, each taken once (CountedProgram::press).
void pressKey(CountedProgram& program, const std::string& key, int times = 1);
// The pointer to (x, y) of the window.
void movePointerTo(CountedProgram& program, int x, int y);
// `button` down at `from`, one jump to `to` (between two frames: a fast
// stroke), button up; with `heldKey` (a modifier, say) down throughout unless
// it is empty.
void dragPointer(CountedProgram& program, int button, sf::Vector2i from, sf::Vector2i to,
                 const std::string& heldKey = "");
// Q held until the program exits: its terminating line, its window gone, and
// an exit status of 0 without a signal.
void quitAndCheckExit(CountedProgram& program);

class ProgramFixture : public ::testing::Test {
public:
    // Bounds on a hang, not speeds: a sanitizer build with a software
    // renderer starts many times slower than a release build.
    static constexpr std::chrono::seconds windowLimit{30};
    static constexpr std::chrono::seconds startupLimit{120};

protected:
    void SetUp() override;

    // Q closes the window at once; the program then says goodbye, pauses and
    // exits with 0. Q stays down until the exit, as CountedProgram::quit
    // holds it, so that the window can be looked for in the pause.
    void quitCleanly() { quitAndCheckExit(*program); }

    void press(const std::string& key, int times = 1) { pressKey(*program, key, times); }
    void movePointer(int x, int y) { movePointerTo(*program, x, y); }

    std::string output() { return (*program)->standardOutput(); }

    ScratchDirectory directory;
    std::optional<CountedProgram> program;
    std::string windowId;
};

} // namespace pelmora::testing
