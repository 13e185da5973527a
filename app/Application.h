#pragma once

#include <SFML/Graphics/Color.hpp>
#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/Text.hpp>

#include "AppSettings.h"
#include "materials/MaterialLibrary.h"
#include "render/FieldRenderer.h"
#include "render/FrameRateMeter.h"
#include "sim/CellGrid.h"
#include "sim/ConductionSolver.h"

// The one top-level object: owns every piece of state of the program.
class Application {
public:
    // Loads the font and the material library and fills the settings.
    // False when anything the frame loop needs is missing.
    bool init();

    // Opens the window and runs frames until it is closed or Q is pressed.
    void run();

    // Replaces the grid with built-in initial condition `index` (0 to 5),
    // sized from the settings. Any other index leaves the grid as it is.
    void loadInitialCondition(int index);

    // An overlay text in the application's font, size 9, regular style.
    sf::Text makeText(sf::Color colour);

    sf::Font font;
    AppSettings settings;
    FrameRateMeter frameRateMeter;
    MaterialLibrary materials;
    CellGrid grid;
    ConductionSolver solver;
    FieldRenderer renderer;
};
