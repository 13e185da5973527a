/*
 * Switches between two material libraries, the machine's own and one built from a scene, through a
 * flag that inUse() reads. A material index is a position in the library in use, so a switch can
 * change what it means. useOwn() therefore carries the brush's material over by name.
 */
#include "MaterialChoice.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>

void MaterialChoice::useScene(const std::vector<SceneMaterial>& sceneMaterials)
{
    MaterialLibrary library;
    for (const SceneMaterial& material : sceneMaterials) {
        library.emplace_back(material.name, material.rows);
    }
    for (const Material& mine : own) {
        const bool named =
            std::any_of(sceneMaterials.begin(), sceneMaterials.end(),
                        [&mine](const SceneMaterial& material) { return material.name == mine.name; });
        if (!named) {
            library.push_back(mine);
        }
    }
    scene = std::move(library);
    sceneInUse = true;
}

std::int32_t MaterialChoice::useOwn(std::int32_t brushMaterial)
{
    if (!sceneInUse) {
        return brushMaterial;
    }
    // Read before scene.clear(), because this reference points into scene.
    const std::string& brushName = scene[static_cast<std::size_t>(brushMaterial)].name;
    std::int32_t position = 0;
    for (std::size_t index = 0; index < own.size(); ++index) {
        if (own[index].name == brushName) {
            position = static_cast<std::int32_t>(index);
            break;
        }
    }
    scene.clear();
    sceneInUse = false;
    return position;
}

std::pair<float, float> MaterialChoice::brushRange() const
{
    // Narrows to the overlap of the tables: 200 to 900 and 300 to 1200 give 300 to 900. Tables
    // without overlap leave lowest above highest.
    float lowest = -std::numeric_limits<float>::infinity();
    float highest = std::numeric_limits<float>::infinity();
    for (const Material& material : inUse()) {
        if (!material.rows.empty()) {
            lowest = std::max(lowest, material.rows.front().temperature);
            highest = std::min(highest, material.rows.back().temperature);
        }
    }
    return {lowest, highest};
}
