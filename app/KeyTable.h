#pragma once

#include <iterator>
#include <vector>

#include <SFML/Window/Keyboard.hpp>
#include <SFML/Window/Mouse.hpp>

#include "render/HelpPanel.h"

// Every key and mouse button the program reads: how it is read, what it does,
// and the help panel's line for it. FrameInput reads the keys by this table,
// the help panel lists it, and a test checks that the README's key tables
// name every key in it.
//
// To add a key: a Command for what it does, a row below, the field of
// FrameRequest it sets (in FrameInput.h, and in the switch of askFor in
// FrameInput.cpp, which the compiler points out), and what
// Application::update does with that field.

// How a row's key or button is read. The polled rows read the real-time key
// state once per frame and the window's key events, and only while the window
// has the keyboard focus; a key down when the focus comes back acts only once
// released and pressed again.
enum class Trigger {
    // Acts in every frame in which the key is down, and on every press event.
    WhileDown,
    // Acts once per press: in the first frame in which the key is seen down,
    // and not again until it has been seen up; a press between two frames,
    // seen only as its event, acts once too, and each press event of a frame
    // acts.
    OncePerPress,
    // The window's key-press events, with key repeat off: once per press,
    // however short; only while the window has the focus.
    KeyEvent,
    // A mouse button held down: paints along the pointer's path. The
    // modifier is read from the real-time key state in every frame of the
    // drag, not only at the button's press: pressing or releasing it mid-drag
    // changes what the rest of the drag paints. Without the keyboard focus no
    // modifier counts.
    Drag,
    // The mouse's vertical wheel, while the pointer is in the window: acts
    // once per notch, up positive; the modifier is the one held at the notch.
    Wheel,
};

// A key held with a key-event or a drag row. A press or drag acts by the
// first row for it whose modifier is held, else by its row without one; the
// polled rows ignore modifiers.
enum class Modifier { None, Shift, Control };

enum class Command {
    Quit,
    TimeStepUp,    // x 10
    TimeStepDown,  // x 0.1
    FlipColourMode,
    LoadInitialCondition,  // the row's initial condition; resets the view and the solver too
    ResetViewAndSolver,
    TogglePause,
    SavePicture,
    ToggleLegend,
    ToggleHelp,
    PaintHot,
    PaintCold,
    PaintFree,
    ToggleThermometer,   // at the cell under the pointer
    RemoveThermometers,
    ToggleGraph,
    ExportThermometers,
    ToggleHeatScale,
    PaintMaterial,  // the brush's material
    NextMaterial,   // for the brush, in library order, wrapping round
    ToggleMaterialBoundaries,
    ToggleClock,         // the line with the simulated time
    NextCellSize,        // 0.1, 1, 10 mm, wrapping round
    BrushWarmer,         // the left button's temperature, 5 K a notch
    BrushWarmerFine,     // 1 K a notch
    BrushRadiusUp,       // one cell
    BrushRadiusDown,
    SaveScene,           // as pelmora-scene-N.json
    OpenNextScene,       // of scenes/, in name order, wrapping round
};

struct KeyRow {
    const char* name;  // as the README's key tables write it
    Modifier modifier;
    sf::Keyboard::Key key;     // Unknown for a mouse button
    sf::Mouse::Button button;  // for Trigger::Drag
    Trigger trigger;
    Command command;
    int initialCondition;  // for Command::LoadInitialCondition
    // Rows in a row with the same help keys share one line of the panel.
    HelpLine help;
};

namespace keyrows {

constexpr KeyRow key(sf::Keyboard::Key key, const char* name, Trigger trigger, Command command, HelpLine help,
                     Modifier modifier = Modifier::None)
{
    return {name, modifier, key, sf::Mouse::ButtonCount, trigger, command, -1, help};
}

constexpr KeyRow loadKey(sf::Keyboard::Key key, const char* name, int initialCondition, HelpLine help)
{
    return {name,          Modifier::None, key, sf::Mouse::ButtonCount, Trigger::OncePerPress,
            Command::LoadInitialCondition, initialCondition, help};
}

constexpr KeyRow wheel(const char* name, Command command, HelpLine help, Modifier modifier = Modifier::None)
{
    return {name, modifier, sf::Keyboard::Unknown, sf::Mouse::ButtonCount, Trigger::Wheel, command, -1, help};
}

constexpr KeyRow drag(sf::Mouse::Button button, const char* name, Command command, HelpLine help,
                      Modifier modifier = Modifier::None)
{
    return {name, modifier, sf::Keyboard::Unknown, button, Trigger::Drag, command, -1, help};
}

constexpr HelpLine load{"1 to 6", "load an initial condition"};
constexpr HelpLine reset{"7 8 9 0", "reset the view and the solver"};
constexpr HelpLine timeStep{"Up / Down", "time step x 10 / x 0.1"};
// The panel fills the opening window's height: new keys share lines.
constexpr HelpLine brush{"Wheel / [ ]", "brush +/- 5 K (Shift: 1 K) / radius"};
constexpr HelpLine materials{"M / B", "next material to paint / lines where it changes"};
constexpr HelpLine scales{"L / C", "colour legend / heat scale, or back to T's"};
constexpr HelpLine files{"P / S / O", "save window / save scene / open next scene"};
constexpr HelpLine units{"I / Z", "clock line / cell size 0.1, 1, 10 mm"};

} // namespace keyrows

// In the help panel's order. The order does not change what a frame does:
// Q is read before every other key, each key has its own latch, and
// Application::update applies what they ask in a fixed order (Up, Down, T,
// then the number keys from 1 to 9 and 0).
inline constexpr KeyRow keyTable[] = {
    keyrows::loadKey(sf::Keyboard::Num1, "1", 0, keyrows::load),
    keyrows::loadKey(sf::Keyboard::Num2, "2", 1, keyrows::load),
    keyrows::loadKey(sf::Keyboard::Num3, "3", 2, keyrows::load),
    keyrows::loadKey(sf::Keyboard::Num4, "4", 3, keyrows::load),
    keyrows::loadKey(sf::Keyboard::Num5, "5", 4, keyrows::load),
    keyrows::loadKey(sf::Keyboard::Num6, "6", 5, keyrows::load),
    keyrows::key(sf::Keyboard::Num7, "7", Trigger::OncePerPress, Command::ResetViewAndSolver, keyrows::reset),
    keyrows::key(sf::Keyboard::Num8, "8", Trigger::OncePerPress, Command::ResetViewAndSolver, keyrows::reset),
    keyrows::key(sf::Keyboard::Num9, "9", Trigger::OncePerPress, Command::ResetViewAndSolver, keyrows::reset),
    keyrows::key(sf::Keyboard::Num0, "0", Trigger::OncePerPress, Command::ResetViewAndSolver, keyrows::reset),
    keyrows::key(sf::Keyboard::Up, "Up", Trigger::OncePerPress, Command::TimeStepUp, keyrows::timeStep),
    keyrows::key(sf::Keyboard::Down, "Down", Trigger::OncePerPress, Command::TimeStepDown, keyrows::timeStep),
    keyrows::key(sf::Keyboard::T, "T", Trigger::OncePerPress, Command::FlipColourMode,
                 {"T", "hue or grey colour scale"}),
    keyrows::key(sf::Keyboard::Q, "Q", Trigger::WhileDown, Command::Quit, {"Q", "quit"}),
    keyrows::drag(sf::Mouse::Left, "left button", Command::PaintHot, {"Left drag", "fix cells at the brush's temperature"}),
    keyrows::drag(sf::Mouse::Right, "right button", Command::PaintCold, {"Right drag", "fix cells at 200"}),
    keyrows::drag(sf::Mouse::Left, "left button", Command::PaintFree,
                  {"Shift + Left drag", "free cells while Shift is held (edges insulate)"}, Modifier::Shift),
    keyrows::drag(sf::Mouse::Left, "left button", Command::PaintMaterial,
                  {"Ctrl + Left drag", "paint the material M chose"}, Modifier::Control),
    keyrows::wheel("mouse wheel", Command::BrushWarmer, keyrows::brush),
    keyrows::wheel("mouse wheel", Command::BrushWarmerFine, keyrows::brush, Modifier::Shift),
    keyrows::key(sf::Keyboard::LBracket, "[", Trigger::KeyEvent, Command::BrushRadiusDown, keyrows::brush),
    keyrows::key(sf::Keyboard::RBracket, "]", Trigger::KeyEvent, Command::BrushRadiusUp, keyrows::brush),
    keyrows::key(sf::Keyboard::M, "M", Trigger::KeyEvent, Command::NextMaterial, keyrows::materials),
    keyrows::key(sf::Keyboard::B, "B", Trigger::KeyEvent, Command::ToggleMaterialBoundaries, keyrows::materials),
    keyrows::key(sf::Keyboard::Space, "Space", Trigger::KeyEvent, Command::TogglePause, {"Space", "pause or resume"}),
    keyrows::key(sf::Keyboard::P, "P", Trigger::KeyEvent, Command::SavePicture, keyrows::files),
    keyrows::key(sf::Keyboard::S, "S", Trigger::KeyEvent, Command::SaveScene, keyrows::files),
    keyrows::key(sf::Keyboard::O, "O", Trigger::KeyEvent, Command::OpenNextScene, keyrows::files),
    keyrows::key(sf::Keyboard::L, "L", Trigger::KeyEvent, Command::ToggleLegend, keyrows::scales),
    keyrows::key(sf::Keyboard::C, "C", Trigger::KeyEvent, Command::ToggleHeatScale, keyrows::scales),
    keyrows::key(sf::Keyboard::K, "K", Trigger::KeyEvent, Command::ToggleThermometer,
                 {"K", "pin or remove a thermometer at the pointer"}),
    keyrows::key(sf::Keyboard::K, "K", Trigger::KeyEvent, Command::RemoveThermometers,
                 {"Shift + K", "remove every thermometer"}, Modifier::Shift),
    keyrows::key(sf::Keyboard::G, "G", Trigger::KeyEvent, Command::ToggleGraph, {"G", "graph of the thermometers"}),
    keyrows::key(sf::Keyboard::E, "E", Trigger::KeyEvent, Command::ExportThermometers,
                 {"E", "save their readings as pelmora-thermometers-N.csv"}),
    keyrows::key(sf::Keyboard::I, "I", Trigger::KeyEvent, Command::ToggleClock, keyrows::units),
    keyrows::key(sf::Keyboard::Z, "Z", Trigger::KeyEvent, Command::NextCellSize, keyrows::units),
    keyrows::key(sf::Keyboard::H, "H", Trigger::KeyEvent, Command::ToggleHelp, {"H", "this help"}),
};

inline constexpr std::size_t keyRowCount = std::size(keyTable);

// "Shift", "Ctrl", as the README writes them; empty for Modifier::None.
const char* modifierName(Modifier modifier);

// The help panel's lines: one for each run of rows with the same help keys.
std::vector<HelpLine> helpLines();
