#pragma once

#include <cstdlib>
#include <memory>

#include <SFML/Window/Context.hpp>
#include <gtest/gtest.h>

namespace pelmora::testing {

// An X connection (through a GL context) held for a whole test binary's run.
// Xvfb resets itself whenever its last client hangs up and drops a client that
// connects during the reset, so a program starting just as a window search
// disconnects could fail to open the display. The context also lets a test
// render reference pictures of its own. Register it once per test binary with
// ::testing::AddGlobalTestEnvironment.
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

} // namespace pelmora::testing
