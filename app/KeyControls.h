#pragma once

#include <array>
#include <functional>

#include <SFML/Window/Keyboard.hpp>

#include "sim/InitialConditions.h"

// What the keys ask of one frame.
struct KeyActions {
    // Q is down: leave the loop before anything else of the frame happens.
    // Nothing below is filled in then.
    bool quit = false;
    // The time step as the frame began: the overlay shows this one, so a
    // change made by Up or Down shows from the next frame on.
    float timeStepAtFrameStart = 0.0f;
    // The time step after Up (x 10) and then Down (x 0.1).
    float timeStep = 0.0f;
    // T: switch between the hue ramp and the grey ramp.
    bool flipColourMode = false;
    // The initial conditions to load, in index order (keys 1 to 6).
    std::array<bool, initialConditionCount> load{};
    // Any number key, 7 to 0 included: reset the view, rebuild the solver.
    bool resetViewAndSolver = false;
};

// The frame's keyboard controls, read from the real-time key state once per
// frame: Q, then Up, Down and T, then the number keys in table order (1 to 9,
// then 0). Every key but Q acts once per press: in the first frame in which
// it is seen down, and not again until a later frame has seen it up.
class KeyControls {
public:
    using IsKeyDown = std::function<bool(sf::Keyboard::Key)>;

    // The number keys of the main keyboard row; index k loads initial
    // condition k for k below initialConditionCount.
    static constexpr std::array<sf::Keyboard::Key, 10> numberKeys = {
        sf::Keyboard::Num1, sf::Keyboard::Num2, sf::Keyboard::Num3, sf::Keyboard::Num4, sf::Keyboard::Num5,
        sf::Keyboard::Num6, sf::Keyboard::Num7, sf::Keyboard::Num8, sf::Keyboard::Num9, sf::Keyboard::Num0};

    // Reads the keys of one frame, given the time step the frame starts with.
    KeyActions read(const IsKeyDown& isKeyDown, float timeStep);

private:
    // True when `key` is newly down; keeps `held` in step with the key.
    static bool pressed(const IsKeyDown& isKeyDown, sf::Keyboard::Key key, bool& held);

    bool upKeyHeld = false;
    bool downKeyHeld = false;
    bool colourKeyHeld = false;
    std::array<bool, numberKeys.size()> numberKeyHeld{};
};
