// Times drawing the thermometer graph and markers into an offscreen target of
// the window's opening size, with eight thermometers and a full 600-frame
// window, each draw waited for with glFinish. Needs a display:
//
//   xvfb-run -a build/bench/pelmora_draw_benchmarks --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true
//
// FinishOnly is the floor: an empty glFinish on the same target. Without a
// font or an offscreen target (no display) every benchmark reports the error
// and the run exits with 1.

#include <benchmark/benchmark.h>

#include <cmath>

#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/OpenGL.hpp>

#include "render/ThermometerGraph.h"
#include "render/ThermometerMarkers.h"

namespace {

constexpr unsigned viewWidth = 455;
constexpr unsigned viewHeight = 256;

struct Scene {
    Scene()
    {
        if (!font.loadFromFile(PELMORA_FONT_FILE) || !target.create(viewWidth, viewHeight)) {
            return;
        }
        ready = true;
        Cell cell;
        cell.temperature = 250.0f;
        grid.assign(viewWidth, std::vector<Cell>(viewHeight, cell));
        for (std::size_t k = 0; k < Thermometers::count; ++k) {
            thermometers.toggle(40 + 50 * k, 30 + 25 * k, grid);
        }
        // Readings that rise, fall and cross, some beyond 300.
        for (int frame = 0; frame < 700; ++frame) {
            for (std::size_t k = 0; k < Thermometers::count; ++k) {
                const float reading =
                    250.0f + 60.0f * std::sin(0.01f * static_cast<float>(frame) + static_cast<float>(k));
                grid.setTemperatures(40 + 50 * k, 30 + 25 * k, reading, reading);
            }
            thermometers.recordStep(grid, 0.001f);
        }
    }

    bool ready = false;
    sf::Font font;
    sf::RenderTexture target;
    CellGrid grid;
    Thermometers thermometers;
};

Scene& scene()
{
    static Scene instance;
    return instance;
}

// The scene, or null when it could not be made: Google Benchmark then
// reports why in place of the benchmark's times.
Scene* readyScene(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.ready) {
        state.SkipWithError("No font or no offscreen target (is there a display?)");
        return nullptr;
    }
    return &s;
}

void FinishOnly(benchmark::State& state)
{
    Scene* ready = readyScene(state);
    if (ready == nullptr) {
        return;
    }
    Scene& s = *ready;
    s.target.setActive(true);
    for (auto _ : state) {
        glFinish();
    }
}
BENCHMARK(FinishOnly)->Unit(benchmark::kMicrosecond);

void GraphDraw(benchmark::State& state)
{
    Scene* ready = readyScene(state);
    if (ready == nullptr) {
        return;
    }
    Scene& s = *ready;
    ThermometerGraph graph(s.font);
    s.target.setActive(true);
    for (auto _ : state) {
        graph.draw(s.target, s.thermometers, sf::Vector2f(10.0f, 10.0f), 0.001);
        glFinish();
    }
}
BENCHMARK(GraphDraw)->Unit(benchmark::kMicrosecond);

void MarkersDraw(benchmark::State& state)
{
    Scene* ready = readyScene(state);
    if (ready == nullptr) {
        return;
    }
    Scene& s = *ready;
    ThermometerMarkers markers(s.font);
    s.target.setActive(true);
    const sf::Vector2f pixels(s.target.getSize());
    for (auto _ : state) {
        // What a frame does for the markers: measure, lay out, draw.
        const MarkerRequests& requests = markers.measure(s.target.getView(), pixels, s.thermometers, s.grid);
        const MarkerPlaces places = placeMarkers(pixels, TakenBoxes(), PanelPlaces(), requests);
        markers.drawSquares(s.target);
        markers.drawLabels(s.target, places);
        glFinish();
    }
}
BENCHMARK(MarkersDraw)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return scene().ready ? 0 : 1;
}
