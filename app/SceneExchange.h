#pragma once

#include <filesystem>
#include <string>

#include "MaterialChoice.h"
#include "io/Scene.h"
#include "io/SceneFile.h"
#include "io/ViewSettings.h"
#include "sim/CellGrid.h"
#include "sim/PlateClock.h"
#include "sim/Thermometers.h"
#include "solver/ConductionSolver.h"

// The scene exchange: the program's state as a scene (S) and a scene as the
// program's state (O, or the file named at start). Each line it gives is for
// the caller to say; the view that shows an opened plate is the caller's too
// (sceneView, app/PlateInteraction.h).

// What the scene opened last is about and asks: S keeps them, a number key's
// plate drops them.
struct SceneLabel {
    std::string title;
    std::string question;
};

// The parts of the program a scene holds.
struct SceneParts {
    CellGrid& grid;
    MaterialChoice& materials;
    // Its time step; it starts afresh whenever a scene is saved or opened.
    ConductionSolver& solver;
    PlateClock& clock;
    ViewSettings& settings;
    Thermometers& thermometers;
    SceneLabel& label;
};

// The scene the parts hold now.
Scene currentScene(const SceneParts& parts);
// Puts a sound scene into the parts: its materials are in use until the next
// number key, and the solver starts afresh.
void applyScene(const Scene& scene, const SceneParts& parts);

// S: the scene as it stands after this frame's step, saved as the next free
// pelmora-scene-N.json in the working directory, and a fresh start of the
// solver, which the scene opened elsewhere makes too, so both go on from the
// same state.
SceneSaving saveTheScene(const SceneParts& parts);

struct SceneOpening {
    bool opened = false;
    // "Opened the scene ...", or what kept it from opening.
    std::string line;
};

// Reads the scene at `path` and, when the whole file is sound, applies it. A
// fault changes nothing.
SceneOpening openScene(const std::filesystem::path& path, const SceneParts& parts);

// O: the scene of scenes/ after `lastName` (the file name O opened last, empty
// before the first), in name order, round again; `lastName` becomes its name.
SceneOpening openNextScene(std::string& lastName, const SceneParts& parts);
