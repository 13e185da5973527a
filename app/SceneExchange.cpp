/*
 * Copies the program's state into a Scene and back, for saving and opening scene files.
 * currentScene() gathers the parts, and applyScene() overwrites them, so openScene() calls it only
 * once the file has been read without a fault. openNextScene() just picks a file name and leaves
 * the rest to openScene().
 */
#include "SceneExchange.h"

#include <algorithm>
#include <system_error>
#include <vector>

namespace {

// The scenes O steps through.
const char* const sceneFolder = "scenes";

} // namespace

Scene currentScene(const SceneParts& parts)
{
    Scene scene;
    scene.title = parts.label.title;
    scene.question = parts.label.question;
    const GridSize size = gridSize(parts.grid);
    scene.columns = size.columns;
    scene.rows = size.rows;
    scene.cells.reserve(scene.columns * scene.rows);
    // Cells go in column by column, each column from its first row to its last.
    for (const CellGrid::Column& column : parts.grid) {
        scene.cells.insert(scene.cells.end(), column.begin(), column.end());
    }
    // The whole library in use is stored in its order, painted or not, so the cells' material
    // indices still hold when the scene is opened.
    for (const Material& material : parts.materials.inUse()) {
        scene.materials.push_back(SceneMaterial{material.name, material.rows});
    }
    scene.timeStep = parts.solver.timeStep();
    scene.clock = parts.clock.state();
    // The cast assigns only the ViewSettings base of the scene; the fields filled above stay as
    // they are.
    static_cast<ViewSettings&>(scene) = parts.settings;
    for (std::size_t number = 1; number <= Thermometers::count; ++number) {
        const Thermometers::Thermometer& thermometer = parts.thermometers.thermometer(number);
        if (thermometer.pinned) {
            scene.thermometers.push_back(SceneThermometer{number, thermometer.column, thermometer.row});
        }
    }
    return scene;
}

void applyScene(const Scene& scene, const SceneParts& parts)
{
    parts.materials.useScene(scene.materials);
    CellGrid& grid = parts.grid;
    grid.assign(scene.columns, CellGrid::Column(scene.rows));
    for (std::size_t i = 0; i < scene.columns; ++i) {
        for (std::size_t j = 0; j < scene.rows; ++j) {
            grid.setCell(i, j, scene.cell(i, j));
        }
    }
    parts.solver.setTimeStep(scene.timeStep);
    parts.solver.restart();
    parts.clock.setState(scene.clock);
    parts.settings = scene;
    parts.label = SceneLabel{scene.title, scene.question};
    parts.thermometers.clear();
    // Pinned after the grid has its new size and cells, since pinAs() is given the grid.
    for (const SceneThermometer& thermometer : scene.thermometers) {
        parts.thermometers.pinAs(thermometer.number, thermometer.column, thermometer.row, grid);
    }
}

SceneSaving saveTheScene(const SceneParts& parts)
{
    const SceneSaving saving = saveScene(currentScene(parts), std::filesystem::path());
    if (saving.saved) {
        // The solver carries state from frame to frame (the held fallback,
        // its factor); a process that opens the scene starts without it.
        parts.solver.restart();
    }
    return saving;
}

SceneOpening openScene(const std::filesystem::path& path, const SceneParts& parts)
{
    const SceneReading reading = readSceneFile(path);
    if (!reading.scene) {
        return {false, "Could not open the scene " + path.string() + ": " + reading.fault + "."};
    }
    applyScene(*reading.scene, parts);
    return {true, "Opened the scene " + path.string() + "."};
}

SceneOpening openNextScene(std::string& lastName, const SceneParts& parts)
{
    std::vector<std::string> names;
    std::error_code error;
    // With an error code a missing folder does not throw: the loop is skipped and names stays
    // empty.
    for (std::filesystem::directory_iterator entry(sceneFolder, error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code ignored;
        if (entry->path().extension() == ".json" && entry->is_regular_file(ignored)) {
            names.push_back(entry->path().filename().string());
        }
    }
    if (names.empty()) {
        return {false, std::string("No scenes to open in ") + sceneFolder + "/."};
    }
    std::sort(names.begin(), names.end());
    // The first name sorting after lastName, which need not exist any more: with a.json and
    // c.json, b.json leads to c.json, and c.json wraps round to a.json.
    const auto next = std::upper_bound(names.begin(), names.end(), lastName);
    // Stored before the file is read, so a scene that fails to open is passed over on the next
    // call.
    lastName = next == names.end() ? names.front() : *next;
    return openScene(std::filesystem::path(sceneFolder) / lastName, parts);
}
