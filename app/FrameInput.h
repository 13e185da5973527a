#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include <SFML/System/Vector2.hpp>
#include <SFML/Window/Event.hpp>
#include <SFML/Window/Keyboard.hpp>
#include <SFML/Window/Mouse.hpp>

#include "KeyTable.h"
#include "sim/InitialConditions.h"
#include "sim/PlateEditing.h"

// What one frame paints: from where the last frame's painting ended (or where
// the button went down) through every position the window reported the
// pointer at while the button was down, to the last of them, in window
// pixels: one segment after another.
struct StrokeRequest {
    sf::Vector2i from;
    sf::Vector2i to;
    PaintKind kind = PaintKind::Hot;
    // Paints the brush's material instead of `kind`.
    bool material = false;
    // The positions between `from` and `to`, in order, neither end included.
    // They belong to the FrameInput that made the request and stay valid
    // until it takes its next frame's first event or is read again.
    const sf::Vector2i* through = nullptr;
    std::size_t throughCount = 0;
};

// What one frame asks for, from its window events and the real-time key state.
struct FrameRequest {
    // Q is down: leave the loop before anything else of the frame happens.
    bool quit = false;
    // The window's new size, when it really changed (not the Resized event
    // that X11 sends with the opening size right after the window opens).
    std::optional<sf::Vector2u> newWindowSize;
    // Presses of Up and of Down in this frame: each acts, as it would in a
    // frame of its own.
    int timeStepUps = 0;
    int timeStepDowns = 0;
    bool flipColourMode = false;
    // How many times to load each initial condition, in index order (keys 1 to 6).
    std::array<int, initialConditionCount> load{};
    // Any number key, 7 to 0 included: reset the view, rebuild the solver.
    bool resetViewAndSolver = false;
    // The toggles are set by an odd number of presses in the frame.
    bool togglePause = false;
    bool toggleLegend = false;
    bool toggleHelp = false;
    bool savePicture = false;
    // S: save the scene (once, however many presses). O: each press opens
    // the next scene.
    bool saveScene = false;
    int openNextScene = 0;
    // K at the pointer's cell; Shift + K removes them all.
    bool toggleThermometer = false;
    bool removeThermometers = false;
    bool toggleGraph = false;
    bool exportThermometers = false;
    bool toggleHeatScale = false;
    // Presses of M in this frame: each selects the next material.
    int nextMaterial = 0;
    bool toggleMaterialBoundaries = false;
    bool toggleClock = false;
    // Presses of Z: each selects the next cell size.
    int nextCellSize = 0;
    // The brush's change in this frame: kelvins from the wheel's notches,
    // cells from the radius keys.
    float brushKelvins = 0.0f;
    int brushRadiusSteps = 0;
    std::optional<StrokeRequest> stroke;
    // The pixel under the pointer, while the pointer is in the window.
    std::optional<sf::Vector2i> pointer;

    // The time step after this frame's Ups (x 10 each), then Downs (x 0.1
    // each), in single precision, one multiplication at a time.
    float timeStepAfter(float timeStep) const;
};

// The program's one input seam: every key and button is read here, by the
// key table, and nowhere else. The frame loop passes it the frame's events,
// then asks for the frame's request, which also reads the real-time key
// state. Positions stay in window pixels: the loop maps them through the
// view when it uses them.
//
// The real-time key state is the whole keyboard's, whatever window has the
// focus, so it is read only while the window has the keyboard focus, as its
// GainedFocus and LostFocus events tell. A key already down when the focus
// comes back acts only once released and pressed again. The polled keys also
// act on their press events, so a tap between two frames is not lost and two
// taps in one frame act twice; a press seen in the real-time state before its
// event arrives acts once, not again with the event. A key's events taken
// after the state was read decide for it over that reading: a key read down
// and then released acts no more than its press did.
class FrameInput {
public:
    using IsKeyDown = std::function<bool(sf::Keyboard::Key)>;

    // `openingSize`: the window's size as it opened. `isKeyDown`: the
    // real-time key state. `focused`: whether the window has the keyboard
    // focus as it opens; its focus events decide from then on.
    explicit FrameInput(sf::Vector2u openingSize, IsKeyDown isKeyDown = &sf::Keyboard::isKeyPressed,
                        bool focused = true);

    // Reads the polled keys' real-time state for this frame. Called before
    // the frame's events are taken, so that the press event of every key it
    // sees down, and any focus change before that press, are among them (X
    // sends events before the reply that asks for the state); read calls it
    // when the frame has not.
    void readKeyboard();

    // One window event of the frame; `windowSize` is the window's size as the
    // event arrives. Events that no row reads change nothing.
    void take(const sf::Event& event, sf::Vector2u windowSize);

    // After the frame's events: takes the real-time key state (Q first; when
    // Q is down, nothing else) and returns all the frame asks for.
    FrameRequest read();

private:
    // Where a polled key's press stands.
    enum class Latch {
        Up,
        // Acted when the real-time state showed it down; its press event may
        // still come, and then does not act again.
        SeenDown,
        // Acted on its press event.
        Pressed,
        // Down, or perhaps down, while the window did not have the focus: it
        // acts again only after it is seen up or a new press event comes.
        Blocked,
    };

    bool modifierDown(Modifier modifier) const;
    void takePolledKey(sf::Keyboard::Key code, bool pressed);
    void takeButton(const sf::Event::MouseButtonEvent& press);
    void takeWheel(const sf::Event::MouseWheelScrollEvent& scroll);
    void movePointer(int x, int y, sf::Vector2u windowSize);
    void addToStroke();
    void startFrame();
    void readStroke(FrameRequest& request);

    IsKeyDown isKeyDown;
    FrameRequest pending;     // what the frame's events asked for so far
    sf::Vector2u knownSize;   // from the opening and real changes of size only
    bool focused;
    // The last request handed out a stroke that points into strokePath.
    bool strokeHandedOut = false;

    // One latch per row of the key table; only the polled rows use theirs.
    std::array<Latch, keyRowCount> latch{};
    // The polled rows' keys as readKeyboard found them this frame.
    std::array<bool, keyRowCount> keyDown{};
    // The polled rows whose key had a press or release event since then.
    std::array<bool, keyRowCount> eventSinceRead{};
    bool keyboardRead = false;

    sf::Vector2i pointer;
    bool pointerInWindow = false;

    // The drag in progress. The button pressed first decides until it is released.
    bool strokeActive = false;
    bool strokeEnding = false;  // its button went up during this frame
    sf::Mouse::Button strokeButton = sf::Mouse::Left;
    sf::Vector2i strokeFrom;  // where the last frame's painting ended
    // The positions after strokeFrom in this frame; its capacity is kept
    // from frame to frame.
    std::vector<sf::Vector2i> strokePath;
};
