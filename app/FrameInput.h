#pragma once

#include <array>
#include <functional>
#include <optional>

#include <SFML/System/Vector2.hpp>
#include <SFML/Window/Event.hpp>
#include <SFML/Window/Keyboard.hpp>
#include <SFML/Window/Mouse.hpp>

#include "KeyTable.h"
#include "sim/InitialConditions.h"
#include "sim/PlateEditing.h"

// What one frame paints: from where the last frame's painting ended (or where
// the button went down) to where the pointer is now, in window pixels.
struct StrokeRequest {
    sf::Vector2i from;
    sf::Vector2i to;
    PaintKind kind = PaintKind::Hot;
    // Paints the brush's material instead of `kind`.
    bool material = false;
};

// What one frame asks for, from its window events and the real-time key state.
struct FrameRequest {
    // Q is down: leave the loop before anything else of the frame happens.
    bool quit = false;
    // The window's new size, when it really changed (not the Resized event
    // that X11 sends with the opening size right after the window opens).
    std::optional<sf::Vector2u> newWindowSize;
    bool timeStepUp = false;
    bool timeStepDown = false;
    bool flipColourMode = false;
    // The initial conditions to load, in index order (keys 1 to 6).
    std::array<bool, initialConditionCount> load{};
    // Any number key, 7 to 0 included: reset the view, rebuild the solver.
    bool resetViewAndSolver = false;
    // The toggles are set by an odd number of presses in the frame.
    bool togglePause = false;
    bool toggleLegend = false;
    bool toggleHelp = false;
    bool savePicture = false;
    // K at the pointer's cell; Shift + K removes them all.
    bool toggleThermometer = false;
    bool removeThermometers = false;
    bool toggleGraph = false;
    bool exportThermometers = false;
    bool toggleHeatScale = false;
    // Presses of M in this frame: each selects the next material.
    int nextMaterial = 0;
    bool toggleMaterialBoundaries = false;
    std::optional<StrokeRequest> stroke;
    // The pixel under the pointer, while the pointer is in the window.
    std::optional<sf::Vector2i> pointer;

    // The time step after this frame's Up (x 10), then Down (x 0.1), both in
    // single precision.
    float timeStepAfter(float timeStep) const;
};

// The program's one input seam: every key and button is read here, by the
// key table, and nowhere else. The frame loop passes it the frame's events,
// then asks for the frame's request, which also reads the real-time key
// state. Positions stay in window pixels: the loop maps them through the
// view when it uses them.
class FrameInput {
public:
    using IsKeyDown = std::function<bool(sf::Keyboard::Key)>;

    // `openingSize`: the window's size as it opened. `isKeyDown`: the
    // real-time key state.
    explicit FrameInput(sf::Vector2u openingSize, IsKeyDown isKeyDown = &sf::Keyboard::isKeyPressed);

    // One window event of the frame; `windowSize` is the window's size as the
    // event arrives. Events that no row reads change nothing.
    void take(const sf::Event& event, sf::Vector2u windowSize);

    // After the frame's events: reads the real-time key state (Q first; when
    // Q is down, nothing else) and returns all the frame asks for.
    FrameRequest read();

private:
    bool modifierDown(Modifier modifier) const;
    void takeButton(const sf::Event::MouseButtonEvent& press);
    void movePointer(int x, int y, sf::Vector2u windowSize);
    void readStroke(FrameRequest& request);

    IsKeyDown isKeyDown;
    FrameRequest pending;     // what the frame's events asked for so far
    sf::Vector2u knownSize;   // from the opening and real changes of size only

    // One latch per row of the key table; only OncePerPress rows use theirs.
    std::array<bool, keyRowCount> held{};

    sf::Vector2i pointer;
    bool pointerInWindow = false;

    // The drag in progress. The button pressed first decides until it is released.
    bool strokeActive = false;
    bool strokeEnding = false;  // its button went up during this frame
    sf::Mouse::Button strokeButton = sf::Mouse::Left;
    sf::Vector2i strokeFrom;  // where the last frame's painting ended
};
