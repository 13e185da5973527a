/*
 * Turns polled key state into one frame's actions by comparing each key with a held flag kept
 * between calls, so a key kept down acts once.
 */
#include "KeyControls.h"

bool KeyControls::pressed(const IsKeyDown& isKeyDown, sf::Keyboard::Key key, bool& held)
{
    const bool down = isKeyDown(key);
    if (!held && down) {
        held = true;
        return true;
    }
    if (held && !down) {
        held = false;
    }
    return false;
}

KeyActions KeyControls::read(const IsKeyDown& isKeyDown, float timeStep)
{
    KeyActions actions;
    // Q returns before any held flag is updated, with both time steps still 0.
    if (isKeyDown(sf::Keyboard::Q)) {
        actions.quit = true;
        return actions;
    }

    actions.timeStepAtFrameStart = timeStep;
    if (pressed(isKeyDown, sf::Keyboard::Up, upKeyHeld)) {
        timeStep *= 10.0f;
    }
    // With both keys newly down, 2 becomes 20, then about 2 again.
    if (pressed(isKeyDown, sf::Keyboard::Down, downKeyHeld)) {
        timeStep *= 0.1f;
    }
    actions.timeStep = timeStep;
    actions.flipColourMode = pressed(isKeyDown, sf::Keyboard::T, colourKeyHeld);

    for (std::size_t index = 0; index < numberKeys.size(); ++index) {
        if (!pressed(isKeyDown, numberKeys[index], numberKeyHeld[index])) {
            continue;
        }
        // Indices past the end of load only reset.
        if (index < actions.load.size()) {
            actions.load[index] = true;
        }
        actions.resetViewAndSolver = true;
    }
    return actions;
}
