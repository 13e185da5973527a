// Times saving and opening the scene of a default plate (FixedBorder at 455 x
// 256 after 20 steps, the three shipped materials), and reports its size.
#include <cstdio>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "io/SceneFile.h"
#include "materials/MaterialFolder.h"
#include "sim/InitialConditions.h"
#include "solver/ConductionSolver.h"

namespace {

Scene defaultScene()
{
    MaterialLibrary materials{Material(PELMORA_MATERIAL_FILE)};
    loadMaterialFolder(materials, PELMORA_MATERIAL_FOLDER);
    CellGrid grid;
    // The 1366 x 768 gives 455 x 256 cells, a third of each side rounded down.
    fillInitialCondition(grid, 0, 1366, 768);
    ConductionSolver solver;
    for (int step = 0; step < 20; ++step) {
        solver.step(grid, materials);
    }
    // The time step, clock and view settings keep Scene's defaults, and there are no thermometers.
    Scene scene;
    scene.columns = grid.size();
    scene.rows = grid.front().size();
    // Appending whole columns gives the order Scene::cell expects: cell (2, 5) lands at 2 * 256 +
    // 5 = 517.
    for (const CellGrid::Column& column : grid) {
        scene.cells.insert(scene.cells.end(), column.begin(), column.end());
    }
    // Library order must be kept, as each cell's materialIndex is a position in this list.
    for (const Material& material : materials) {
        scene.materials.push_back({material.name, material.rows});
    }
    return scene;
}

// Built on the first call and shared by both benchmarks, which call it before their loops, so the
// 20 steps are never timed.
const Scene& stepped()
{
    static const Scene scene = defaultScene();
    return scene;
}

// The text, then the file: as S writes it, in a scratch folder.
void BM_SaveScene(benchmark::State& state)
{
    const Scene& scene = stepped();
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "pelmora-scene-benchmark";
    std::filesystem::create_directories(folder);
    for (auto _ : state) {
        const SceneSaving saving = saveScene(scene, folder);
        benchmark::DoNotOptimize(saving.saved);
        // Emptying the folder is left out of the time. It lets every save take number 1 at once;
        // with files left, the search for a free number would grow with each iteration.
        state.PauseTiming();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(writeScene(scene).size());
    std::filesystem::remove_all(folder);
}

void BM_OpenScene(benchmark::State& state)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "pelmora-scene-benchmark-open";
    std::filesystem::create_directories(folder);
    saveScene(stepped(), folder);
    // The save takes number 1 while the folder holds no scene yet.
    const std::filesystem::path file = folder / "pelmora-scene-1.json";
    for (auto _ : state) {
        const SceneReading reading = readSceneFile(file);
        benchmark::DoNotOptimize(reading.scene.has_value());
    }
    std::filesystem::remove_all(folder);
}

} // namespace

BENCHMARK(BM_SaveScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenScene)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
