// The input seam, driven by scripted frames of window events and real-time
// key states: what each frame asks for.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/FrameInput.h"
#include "render/OverlayLines.h"

namespace {

using Key = sf::Keyboard::Key;

const sf::Vector2u openingSize(455, 256);

// A FrameInput whose real-time key state is the script's.
class ScriptedInput {
public:
    explicit ScriptedInput(bool focusedAtOpening = true) : focusedAtOpening(focusedAtOpening) {}

    FrameRequest frame(const std::vector<Key>& keysDown, const std::vector<sf::Event>& events = {})
    {
        down = keysDown;
        input.readKeyboard();
        for (const sf::Event& event : events) {
            input.take(event, windowSize);
        }
        return input.read();
    }

    sf::Vector2u windowSize = openingSize;

private:
    bool focusedAtOpening;
    std::vector<Key> down;
    FrameInput input{openingSize, [this](Key key) { return std::find(down.begin(), down.end(), key) != down.end(); },
                     focusedAtOpening};
};

sf::Event keyPressed(Key code, bool shift = false)
{
    sf::Event event{};
    event.type = sf::Event::KeyPressed;
    event.key.code = code;
    event.key.shift = shift;
    return event;
}

sf::Event keyReleased(Key code)
{
    sf::Event event{};
    event.type = sf::Event::KeyReleased;
    event.key.code = code;
    return event;
}

// A press and its release, both between two frames.
std::vector<sf::Event> tap(Key code)
{
    return {keyPressed(code), keyReleased(code)};
}

std::vector<sf::Event> operator+(std::vector<sf::Event> first, const std::vector<sf::Event>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

sf::Event focusEvent(sf::Event::EventType type)
{
    sf::Event event{};
    event.type = type;
    return event;
}
const sf::Event lostFocus = focusEvent(sf::Event::LostFocus);
const sf::Event gainedFocus = focusEvent(sf::Event::GainedFocus);

sf::Event resized(unsigned width, unsigned height)
{
    sf::Event event{};
    event.type = sf::Event::Resized;
    event.size.width = width;
    event.size.height = height;
    return event;
}

sf::Event moved(int x, int y)
{
    sf::Event event{};
    event.type = sf::Event::MouseMoved;
    event.mouseMove.x = x;
    event.mouseMove.y = y;
    return event;
}

sf::Event button(sf::Event::EventType type, sf::Mouse::Button which, int x, int y)
{
    sf::Event event{};
    event.type = type;
    event.mouseButton.button = which;
    event.mouseButton.x = x;
    event.mouseButton.y = y;
    return event;
}

sf::Event pressed(sf::Mouse::Button which, int x, int y)
{
    return button(sf::Event::MouseButtonPressed, which, x, y);
}

sf::Event released(sf::Mouse::Button which, int x, int y)
{
    return button(sf::Event::MouseButtonReleased, which, x, y);
}

sf::Event left()
{
    sf::Event event{};
    event.type = sf::Event::MouseLeft;
    return event;
}

// ---------------------------------------------------------------------------
// The polled keys: Q, Up, Down, T and the number keys.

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
    std::vector<sf::Event> events = {};  // the window's, before the frame reads the keys
};

struct Script {
    const char* name;
    std::vector<Frame> frames;
    bool focusedAtOpening = true;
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
const float upUpDown = upUp * 0.1f;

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

    // Taps between two frames, seen only as events, each act once, in the
    // frame's fixed order: Up, Down, T, then the number keys.
    {"ATapBetweenFramesActsOnce",
     {{{}, "0.001", up, true, {}, false, false, tap(Key::Up)},
      {{}, "0.01", up, true, {}, false},
      {{}, "0.01", up, false, {2}, true, false, tap(Key::Num3) + tap(Key::T)}}},
    {"TwoTapsInOneFrameActTwiceOneMultiplicationAtATime",
     {{{}, "0.001", upUpDown, true, {2, 2}, true, false,
       tap(Key::Down) + tap(Key::Up) + tap(Key::Num3) + tap(Key::Up) + tap(Key::Num3) + tap(Key::T) + tap(Key::T)}}},
    {"APressHeldWithItsEventActsOnce",
     {{{Key::Up}, "0.001", up, true, {}, false, false, {keyPressed(Key::Up)}},
      {{Key::Up}, "0.01", up, true, {}, false},
      {{}, "0.01", up, true, {}, false, false, {keyReleased(Key::Up)}}}},
    // Pressed after the frame read the keys and before it took its events:
    // the state showed the key up, its press event came in the same frame,
    // and the next frame sees it held.
    {"APressComingAfterTheStateWasReadActsOnce",
     {{{}, "0.001", up, true, {}, false, false, {keyPressed(Key::Up)}},
      {{Key::Up}, "0.01", up, true, {}, false},
      {{}, "0.01", up, true, {}, false, false, {keyReleased(Key::Up)}}}},
    // Pressed after the frame took its events and before it read the keys:
    // the press event comes a frame after the state showed the key down.
    {"APressSeenDownBeforeItsEventActsOnce",
     {{{Key::Up}, "0.001", up, true, {}, false},
      {{Key::Up}, "0.01", up, true, {}, false, false, {keyPressed(Key::Up)}},
      {{}, "0.01", up, true, {}, false, false, {keyReleased(Key::Up)}},
      {{}, "0.01", upUp, true, {}, false, false, tap(Key::Up)}}},
    {"ATapSeenDownBeforeItsEventsActsOnce",
     {{{Key::T}, "0.001", start, false, {}, false},
      {{}, "0.001", start, false, {}, false, false, tap(Key::T)}}},
    {"QTappedBetweenFramesQuits", {{{}, "", start, true, {}, false, true, tap(Key::Q)}}},
    // Released after the frame read the keys and before it took its events:
    // the state still shows the keys down, but their press acted already.
    {"AReleaseComingAfterTheStateWasReadDoesNotActAgain",
     {{{Key::Up, Key::T}, "0.001", up, false, {}, false, false, {keyPressed(Key::Up), keyPressed(Key::T)}},
      {{Key::Up, Key::T}, "0.01", up, false, {}, false, false, {keyReleased(Key::Up), keyReleased(Key::T)}},
      {{}, "0.01", up, false, {}, false}}},
    // Pressed before the state was read and released after: one tap, one act.
    {"ATapAroundTheStateReadingActsOnce",
     {{{Key::Down, Key::T, Key::Num3}, "0.001", down, false, {2}, true, false,
       tap(Key::Down) + tap(Key::T) + tap(Key::Num3)},
      {{}, "0.0001", down, false, {}, false}}},

    // Without the focus the keyboard's state is another window's.
    {"WithoutTheFocusNoPolledKeyActs",
     {{{Key::Q, Key::Num3, Key::Up, Key::T}, "0.001", start, true, {}, false, false, {lostFocus}},
      {{Key::Q, Key::Num3, Key::Up, Key::T}, "0.001", start, true, {}, false},
      {{Key::Num3}, "0.001", start, true, {}, false},
      {{}, "0.001", start, true, {}, false},
      {{Key::Up}, "0.001", start, true, {}, false}}},
    // A key down as the focus comes back acts once released and pressed again.
    {"AfterTheFocusReturnsAKeyStillDownWaitsForItsNextPress",
     {{{Key::Up, Key::Q}, "0.001", start, true, {}, false, false, {lostFocus}},
      {{Key::Up, Key::Q}, "0.001", start, true, {}, false, false, {gainedFocus}},
      {{Key::Up, Key::Q}, "0.001", start, true, {}, false},
      {{}, "0.001", start, true, {}, false, false, {keyReleased(Key::Up), keyReleased(Key::Q)}},
      {{Key::Up}, "0.001", up, true, {}, false}}},
    // The same keys released just after a frame read them down: nothing acts.
    {"AfterTheFocusReturnsAKeyReleasedAfterTheStateWasReadDoesNotAct",
     {{{Key::Up, Key::Q}, "0.001", start, true, {}, false, false, {lostFocus}},
      {{Key::Up, Key::Q}, "0.001", start, true, {}, false, false, {gainedFocus}},
      {{Key::Up, Key::Q}, "0.001", start, true, {}, false, false, {keyReleased(Key::Up), keyReleased(Key::Q)}},
      {{}, "0.001", start, true, {}, false},
      {{Key::Up}, "0.001", up, true, {}, false}}},
    // Released while away and pressed again once the focus is back: acts on
    // its press event, even when the state showed it down a frame earlier
    // (it may have been down since before the focus came back).
    {"AfterTheFocusReturnsANewPressActsOnItsEvent",
     {{{Key::T}, "0.001", start, false, {}, false},
      {{Key::T}, "0.001", start, false, {}, false, false, {lostFocus}},
      {{Key::Up}, "0.001", up, true, {}, false, false,
       {gainedFocus, keyPressed(Key::Up), keyPressed(Key::T), keyReleased(Key::T)}},
      {{}, "0.01", up, true, {}, false, false, {lostFocus}},
      {{Key::Num3}, "0.01", up, true, {}, false, false, {gainedFocus}},
      {{Key::Num3}, "0.01", up, true, {2}, true, false, {keyPressed(Key::Num3)}}}},
    {"OpenedWithoutTheFocusNoKeyActsUntilItComes",
     {{{Key::Up}, "0.001", start, true, {}, false},
      {{}, "0.001", start, true, {}, false},
      {{Key::Up}, "0.001", start, true, {}, false},
      {{Key::Up}, "0.001", start, true, {}, false, false, {gainedFocus}},
      {{}, "0.001", start, true, {}, false},
      {{Key::Up}, "0.001", up, true, {}, false}},
     false},
};

class KeyScript : public ::testing::TestWithParam<Script> {};

// Applies each frame's request as the frame loop does: the overlay takes the
// time step the frame began with, then the keys change it.
TEST_P(KeyScript, ActsFrameByFrame)
{
    ScriptedInput input(GetParam().focusedAtOpening);
    float timeStep = start;
    bool hueMode = true;
    int frameNumber = 0;
    for (const Frame& frame : GetParam().frames) {
        SCOPED_TRACE("frame " + std::to_string(++frameNumber));
        const FrameRequest request = input.frame(frame.down, frame.events);
        EXPECT_EQ(request.quit, frame.quit);
        if (request.quit) {
            break;
        }
        EXPECT_EQ(timeStepText(timeStep, false), frame.timeStepText);

        timeStep = request.timeStepAfter(timeStep);
        hueMode = request.flipColourMode ? !hueMode : hueMode;
        std::vector<int> loads;
        for (int index = 0; index < initialConditionCount; ++index) {
            loads.insert(loads.end(), static_cast<std::size_t>(request.load[static_cast<std::size_t>(index)]), index);
        }
        EXPECT_EQ(timeStep, frame.timeStep);
        EXPECT_EQ(hueMode, frame.hueMode);
        EXPECT_EQ(loads, frame.loads);
        EXPECT_EQ(request.resetViewAndSolver, frame.reset);
    }
    EXPECT_EQ(frameNumber, static_cast<int>(GetParam().frames.size())) << "the script ended early";
}

INSTANTIATE_TEST_SUITE_P(Scripts, KeyScript, ::testing::ValuesIn(scripts),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The key-event keys: Space, P, L and H.

TEST(KeyEvents, EachPressActsInItsFrameOnly)
{
    ScriptedInput input;
    const FrameRequest first = input.frame({}, {keyPressed(Key::Space), keyPressed(Key::L)});
    EXPECT_TRUE(first.togglePause);
    EXPECT_TRUE(first.toggleLegend);
    EXPECT_FALSE(first.toggleHelp);
    EXPECT_FALSE(first.savePicture);

    // The next frame starts afresh, even with the keys still down.
    const FrameRequest second = input.frame({Key::Space, Key::L}, {keyPressed(Key::H), keyPressed(Key::P)});
    EXPECT_FALSE(second.togglePause);
    EXPECT_FALSE(second.toggleLegend);
    EXPECT_TRUE(second.toggleHelp);
    EXPECT_TRUE(second.savePicture);
}

TEST(KeyEvents, TwoTogglesInOneFrameCancelAndTwoSavesAreOne)
{
    ScriptedInput input;
    const FrameRequest request = input.frame(
        {}, {keyPressed(Key::Space), keyPressed(Key::Space), keyPressed(Key::P), keyPressed(Key::P),
             keyPressed(Key::H), keyPressed(Key::H), keyPressed(Key::H)});
    EXPECT_FALSE(request.togglePause);
    EXPECT_TRUE(request.savePicture);
    EXPECT_TRUE(request.toggleHelp);
}

// S saves once however often it is pressed in a frame; each O opens the
// next scene; held down, neither acts again.
TEST(KeyEvents, SSavesTheSceneOnceAndEachOOpensTheNext)
{
    ScriptedInput input;
    const FrameRequest request =
        input.frame({}, {keyPressed(Key::S), keyPressed(Key::O), keyPressed(Key::S), keyPressed(Key::O)});
    EXPECT_TRUE(request.saveScene);
    EXPECT_EQ(request.openNextScene, 2);
    EXPECT_FALSE(request.savePicture);
    const FrameRequest held = input.frame({Key::S, Key::O});
    EXPECT_FALSE(held.saveScene);
    EXPECT_EQ(held.openNextScene, 0);
}

TEST(KeyEvents, ActWithShiftHeldToo)
{
    ScriptedInput input;
    const FrameRequest request = input.frame({Key::LShift}, {keyPressed(Key::P, true), keyPressed(Key::L, true)});
    EXPECT_TRUE(request.savePicture);
    EXPECT_TRUE(request.toggleLegend);
}

// Shift decides what K does: one thermometer at the pointer, or all of them.
TEST(KeyEvents, KPinsAndShiftKRemovesAll)
{
    ScriptedInput input;
    const FrameRequest plain = input.frame({}, {keyPressed(Key::K), keyPressed(Key::G), keyPressed(Key::E)});
    EXPECT_TRUE(plain.toggleThermometer);
    EXPECT_FALSE(plain.removeThermometers);
    EXPECT_TRUE(plain.toggleGraph);
    EXPECT_TRUE(plain.exportThermometers);
    EXPECT_FALSE(plain.toggleHeatScale);

    const FrameRequest shifted = input.frame({Key::LShift}, {keyPressed(Key::K, true), keyPressed(Key::C)});
    EXPECT_FALSE(shifted.toggleThermometer);
    EXPECT_TRUE(shifted.removeThermometers);
    EXPECT_TRUE(shifted.toggleHeatScale);
}

// The held state of an event key does nothing: it acts on its press only.
TEST(KeyEvents, DoNotActFromTheHeldState)
{
    ScriptedInput input;
    const FrameRequest fromState = input.frame({Key::Space, Key::P, Key::L, Key::H});
    EXPECT_FALSE(fromState.togglePause);
    EXPECT_FALSE(fromState.savePicture);
    EXPECT_FALSE(fromState.toggleLegend);
    EXPECT_FALSE(fromState.toggleHelp);
}

// ---------------------------------------------------------------------------
// Resizes

TEST(WindowSize, OnlyARealChangeIsANewSize)
{
    ScriptedInput input;
    // X11 sends the opening size right after the window opens.
    EXPECT_FALSE(input.frame({}, {resized(455, 256)}).newWindowSize.has_value());

    const FrameRequest grown = input.frame({}, {resized(1200, 600)});
    ASSERT_TRUE(grown.newWindowSize.has_value());
    EXPECT_EQ(*grown.newWindowSize, sf::Vector2u(1200, 600));
    EXPECT_FALSE(input.frame({}).newWindowSize.has_value()) << "asked once";
    EXPECT_FALSE(input.frame({}, {resized(1200, 600)}).newWindowSize.has_value()) << "the size it already has";

    // Back to the opening size within one frame: the last size counts.
    const FrameRequest back = input.frame({}, {resized(800, 500), resized(455, 256)});
    ASSERT_TRUE(back.newWindowSize.has_value());
    EXPECT_EQ(*back.newWindowSize, sf::Vector2u(455, 256));
}

// ---------------------------------------------------------------------------
// Strokes and the pointer

struct MouseFrame {
    std::vector<sf::Event> events;
    bool shift;
    std::optional<StrokeRequest> stroke;  // what the frame paints
    std::vector<sf::Vector2i> through = {};  // the stroke's positions between its ends
};

struct MouseScript {
    const char* name;
    std::vector<MouseFrame> frames;
};

void PrintTo(const MouseScript& script, std::ostream* out) { *out << script.name; }

const auto Left = sf::Mouse::Left;
const auto Right = sf::Mouse::Right;
const auto Middle = sf::Mouse::Middle;
const PaintKind Hot = PaintKind::Hot;
const PaintKind Cold = PaintKind::Cold;
const PaintKind Free = PaintKind::Free;
const std::optional<StrokeRequest> none;

std::optional<StrokeRequest> paints(sf::Vector2i from, sf::Vector2i to, PaintKind kind)
{
    return StrokeRequest{from, to, kind};
}

const MouseScript mouseScripts[] = {
    {"ADragPaintsFromFrameToFrameUntilItsRelease",
     {{{pressed(Left, 10, 10), moved(20, 10)}, false, paints({10, 10}, {20, 10}, Hot)},
      {{}, false, paints({20, 10}, {20, 10}, Hot)},
      {{moved(30, 15)}, false, paints({20, 10}, {30, 15}, Hot)},
      {{moved(40, 15), released(Left, 40, 20)}, false, paints({30, 15}, {40, 20}, Hot), {{40, 15}}},
      {{moved(50, 20)}, false, none}}},
    {"AClickWithinOneFramePaintsOnce",
     {{{pressed(Left, 5, 6), released(Left, 5, 6)}, false, paints({5, 6}, {5, 6}, Hot)},
      {{}, false, none}}},
    {"RightFixesCold",
     {{{pressed(Right, 1, 2)}, false, paints({1, 2}, {1, 2}, Cold)},
      {{released(Right, 3, 4)}, false, paints({1, 2}, {3, 4}, Cold)}}},
    {"ShiftWithRightStillFixesCold", {{{pressed(Right, 1, 2)}, true, paints({1, 2}, {1, 2}, Cold)}}},
    // Shift is read in every frame of the drag.
    {"ShiftFreesAndCountsInEveryFrameOfTheDrag",
     {{{pressed(Left, 1, 1)}, true, paints({1, 1}, {1, 1}, Free)},
      {{moved(2, 1)}, false, paints({1, 1}, {2, 1}, Hot)},
      {{moved(3, 1)}, true, paints({2, 1}, {3, 1}, Free)}}},
    {"TheMiddleButtonDoesNotPaint", {{{pressed(Middle, 1, 1), moved(9, 9)}, false, none}}},
    // The button pressed first decides until it is released.
    {"ASecondButtonNeitherTakesOverNorEndsTheDrag",
     {{{pressed(Left, 1, 1), pressed(Right, 2, 2)}, false, paints({1, 1}, {2, 2}, Hot)},
      {{released(Right, 3, 3)}, false, paints({2, 2}, {3, 3}, Hot)},
      {{released(Left, 4, 4)}, false, paints({3, 3}, {4, 4}, Hot)},
      {{}, false, none}}},
    // Released and pressed again in one frame: the stroke goes on from where
    // it had got to, with the new button.
    {"ReleaseAndPressInOneFrameGoOnWithTheNewButton",
     {{{pressed(Left, 1, 1)}, false, paints({1, 1}, {1, 1}, Hot)},
      {{released(Left, 5, 5), pressed(Right, 6, 6), moved(7, 7)}, false, paints({1, 1}, {7, 7}, Cold), {{5, 5}, {6, 6}}},
      {{}, false, paints({7, 7}, {7, 7}, Cold)}}},
    // Every position reported within a frame, in order; the next frame starts
    // afresh from the last.
    {"AZigzagWithinOneFramePassesEveryPosition",
     {{{moved(2, 2), pressed(Left, 10, 10), moved(20, 30), moved(30, 10), moved(30, 10), moved(40, 30)},
       false,
       paints({10, 10}, {40, 30}, Hot),
       {{20, 30}, {30, 10}}},
      {{moved(50, 10)}, false, paints({40, 30}, {50, 10}, Hot)},
      {{moved(60, 30), moved(70, 10)}, false, paints({50, 10}, {70, 10}, Hot), {{60, 30}}}}},
    // The stroke ends where its button went up.
    {"PositionsAfterTheReleaseAreNotPainted",
     {{{pressed(Left, 1, 1), moved(5, 5), released(Left, 6, 6), moved(9, 9)}, false, paints({1, 1}, {6, 6}, Hot),
       {{5, 5}}},
      {{moved(12, 12)}, false, none}}},
    // Shift held in another window frees nothing.
    {"WithoutTheFocusShiftDoesNotFree",
     {{{lostFocus, pressed(Left, 1, 1)}, true, paints({1, 1}, {1, 1}, Hot)},
      {{gainedFocus, moved(2, 1)}, true, paints({1, 1}, {2, 1}, Free)}}},
    // Outside the window the drag follows the pointer; the grid clips it.
    {"ADragGoesOnOutsideTheWindow",
     {{{pressed(Left, 450, 10), moved(500, -20)}, false, paints({450, 10}, {500, -20}, Hot)},
      {{released(Left, 600, -30)}, false, paints({500, -20}, {600, -30}, Hot)}}},
};

class MouseInput : public ::testing::TestWithParam<MouseScript> {};

TEST_P(MouseInput, PaintsFrameByFrame)
{
    ScriptedInput input;
    int frameNumber = 0;
    for (const MouseFrame& frame : GetParam().frames) {
        SCOPED_TRACE("frame " + std::to_string(++frameNumber));
        const FrameRequest request =
            input.frame(frame.shift ? std::vector<Key>{Key::RShift} : std::vector<Key>{}, frame.events);
        ASSERT_EQ(request.stroke.has_value(), frame.stroke.has_value());
        if (request.stroke) {
            EXPECT_EQ(request.stroke->from, frame.stroke->from);
            EXPECT_EQ(request.stroke->to, frame.stroke->to);
            EXPECT_EQ(request.stroke->kind, frame.stroke->kind);
            const std::vector<sf::Vector2i> through(request.stroke->through,
                                                    request.stroke->through + request.stroke->throughCount);
            EXPECT_EQ(through, frame.through);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, MouseInput, ::testing::ValuesIn(mouseScripts),
                         [](const auto& info) { return std::string(info.param.name); });

// Ctrl with the left button paints the brush's material, read in every
// frame of the drag like Shift; with the right button it still fixes cold.
TEST(MaterialInput, CtrlLeftDragPaintsTheMaterialAndMAndBAreKeyEvents)
{
    ScriptedInput input;
    const FrameRequest first = input.frame({Key::LControl}, {pressed(Left, 4, 5)});
    ASSERT_TRUE(first.stroke.has_value());
    EXPECT_TRUE(first.stroke->material);
    const FrameRequest withoutCtrl = input.frame({}, {moved(6, 5)});
    ASSERT_TRUE(withoutCtrl.stroke.has_value());
    EXPECT_FALSE(withoutCtrl.stroke->material) << "Ctrl let go mid-drag";
    EXPECT_EQ(withoutCtrl.stroke->kind, Hot);
    input.frame({}, {released(Left, 6, 5)});

    const FrameRequest right = input.frame({Key::RControl}, {pressed(Right, 1, 1)});
    ASSERT_TRUE(right.stroke.has_value());
    EXPECT_FALSE(right.stroke->material);
    EXPECT_EQ(right.stroke->kind, Cold);
    input.frame({}, {released(Right, 1, 1)});

    const FrameRequest keys =
        input.frame({}, {keyPressed(Key::M), keyPressed(Key::B), keyPressed(Key::M), keyPressed(Key::B)});
    EXPECT_EQ(keys.nextMaterial, 2);
    EXPECT_FALSE(keys.toggleMaterialBoundaries) << "two presses cancel";
    EXPECT_EQ(input.frame({Key::M, Key::B}).nextMaterial, 0) << "held down, not pressed";
}

TEST(Pointer, IsReportedWhileInTheWindow)
{
    ScriptedInput input;
    EXPECT_FALSE(input.frame({}).pointer.has_value()) << "before the pointer has moved";

    const FrameRequest inside = input.frame({}, {moved(454, 255)});
    ASSERT_TRUE(inside.pointer.has_value());
    EXPECT_EQ(*inside.pointer, sf::Vector2i(454, 255));
    EXPECT_TRUE(input.frame({}).pointer.has_value()) << "stays without new events";

    EXPECT_FALSE(input.frame({}, {moved(455, 10)}).pointer.has_value()) << "right of the window";
    EXPECT_FALSE(input.frame({}, {moved(10, -1)}).pointer.has_value()) << "above the window";
    EXPECT_FALSE(input.frame({}, {moved(10, 10), left()}).pointer.has_value()) << "after leaving";

    // The window's size as the event arrives decides.
    input.windowSize = sf::Vector2u(1200, 600);
    const FrameRequest grown = input.frame({}, {moved(1000, 500)});
    ASSERT_TRUE(grown.pointer.has_value());
    EXPECT_EQ(*grown.pointer, sf::Vector2i(1000, 500));
}

} // namespace

namespace {

sf::Event wheelTurned(float delta, sf::Mouse::Wheel wheel = sf::Mouse::VerticalWheel)
{
    sf::Event event{};
    event.type = sf::Event::MouseWheelScrolled;
    event.mouseWheelScroll.wheel = wheel;
    event.mouseWheelScroll.delta = delta;
    event.mouseWheelScroll.x = 10;
    event.mouseWheelScroll.y = 10;
    return event;
}

} // namespace

// The wheel sets the brush's temperature, 5 K a notch, 1 K with Shift held
// at the notch; the horizontal wheel does nothing. [ and ] step the radius,
// I and Z are key events like M.
TEST(BrushAndClockInput, WheelNotchesAndKeysAddUpPerFrame)
{
    ScriptedInput input;
    const FrameRequest plain = input.frame({}, {wheelTurned(1.0f), wheelTurned(1.0f), wheelTurned(-1.0f)});
    EXPECT_EQ(plain.brushKelvins, 5.0f);
    EXPECT_EQ(input.frame({Key::LShift}, {wheelTurned(-1.0f), wheelTurned(-2.0f)}).brushKelvins, -3.0f);
    EXPECT_EQ(input.frame({Key::RShift}, {wheelTurned(0.9f)}).brushKelvins, 1.0f) << "a notch, not a fraction";
    EXPECT_EQ(input.frame({}, {wheelTurned(4.0f, sf::Mouse::HorizontalWheel)}).brushKelvins, 0.0f);
    EXPECT_EQ(input.frame({}).brushKelvins, 0.0f) << "each frame counts afresh";

    const FrameRequest keys = input.frame({}, tap(Key::RBracket) + tap(Key::RBracket) + tap(Key::LBracket) +
                                                  tap(Key::I) + tap(Key::Z) + tap(Key::Z));
    EXPECT_EQ(keys.brushRadiusSteps, 1);
    EXPECT_TRUE(keys.toggleClock);
    EXPECT_EQ(keys.nextCellSize, 2);
    const FrameRequest held = input.frame({Key::LBracket, Key::I, Key::Z});
    EXPECT_EQ(held.brushRadiusSteps, 0) << "held down, not pressed";
    EXPECT_FALSE(held.toggleClock);
    EXPECT_EQ(held.nextCellSize, 0);
}
