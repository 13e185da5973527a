#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "io/Scene.h"
#include "materials/MaterialLibrary.h"

// Which material library the steps use, M offers and a scene saves: the
// machine's own, read at start-up, or from a scene's opening until the next
// number key the scene's materials, in its order, and then the machine's it
// does not name.
class MaterialChoice {
public:
    MaterialChoice() = default;
    explicit MaterialChoice(MaterialLibrary own) : own(std::move(own)) {}

    const MaterialLibrary& inUse() const { return sceneInUse ? scene : own; }

    // A scene's materials, so its cells' indices hold; the machine's own that
    // it does not name follow, for M to reach.
    void useScene(const std::vector<SceneMaterial>& sceneMaterials);

    // The machine's own materials again, before a number key's plate. Gives
    // the brush's material among them: the one of the same name as
    // `brushMaterial` (a position in the library in use so far), else the
    // first.
    std::int32_t useOwn(std::int32_t brushMaterial);

    // The temperatures every table in use covers: the brush's range.
    std::pair<float, float> brushRange() const;

private:
    MaterialLibrary own;
    MaterialLibrary scene;
    bool sceneInUse = false;
};
