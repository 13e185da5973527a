// Times the step's fallback on grids up to the largest a window gives
// (3840 x 2160 nominal pixels, 1280 x 720 cells): the fallback's own part of
// the first frame after a load, the frames held on it afterwards, and for
// comparison the frames of the default time step on the same grid; each case
// reports the process's peak resident memory so far, so run one case per
// process to read a case's own peak:
//
//   pelmora_fallback_benchmarks --benchmark_filter='BM_HeldFallbackFrames/ic:0/dt_exp:-6/width:3840'
//       --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// Arguments: the initial condition, the time step's decimal exponent (reached
// as the Down key reaches it, by repeated float multiplication from 0.001;
// -47 gives 0) and the nominal width in pixels (the height is 9/16 of it:
// 1366 gives the default 455 x 256 cells with height 768).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include <ctime>

#include <sys/resource.h>

#include "BenchPlates.h"
#include "materials/MaterialFolder.h"
#include "sim/InitialConditions.h"
#include "solver/ConductionSolver.h"

namespace {

unsigned nominalHeight(unsigned width)
{
    return width == 1366 ? 768 : width * 9 / 16;
}

CellGrid loadedGrid(const benchmark::State& state)
{
    std::srand(1);
    CellGrid grid;
    const auto width = static_cast<unsigned>(state.range(2));
    fillInitialCondition(grid, static_cast<int>(state.range(0)), width, nominalHeight(width));
    return grid;
}

double secondsNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// CPU time of this thread: on a shared machine, what the work cost without
// the waits for a core.
double threadSecondsNow()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

void reportPeakMemory(benchmark::State& state)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kB on Linux
}

bool materialsReadable(benchmark::State& state)
{
    if (benchMaterials().front().valid) {
        return true;
    }
    state.SkipWithError("material data not readable: " PELMORA_MATERIAL_FILE);
    return false;
}

// The fallback alone on the first frame after a load, by a solver that has
// not seen the grid (the capped BiCGSTAB attempt before it is not timed).
void BM_FirstFallbackSolve(benchmark::State& state)
{
    if (!materialsReadable(state)) {
        return;
    }
    const CellGrid loaded = loadedGrid(state);
    for (auto _ : state) {
        state.PauseTiming();
        CellGrid grid = loaded;
        auto solver = std::make_unique<ConductionSolver>();
        solver->setTimeStep(timeStepFor(static_cast<int>(state.range(1))));
        solver->renumber(grid);
        solver->assemble(grid, benchMaterials());
        solver->buildMatrix();
        const double start = secondsNow();
        const double cpuStart = threadSecondsNow();
        const bool solved = solver->solveByFallback();
        state.counters["cpu_ms"] = 1e3 * (threadSecondsNow() - cpuStart);
        state.SetIterationTime(secondsNow() - start);
        if (!solved) {
            state.SkipWithError("the fallback found no solution");
            return;
        }
        state.counters["iterations"] = solver->fallback().lastIterations();
        solver.reset();
        state.ResumeTiming();
    }
    state.counters["unknowns"] = static_cast<double>(loaded.size() * loaded.front().size());
    reportPeakMemory(state);
}

// The same on a plate loaded again (a number key): the solver has solved
// this grid's fallback before, one untimed load ahead of the timed ones.
void BM_ReloadedFallbackSolve(benchmark::State& state)
{
    if (!materialsReadable(state)) {
        return;
    }
    const CellGrid loaded = loadedGrid(state);
    ConductionSolver solver;
    solver.setTimeStep(timeStepFor(static_cast<int>(state.range(1))));
    const auto load = [&](CellGrid& grid) {
        grid = loaded;
        solver.restart();
        solver.renumber(grid);
        solver.assemble(grid, benchMaterials());
        solver.buildMatrix();
    };
    CellGrid grid;
    load(grid);
    if (!solver.solveByFallback()) {
        state.SkipWithError("the fallback found no solution");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        load(grid);
        const double start = secondsNow();
        const double cpuStart = threadSecondsNow();
        const bool solved = solver.solveByFallback();
        state.counters["cpu_ms"] = 1e3 * (threadSecondsNow() - cpuStart);
        state.SetIterationTime(secondsNow() - start);
        if (!solved) {
            state.SkipWithError("the fallback found no solution");
            return;
        }
        state.counters["iterations"] = solver.fallback().lastIterations();
        state.ResumeTiming();
    }
    reportPeakMemory(state);
}

// Frames 3 to 10 after a load, timed one by one on the wall clock (the
// case's time is their mean, worst_ms the longest, median_ms the median of
// all repetitions' frames). With `heldFromStart` the
// first frame goes straight to the fallback (a cap of 0) and the frames after
// it are held on it, with the usual cap for its retries of BiCGSTAB; without,
// every frame is the ordinary step.
void timeFrames(benchmark::State& state, bool heldFromStart)
{
    if (!materialsReadable(state)) {
        return;
    }
    const CellGrid loaded = loadedGrid(state);
    constexpr int firstTimed = 3;
    constexpr int lastTimed = 10;
    double worst = 0.0;
    double first = 0.0;
    double direct = 0.0;
    double cpu = 0.0;
    double fallbackIterations = 0.0;
    std::vector<double> frameSeconds;
    for (auto _ : state) {
        CellGrid grid = loaded;
        auto solver = std::make_unique<ConductionSolver>();
        solver->setTimeStep(timeStepFor(static_cast<int>(state.range(1))));
        double timed = 0.0;
        for (int frame = 1; frame <= lastTimed; ++frame) {
            StepSettings settings;
            settings.iterationCap = heldFromStart && frame == 1 ? 0 : settings.iterationCap;
            solver->setStepSettings(settings);
            const double start = secondsNow();
            const double cpuStart = threadSecondsNow();
            solver->step(grid, benchMaterials());
            const double seconds = secondsNow() - start;
            const double cpuSeconds = threadSecondsNow() - cpuStart;
            if (!solver->lastStep().solved) {
                state.SkipWithError("a frame found no solution");
                return;
            }
            if (frame == 1) {
                first = std::max(first, seconds);
            }
            if (frame >= firstTimed) {
                frameSeconds.push_back(seconds);
                timed += seconds;
                cpu += cpuSeconds;
                worst = std::max(worst, seconds);
                direct += solver->lastStep().usedFallback ? 1.0 : 0.0;
                fallbackIterations += solver->lastStep().usedFallback ? solver->fallback().lastIterations() : 0;
            }
        }
        state.SetIterationTime(timed / (lastTimed - firstTimed + 1));
    }
    const auto frames = static_cast<double>(state.iterations() * (lastTimed - firstTimed + 1));
    state.counters["cpu_ms"] = 1e3 * cpu / frames;
    state.counters["worst_ms"] = 1e3 * worst;
    state.counters["first_ms"] = 1e3 * first;
    // The median frame: the retries of BiCGSTAB, which held frames make now
    // and then, weigh in the mean but not here.
    std::sort(frameSeconds.begin(), frameSeconds.end());
    if (!frameSeconds.empty()) {
        const std::size_t middle = frameSeconds.size() / 2;
        state.counters["median_ms"] =
            1e3 * (frameSeconds.size() % 2 == 1 ? frameSeconds[middle]
                                                : 0.5 * (frameSeconds[middle - 1] + frameSeconds[middle]));
    }
    state.counters["direct_share"] = direct / frames;
    // The fallback's iterations per frame it solved.
    state.counters["fallback_iterations"] = direct > 0.0 ? fallbackIterations / direct : 0.0;
    reportPeakMemory(state);
}

void BM_HeldFallbackFrames(benchmark::State& state)
{
    timeFrames(state, true);
}

void BM_DefaultFrames(benchmark::State& state)
{
    timeFrames(state, false);
}

void fallbackCases(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"ic", "dt_exp", "width"});
    for (int width : {1366, 3840}) {
        for (int initialCondition : {0, 2}) {
            for (int exponent : {-5, -6, -9, -47}) {
                b->Args({initialCondition, exponent, width});
            }
        }
    }
    b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
}

void defaultCases(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"ic", "dt_exp", "width"});
    for (int width : {1366, 3840}) {
        for (int initialCondition : {0, 2}) {
            b->Args({initialCondition, -3, width});
        }
    }
    b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
}

} // namespace

BENCHMARK(BM_FirstFallbackSolve)->Apply(fallbackCases);
BENCHMARK(BM_ReloadedFallbackSolve)->Apply(fallbackCases);
BENCHMARK(BM_HeldFallbackFrames)->Apply(fallbackCases);
BENCHMARK(BM_DefaultFrames)->Apply(defaultCases);

BENCHMARK_MAIN();
