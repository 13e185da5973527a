// The frame's key handling, driven by scripted key states frame by frame: what
// each frame does to the time step and its text, the colour mode, the grid
// and the view, and when the program quits.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/KeyControls.h"

namespace {

using Key = sf::Keyboard::Key;

// One frame of a script: the keys down while it reads them, and what it must
// then do. The time step starts at 0.001 and the hue ramp is on.
struct Frame {
    std::vector<Key> down;
    const char* timeStepText;  // what the overlay shows in this frame
    float timeStep;            // after this frame's keys
    bool hueMode;              // after this frame's keys
    std::vector<int> loads;    // initial conditions loaded, in order
    bool reset;                // view and solver reset
    bool quit = false;
};

struct Script {
    const char* name;
    std::vector<Frame> frames;
};

void PrintTo(const Script& script, std::ostream* out) { *out << script.name; }

// The arithmetic of the keys, in single precision as the program does it:
// Up multiplies by 10, Down by the float 0.1 (not a division by 10).
const float start = 0.001f;
const float up = start * 10.0f;
const float upUp = up * 10.0f;
const float upDown = up * 0.1f;
const float down = start * 0.1f;
const float downDown = down * 0.1f;
// Four Downs: here a division by 10 would round differently.
const float fourDowns = downDown * 0.1f * 0.1f;

const Script scripts[] = {
    {"NoKeyDoesNothing", {{{}, "0.001", start, true, {}, false}}},
    // Held for three frames, Up acts once; the text shows the old value in
    // the frame in which it acts and the new one from the next frame on.
    {"UpActsOncePerPressAndItsTextLagsOneFrame",
     {{{Key::Up}, "0.001", up, true, {}, false},
      {{Key::Up}, "0.01", up, true, {}, false},
      {{Key::Up}, "0.01", up, true, {}, false},
      {{}, "0.01", up, true, {}, false},
      {{Key::Up}, "0.01", upUp, true, {}, false},
      {{}, "0.1", upUp, true, {}, false}}},
    {"DownActsOncePerPressAndItsTextLagsOneFrame",
     {{{Key::Down}, "0.001", down, true, {}, false},
      {{Key::Down}, "0.0001", down, true, {}, false},
      {{}, "0.0001", down, true, {}, false},
      {{Key::Down}, "0.0001", downDown, true, {}, false},
      {{}, "1e-05", downDown, true, {}, false}}},
    {"FourDownsMultiplyByTheFloatOneTenth",
     {{{Key::Down}, "0.001", down, true, {}, false},
      {{}, "0.0001", down, true, {}, false},
      {{Key::Down}, "0.0001", downDown, true, {}, false},
      {{}, "1e-05", downDown, true, {}, false},
      {{Key::Down}, "1e-05", downDown * 0.1f, true, {}, false},
      {{}, "1e-06", downDown * 0.1f, true, {}, false},
      {{Key::Down}, "1e-06", fourDowns, true, {}, false},
      {{}, "1e-07", fourDowns, true, {}, false}}},
    {"UpThenDownReturnTo0001",
     {{{Key::Up}, "0.001", up, true, {}, false},
      {{Key::Down}, "0.01", upDown, true, {}, false},
      {{}, "0.001", upDown, true, {}, false}}},
    // Both in one frame: Up first, then Down.
    {"UpAndDownInOneFrame", {{{Key::Down, Key::Up}, "0.001", upDown, true, {}, false}}},
    {"TFlipsTheColourModeOncePerPress",
     {{{Key::T}, "0.001", start, false, {}, false},
      {{Key::T}, "0.001", start, false, {}, false},
      {{}, "0.001", start, false, {}, false},
      {{Key::T}, "0.001", start, true, {}, false},
      {{}, "0.001", start, true, {}, false},
      {{Key::T}, "0.001", start, false, {}, false}}},
    {"NumberKeyLoadsOncePerPress",
     {{{Key::Num3}, "0.001", start, true, {2}, true},
      {{Key::Num3}, "0.001", start, true, {}, false},
      {{}, "0.001", start, true, {}, false},
      {{Key::Num3}, "0.001", start, true, {2}, true}}},
    {"EachOfKeys1To6LoadsItsInitialCondition",
     {{{Key::Num1}, "0.001", start, true, {0}, true},
      {{Key::Num2}, "0.001", start, true, {1}, true},
      {{Key::Num3}, "0.001", start, true, {2}, true},
      {{Key::Num4}, "0.001", start, true, {3}, true},
      {{Key::Num5}, "0.001", start, true, {4}, true},
      {{Key::Num6}, "0.001", start, true, {5}, true}}},
    // Each key's latch is its own: keys 7, 8, 9 and 0 in a row each reset.
    {"Keys7To0ResetTheViewAndSolverWithoutLoading",
     {{{Key::Num7}, "0.001", start, true, {}, true},
      {{Key::Num7, Key::Num8}, "0.001", start, true, {}, true},
      {{Key::Num8, Key::Num9}, "0.001", start, true, {}, true},
      {{Key::Num0}, "0.001", start, true, {}, true},
      {{Key::Num0}, "0.001", start, true, {}, false}}},
    // Keys newly down together all act, the number keys in table order.
    {"SeveralKeysInOneFrameAllAct",
     {{{Key::Num0, Key::Num6, Key::Num3, Key::Num1, Key::T, Key::Up}, "0.001", up, false, {0, 2, 5}, true},
      {{Key::Num0, Key::Num6, Key::Num3, Key::Num1, Key::T, Key::Up, Key::Num2}, "0.01", up, false, {1}, true}}},
    // Q wins over every other key of its frame.
    {"QQuitsBeforeAnyOtherKeyActs",
     {{{Key::Up}, "0.001", up, true, {}, false},
      {{}, "0.01", up, true, {}, false},
      {{Key::Q, Key::Up, Key::T, Key::Num1}, "", up, true, {}, false, true}}},
};

class KeyScript : public ::testing::TestWithParam<Script> {};

TEST_P(KeyScript, ActsFrameByFrame)
{
    KeyControls controls;
    float timeStep = start;
    bool hueMode = true;
    int frameNumber = 0;
    for (const Frame& frame : GetParam().frames) {
        SCOPED_TRACE("frame " + std::to_string(++frameNumber));
        const auto isKeyDown = [&frame](Key key) {
            return std::find(frame.down.begin(), frame.down.end(), key) != frame.down.end();
        };
        const KeyActions actions = controls.read(isKeyDown, timeStep);
        EXPECT_EQ(actions.quit, frame.quit);
        if (actions.quit) {
            break;
        }
        std::ostringstream text;
        text << actions.timeStepAtFrameStart;
        EXPECT_EQ(text.str(), frame.timeStepText);

        timeStep = actions.timeStep;
        hueMode = actions.flipColourMode ? !hueMode : hueMode;
        std::vector<int> loads;
        for (int index = 0; index < initialConditionCount; ++index) {
            if (actions.load[static_cast<std::size_t>(index)]) {
                loads.push_back(index);
            }
        }
        EXPECT_EQ(timeStep, frame.timeStep);
        EXPECT_EQ(hueMode, frame.hueMode);
        EXPECT_EQ(loads, frame.loads);
        EXPECT_EQ(actions.resetViewAndSolver, frame.reset);
    }
    EXPECT_EQ(frameNumber, static_cast<int>(GetParam().frames.size())) << "the script ended early";
}

INSTANTIATE_TEST_SUITE_P(Scripts, KeyScript, ::testing::ValuesIn(scripts),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
