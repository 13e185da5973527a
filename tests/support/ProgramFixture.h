#pragma once

// The fixture of every test that drives the real program with the real
// assets: SetUp starts it in a scratch directory and waits until its window is
// there and it has presented its first frames; quitCleanly ends it with Q and
// checks how it ended.
#include <chrono>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "CountedProgram.h"
#include "ScratchDirectory.h"

namespace pelmora::testing {

// The window opens at a third of the nominal 1366 x 768.
inline constexpr unsigned openingWidth = 455;
inline constexpr unsigned openingHeight = 256;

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
    void quitCleanly();

    std::string output() { return (*program)->standardOutput(); }

    ScratchDirectory directory;
    std::optional<CountedProgram> program;
    std::string windowId;
};

} // namespace pelmora::testing
