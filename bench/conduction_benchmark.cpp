// Times the conduction step on the default 455 x 256 grid, and separately the
// part of it that is not the BiCGSTAB solve.
//
//   pelmora_benchmarks --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// Arguments of every case: the initial condition and the time step's decimal
// exponent, reached as the Up and Down keys reach it (by repeated float
// multiplication from 0.001).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstdlib>

#include "sim/ConductionSolver.h"
#include "sim/InitialConditions.h"

namespace {

constexpr unsigned windowWidth = 1366;
constexpr unsigned windowHeight = 768;
constexpr int warmUpSteps = 3;

const MaterialLibrary& materials()
{
    static const MaterialLibrary library{Material(PELMORA_MATERIAL_FILE)};
    return library;
}

float timeStepFor(int exponent)
{
    float timeStep = ConductionSolver().timeStep;  // 0.001
    for (int e = -3; e < exponent; ++e) {
        timeStep *= 10.0f;
    }
    for (int e = -3; e > exponent; --e) {
        timeStep *= 0.1f;
    }
    return timeStep;
}

// A freshly started program's field (rand() unseeded means seed 1), advanced
// by a few steps so that the timed step is not the one after a load.
struct Scene {
    CellGrid grid;
    ConductionSolver solver;
    CellGrid warmGrid;

    Scene(int initialCondition, int exponent)
    {
        std::srand(1);
        fillInitialCondition(grid, initialCondition, windowWidth, windowHeight);
        solver.timeStep = timeStepFor(exponent);
        for (int k = 0; k < warmUpSteps; ++k) {
            solver.step(grid, materials(), k == 0);
        }
        warmGrid = grid;
    }

    // Puts the warmed-up field back, so every timed step does the same work.
    // Copies element by element into the existing columns: no allocation.
    void restore()
    {
        for (std::size_t i = 0; i < grid.size(); ++i) {
            std::copy(warmGrid[i].begin(), warmGrid[i].end(), grid[i].begin());
        }
    }
};

// The machine may be shared: CPU time of this thread, not wall time, so that
// waiting for a core is not counted as work.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

bool valid(benchmark::State& state)
{
    if (materials().front().valid) {
        return true;
    }
    state.SkipWithError("material data file not readable: " PELMORA_MATERIAL_FILE);
    return false;
}

void BM_Step(benchmark::State& state)
{
    if (!valid(state)) {
        return;
    }
    Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    long long iterations = 0;
    long long attempts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scene.restore();
        state.ResumeTiming();
        scene.solver.step(scene.grid, materials(), false);
        iterations += scene.solver.lastStep.iterations;
        attempts += scene.solver.lastStep.attempts;
    }
    const auto steps = static_cast<double>(state.iterations());
    state.counters["bicgstab_iterations"] = static_cast<double>(iterations) / steps;
    state.counters["attempts"] = static_cast<double>(attempts) / steps;
    state.counters["unknowns"] = scene.solver.unknownCount;
}

// Runs a whole step stage by stage but reports only the CPU time of the
// stages around the solve: renumbering check, assembly, matrix build and
// write-back. Their share of the step is measured in the same run.
void BM_OutsideSolve(benchmark::State& state)
{
    if (!valid(state)) {
        return;
    }
    Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    ConductionSolver& solver = scene.solver;
    double assembleSeconds = 0.0;  // renumbering check and assembly
    double matrixSeconds = 0.0;
    double solveSeconds = 0.0;
    double writeBackSeconds = 0.0;
    for (auto _ : state) {
        scene.restore();
        const double start = threadSeconds();
        solver.renumber(scene.grid, false);
        solver.assemble(scene.grid, materials());
        const double matrixStart = threadSeconds();
        solver.buildMatrix();
        const double solveStart = threadSeconds();
        benchmark::DoNotOptimize(solver.solve());
        const double solveEnd = threadSeconds();
        solver.writeBack(scene.grid);
        benchmark::ClobberMemory();
        const double end = threadSeconds();

        assembleSeconds += matrixStart - start;
        matrixSeconds += solveStart - matrixStart;
        solveSeconds += solveEnd - solveStart;
        writeBackSeconds += end - solveEnd;
        state.SetIterationTime((solveStart - start) + (end - solveEnd));
    }
    const double outside = assembleSeconds + matrixSeconds + writeBackSeconds;
    const double steps = static_cast<double>(state.iterations());
    state.counters["outside_share"] = outside / (outside + solveSeconds);
    state.counters["assemble_ms"] = 1e3 * assembleSeconds / steps;
    state.counters["matrix_ms"] = 1e3 * matrixSeconds / steps;
    state.counters["writeback_ms"] = 1e3 * writeBackSeconds / steps;
    state.counters["solve_ms"] = 1e3 * solveSeconds / steps;
}

void stepCases(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"ic", "dt_exp"});
    for (int initialCondition : {0, 1, 2, 5}) {
        for (int exponent : {-1, -2, -3, -4}) {
            b->Args({initialCondition, exponent});
        }
    }
    b->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_Step)->Apply(stepCases);
BENCHMARK(BM_OutsideSolve)->Apply(stepCases)->UseManualTime();

BENCHMARK_MAIN();
