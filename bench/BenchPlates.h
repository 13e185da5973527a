#pragma once

#include "materials/MaterialFolder.h"
#include "solver/ConductionSolver.h"

// What the step benchmarks share: the program's materials and its time steps.

// Aluminium, then the shipped folder: copper at 1, stainless steel at 2.
inline const MaterialLibrary& benchMaterials()
{
    static const MaterialLibrary library = [] {
        MaterialLibrary loaded{Material(PELMORA_MATERIAL_FILE)};
        loadMaterialFolder(loaded, PELMORA_MATERIAL_FOLDER);
        return loaded;
    }();
    return library;
}

// The time step 10^exponent, reached from the program's 0.001 by presses of Up
// (x 10) or Down (x 0.1), each rounded in single precision as the keys round it.
inline float timeStepFor(int exponent)
{
    float timeStep = ConductionSolver().timeStep();  // 0.001
    for (int e = -3; e < exponent; ++e) {
        timeStep *= 10.0f;
    }
    for (int e = -3; e > exponent; --e) {
        timeStep *= 0.1f;
    }
    return timeStep;
}
