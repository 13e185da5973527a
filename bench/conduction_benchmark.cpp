// Times the conduction step on the default 455 x 256 grid: a step some frames
// after a load, the first step after a load, the frames a user sees after a
// load, the part of a step that is not the BiCGSTAB solve, the fallback
// that stands in for BiCGSTAB where it gives no usable solution, and the
// products of the solve and their row-ordered copy; and the default choice of
// threads against one thread, on a quiet machine and beside a competing load;
// and the frames after a load on the grids of larger windows (BM_WindowSizes,
// one process per grid so that its peak resident memory is that grid's:
// --benchmark_filter='BM_WindowSizes/cols:1280/').
//
//   pelmora_benchmarks --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// Arguments of every case: the initial condition and the time step's decimal
// exponent, reached as the Up and Down keys reach it (by repeated float
// multiplication from 0.001). Exponent -47, 44 presses of Down, gives 0.
// The painted cases add a third: the strips of other materials painted across
// the plate (see Painting).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include <omp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BenchPlates.h"
#include "materials/MaterialFolder.h"
#include "solver/ConductionSolver.h"
#include "sim/InitialConditions.h"
#include "sim/PlateEditing.h"
#include "solver/RowParallelMatrix.h"

namespace {

constexpr unsigned windowWidth = 1366;
constexpr unsigned windowHeight = 768;
constexpr int warmUpSteps = 3;

const MaterialLibrary& materials() { return benchMaterials(); }

// What is painted over the loaded field: nothing, a copper strip, a steel
// strip, or both. Each strip is a brush stroke 5 cells wide across most of
// the plate's width, the copper one at a third of its height, the steel one
// at two thirds.
enum Painting { plain = 0, copperStrip = 1, steelStrip = 2, bothStrips = 3 };

void paint(CellGrid& grid, int painting)
{
    const double width = static_cast<double>(grid.size());
    const double height = static_cast<double>(grid.front().size());
    if ((painting & copperStrip) != 0) {
        paintMaterial(grid, PlatePoint{0.05 * width, height / 3.0}, PlatePoint{0.95 * width, height / 3.0}, 1);
    }
    if ((painting & steelStrip) != 0) {
        paintMaterial(grid, PlatePoint{0.05 * width, 2.0 * height / 3.0},
                      PlatePoint{0.95 * width, 2.0 * height / 3.0}, 2);
    }
}

// A freshly started program's field (rand() unseeded means seed 1), advanced
// by a few steps so that the timed step is not the one after a load.
struct Scene {
    CellGrid grid;
    ConductionSolver solver;
    CellGrid warmGrid;

    Scene(int initialCondition, int exponent, int painting = plain)
    {
        std::srand(1);
        fillInitialCondition(grid, initialCondition, windowWidth, windowHeight);
        paint(grid, painting);
        solver.setTimeStep(timeStepFor(exponent));
        for (int k = 0; k < warmUpSteps; ++k) {
            solver.step(grid, materials());
        }
        warmGrid = grid;
    }

    // The matrix of the next step, without solving it.
    void assembleMatrix()
    {
        solver.assemble(grid, materials());
        solver.buildMatrix();
    }

    // Puts the warmed-up field back, so every timed step does the same work:
    // the free cells' temperatures, which a step changes and which mark
    // nothing. No allocation.
    void restore()
    {
        for (std::size_t i = 0; i < grid.size(); ++i) {
            for (std::size_t j = 0; j < grid[i].size(); ++j) {
                const Cell& warm = warmGrid[i][j];
                if (!warm.fixedTemperature) {
                    grid.setTemperatures(i, j, warm.temperature, warm.previousTemperature);
                }
            }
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
    if (materials().front().valid && materials().size() == 3) {
        return true;
    }
    state.SkipWithError("material data not readable: " PELMORA_MATERIAL_FILE " and " PELMORA_MATERIAL_FOLDER);
    return false;
}

// What the timed steps of a case did, per step.
struct StepCounters {
    long long iterations = 0;
    long long attempts = 0;
    long long fallbackSolves = 0;

    void add(const ConductionSolver::StepStatistics& step)
    {
        iterations += step.iterations;
        attempts += step.attempts;
        fallbackSolves += step.usedFallback ? 1 : 0;
    }
    void report(benchmark::State& state) const
    {
        const auto steps = static_cast<double>(state.iterations());
        state.counters["bicgstab_iterations"] = static_cast<double>(iterations) / steps;
        state.counters["attempts"] = static_cast<double>(attempts) / steps;
        state.counters["direct_share"] = static_cast<double>(fallbackSolves) / steps;
    }
};

void timedStep(benchmark::State& state, int painting)
{
    if (!valid(state)) {
        return;
    }
    Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), painting);
    StepCounters counters;
    for (auto _ : state) {
        state.PauseTiming();
        scene.restore();
        state.ResumeTiming();
        scene.solver.step(scene.grid, materials());
        counters.add(scene.solver.lastStep());
    }
    counters.report(state);
    state.counters["unknowns"] = scene.solver.unknowns();
}

void BM_Step(benchmark::State& state)
{
    timedStep(state, plain);
}

// A step on a plate with strips of other materials: the third argument.
void BM_PaintedStep(benchmark::State& state)
{
    timedStep(state, static_cast<int>(state.range(2)));
}

// The first step after a load, by a solver that has not seen the grid: it
// numbers the cells, and a fallback analyses the pattern first.
void timeFirstStep(benchmark::State& state, int painting)
{
    if (!valid(state)) {
        return;
    }
    std::srand(1);
    CellGrid loaded;
    fillInitialCondition(loaded, static_cast<int>(state.range(0)), windowWidth, windowHeight);
    paint(loaded, painting);
    const float timeStep = timeStepFor(static_cast<int>(state.range(1)));
    CellGrid grid = loaded;
    StepCounters counters;
    for (auto _ : state) {
        state.PauseTiming();
        grid = loaded;  // into the existing columns: no allocation
        auto solver = std::make_unique<ConductionSolver>();
        solver->setTimeStep(timeStep);
        state.ResumeTiming();
        solver->restart();
        solver->step(grid, materials());
        state.PauseTiming();
        counters.add(solver->lastStep());
        solver.reset();  // its factor's memory is freed outside the timing
        state.ResumeTiming();
    }
    counters.report(state);
}

void BM_FirstStep(benchmark::State& state)
{
    timeFirstStep(state, plain);
}

void BM_PaintedFirstStep(benchmark::State& state)
{
    timeFirstStep(state, static_cast<int>(state.range(2)));
}

// The fallback alone on a warmed-up field's system: a refactorisation of the
// analysed pattern (analysed = 1), or analysis and factorisation by a solver
// that has not seen the pattern (analysed = 0). The painted variant's last
// argument is the strips (see Painting): there the step's fallback is
// BiCGSTAB on the LDL^T factor of the nearly symmetric system's symmetric
// part. A held frame's iterations on an earlier factor are timed by
// BM_LaterFrames.
void fallbackSolve(benchmark::State& state, int painting)
{
    if (!valid(state)) {
        return;
    }
    Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), painting);
    ConductionSolver& solver = scene.solver;
    solver.renumber(scene.grid);
    solver.assemble(scene.grid, materials());
    solver.buildMatrix();
    const Eigen::VectorXf start = solver.currentSolution();
    const bool analysed = state.range(2) != 0;
    if (analysed && !solver.solveByFallback()) {
        state.SkipWithError("the fallback failed");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        solver.startFrom(start);
        if (analysed) {
            solver.fallback().forgetFactorisation();
        } else {
            solver.fallback().forgetAnalysis();
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(solver.solveByFallback());
    }
    state.counters["cholesky"] = solver.fallback().usesCholesky() ? 1 : 0;
    state.counters["iterations"] = solver.fallback().lastIterations();
}

void BM_DirectSolve(benchmark::State& state)
{
    fallbackSolve(state, plain);
}

void BM_PaintedDirectSolve(benchmark::State& state)
{
    fallbackSolve(state, static_cast<int>(state.range(3)));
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
        solver.renumber(scene.grid);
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

// Runs the products on `threads` threads (0: all cores) and gives the count
// back when the case ends.
class ThreadCount {
public:
    explicit ThreadCount(long long threads)
        : count(threads > 0 ? static_cast<int>(threads) : omp_get_num_procs()), fixed(count)
    {
    }
    const int count;

private:
    const FixedProductThreads fixed;
};

// BM_Step on a chosen number of threads, in wall time: the products of the
// solve run on all of them.
void BM_StepOnThreads(benchmark::State& state)
{
    const ThreadCount threads(state.range(2));
    BM_Step(state);
    state.counters["threads"] = threads.count;
}

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// What a user sees after loading a condition at a time step: the first frame
// (numbering, and where BiCGSTAB fails, analysis and factorisation), the
// second, and then frames 3 to 10, each timed on the wall clock. The
// iteration's time is the mean of frames 3 to 10; counters give the worst of
// them and the first frame. One load per repetition.
void BM_LaterFrames(benchmark::State& state)
{
    if (!valid(state)) {
        return;
    }
    std::srand(1);
    CellGrid loaded;
    fillInitialCondition(loaded, static_cast<int>(state.range(0)), windowWidth, windowHeight);
    const float timeStep = timeStepFor(static_cast<int>(state.range(1)));
    constexpr int firstTimed = 3;
    constexpr int lastTimed = 10;
    double worst = 0.0;
    double first = 0.0;
    StepCounters counters;
    for (auto _ : state) {
        CellGrid grid = loaded;
        auto solver = std::make_unique<ConductionSolver>();
        solver->setTimeStep(timeStep);
        double timed = 0.0;
        for (int frame = 1; frame <= lastTimed; ++frame) {
            const double start = wallSeconds();
            solver->step(grid, materials());
            const double seconds = wallSeconds() - start;
            if (frame == 1) {
                first = std::max(first, seconds);
            }
            if (frame >= firstTimed) {
                timed += seconds;
                worst = std::max(worst, seconds);
                counters.add(solver->lastStep());
            }
        }
        state.SetIterationTime(timed / (lastTimed - firstTimed + 1));
    }
    const auto frames = static_cast<double>(state.iterations() * (lastTimed - firstTimed + 1));
    state.counters["bicgstab_iterations"] = static_cast<double>(counters.iterations) / frames;
    state.counters["direct_share"] = static_cast<double>(counters.fallbackSolves) / frames;
    state.counters["worst_ms"] = 1e3 * worst;
    state.counters["first_ms"] = 1e3 * first;
}

// One product of the default scene's matrix with a vector, as BiCGSTAB forms
// it (v = A y): by Eigen's column-major kernel (threads = -1), or through the
// row-ordered copy on 1 or all (0) threads.
void BM_Product(benchmark::State& state)
{
    if (!valid(state)) {
        return;
    }
    Scene scene(0, -3);
    scene.assembleMatrix();
    ConductionSolver& solver = scene.solver;
    const Eigen::VectorXf x = solver.currentSolution();
    Eigen::VectorXf y(x.size());
    if (state.range(0) < 0) {
        for (auto _ : state) {
            y.noalias() = solver.systemMatrix() * x;
            benchmark::ClobberMemory();
        }
        return;
    }
    const ThreadCount threads(state.range(0));
    RowParallelMatrix rows;
    rows.assign(solver.systemMatrix());
    for (auto _ : state) {
        y.noalias() = rows * x;
        benchmark::ClobberMemory();
    }
}

// The row-ordered copy of the default scene's matrix: made for a new pattern
// (refresh = 0), or refilled with the values of the same pattern (refresh =
// 1), the cost a frame pays.
void BM_RowCopy(benchmark::State& state)
{
    if (!valid(state)) {
        return;
    }
    Scene scene(0, -3);
    scene.assembleMatrix();
    ConductionSolver& solver = scene.solver;
    const ThreadCount threads(0);
    const bool refresh = state.range(0) != 0;
    auto rows = std::make_unique<RowParallelMatrix>();
    rows->assign(solver.systemMatrix());
    for (auto _ : state) {
        if (!refresh) {
            state.PauseTiming();
            rows = std::make_unique<RowParallelMatrix>();
            state.ResumeTiming();
        }
        rows->assign(solver.systemMatrix());
    }
}

// Busy-spinning child processes at normal priority, from construction to
// destruction: other programs keeping the cores busy.
class CompetingLoad {
public:
    explicit CompetingLoad(int processes)
    {
        for (int k = 0; k < processes; ++k) {
            const pid_t child = fork();
            if (child == 0) {
                // Ends with this process, however that ends.
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (getppid() == 1) {
                    _exit(0);
                }
                volatile unsigned long spins = 0;
                for (;;) {
                    spins = spins + 1;
                }
            }
            if (child > 0) {
                children.push_back(child);
            }
        }
    }
    ~CompetingLoad()
    {
        for (const pid_t child : children) {
            kill(child, SIGKILL);
        }
        for (const pid_t child : children) {
            waitpid(child, nullptr, 0);
        }
    }
    CompetingLoad(const CompetingLoad&) = delete;
    CompetingLoad& operator=(const CompetingLoad&) = delete;
    std::size_t size() const { return children.size(); }

private:
    std::vector<pid_t> children;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]));
}

double mean(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : std::accumulate(values.begin(), values.end(), 0.0) / values.size();
}

// The default scene's step (FixedBorder at 0.001), on the wall clock, with
// the thread count the products choose (the default) and on one thread, in
// three phases: quiet, beside one busy-spinning process per core that this
// case starts and stops, and quiet again. Within a phase, blocks of `steps`
// steps on the default and on one thread alternate, `rounds` times, so that
// both see the same machine. One solver throughout, as in the program: the default
// has to notice the load coming and going. Counters per phase: the medians
// and means (ms), default / one thread, and the share of the default's
// products that ran on many threads. The quiet phases are only as
// quiet as the machine: note its load average with the figures.
void BM_DefaultAgainstOneThread(benchmark::State& state)
{
    if (!valid(state)) {
        return;
    }
    if (const char* given = std::getenv("OMP_NUM_THREADS"); given != nullptr && given[0] != '\0') {
        state.SkipWithError("OMP_NUM_THREADS is set: the default would be that fixed count");
        return;
    }
    const auto rounds = static_cast<int>(state.range(0));
    const auto stepsPerBlock = static_cast<int>(state.range(1));
    Scene scene(0, -3);
    const char* phases[] = {"quiet", "loaded", "quiet_again"};
    for (auto _ : state) {
        for (int phase = 0; phase < 3; ++phase) {
            std::unique_ptr<CompetingLoad> load;
            if (phase == 1) {
                load = std::make_unique<CompetingLoad>(omp_get_num_procs());
            }
            std::vector<double> seconds[2];  // default, one thread
            RowParallelMatrix::ThreadUse defaultUse;
            for (int round = 0; round < rounds; ++round) {
                // Default first in even rounds, one thread first in odd ones,
                // so that a drifting load weighs on both alike.
                for (int block = 0; block < 2; ++block) {
                    const int one = block ^ (round % 2);
                    const FixedProductThreads fixed(one);  // 0: the measured choice
                    const RowParallelMatrix::ThreadUse before = RowParallelMatrix::threadUse();
                    for (int k = 0; k < stepsPerBlock; ++k) {
                        scene.restore();
                        const double start = wallSeconds();
                        scene.solver.step(scene.grid, materials());
                        seconds[one].push_back(wallSeconds() - start);
                    }
                    if (one == 0) {
                        const RowParallelMatrix::ThreadUse after = RowParallelMatrix::threadUse();
                        defaultUse.onOne += after.onOne - before.onOne;
                        defaultUse.onMany += after.onMany - before.onMany;
                    }
                }
            }
            const std::string name = phases[phase];
            state.counters[name + "_default_ms"] = 1e3 * median(seconds[0]);
            state.counters[name + "_one_ms"] = 1e3 * median(seconds[1]);
            state.counters[name + "_ratio"] = median(seconds[0]) / median(seconds[1]);
            state.counters[name + "_default_mean_ms"] = 1e3 * mean(seconds[0]);
            state.counters[name + "_one_mean_ms"] = 1e3 * mean(seconds[1]);
            state.counters[name + "_mean_ratio"] = mean(seconds[0]) / mean(seconds[1]);
            // The share of the default's products that ran on many threads.
            state.counters[name + "_default_many_share"] =
                static_cast<double>(defaultUse.onMany) / static_cast<double>(defaultUse.onOne + defaultUse.onMany);
            if (load) {
                state.counters["load_processes"] = static_cast<double>(load->size());
            }
        }
    }
}

// The nominal sizes whose grids a number key makes from a window of that
// size (a third of it in each direction): 455 x 256 on the opening window of
// 1366 x 768, 640 x 360 from 1920 x 1080, 853 x 480 from 2560 x 1440 and
// 1280 x 720 from 3840 x 2160.
constexpr unsigned nominalWidths[] = {1366, 1920, 2560, 3840};
constexpr unsigned nominalHeights[] = {768, 1080, 1440, 2160};

// The peak resident memory of this whole process so far, in MB: a process
// that ran one grid's cases alone gives that grid's peak.
double peakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kB on Linux
}

// What a user sees after loading a condition at a time step on the grid of a
// larger window, frame by frame on the wall clock, with the thread count the
// products choose. A case that times later frames (frames > 1) reports the
// median of frames 3 to `frames`, with the first frame as first_ms; one that
// times only the first frame reports it. One load per iteration, so each
// repetition is a fresh program's frames. Arguments: the grid's columns (one
// of those the nominal sizes above give), the initial condition, the time
// step's exponent and the frames run.
void BM_WindowSizes(benchmark::State& state)
{
    if (!valid(state)) {
        return;
    }
    const auto columns = static_cast<unsigned>(state.range(0));
    std::size_t size = 0;
    while (size + 1 < std::size(nominalWidths) && nominalWidths[size] / nominalPixelsPerCell != columns) {
        ++size;
    }
    std::srand(1);
    CellGrid loaded;
    fillInitialCondition(loaded, static_cast<int>(state.range(1)), nominalWidths[size], nominalHeights[size]);
    if (loaded.size() != columns) {
        state.SkipWithError("no nominal size gives that many columns");
        return;
    }
    const float timeStep = timeStepFor(static_cast<int>(state.range(2)));
    const auto frames = static_cast<int>(state.range(3));
    constexpr int firstTimed = 3;
    StepCounters counters;
    std::vector<double> later;
    double first = 0.0;
    for (auto _ : state) {
        CellGrid grid = loaded;
        auto solver = std::make_unique<ConductionSolver>();
        solver->setTimeStep(timeStep);
        later.clear();
        for (int frame = 1; frame <= frames; ++frame) {
            const double start = wallSeconds();
            solver->step(grid, materials());
            const double seconds = wallSeconds() - start;
            if (frame == 1) {
                first = seconds;
            }
            if (frame >= firstTimed) {
                later.push_back(seconds);
                counters.add(solver->lastStep());
            }
        }
        state.SetIterationTime(frames >= firstTimed ? median(later) : first);
        state.counters["first_ms"] = 1e3 * first;
        if (frames < firstTimed) {
            counters.add(solver->lastStep());
        }
    }
    const auto counted = static_cast<double>(state.iterations() * std::max(1, frames - firstTimed + 1));
    state.counters["bicgstab_iterations"] = static_cast<double>(counters.iterations) / counted;
    state.counters["direct_share"] = static_cast<double>(counters.fallbackSolves) / counted;
    state.counters["cells"] = static_cast<double>(loaded.size() * loaded.front().size());
    state.counters["peak_rss_mb"] = peakResidentMegabytes();
}

// Every grid, FixedBorder and HotBlock: the default time step's frames 3 to
// 12, the held fallback's frames 3 to 12 at Down x 3 (with its first frame),
// and the first frame alone at Down x 2, 4 and 6.
void windowSizeCases(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"cols", "ic", "dt_exp", "frames"});
    for (const unsigned width : nominalWidths) {
        for (const int initialCondition : {0, 2}) {
            const auto columns = static_cast<long long>(width / nominalPixelsPerCell);
            b->Args({columns, initialCondition, -3, 12});
            b->Args({columns, initialCondition, -6, 12});
            for (const int exponent : {-5, -7, -9}) {
                b->Args({columns, initialCondition, exponent, 1});
            }
        }
    }
    b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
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

// Tiny time steps, where single-precision BiCGSTAB is slow or fails and the
// fallback takes over: Down pressed 2, 3, 4, 6 and 44 times.
void tinyTimeStepCases(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"ic", "dt_exp"});
    for (int initialCondition : {0, 1}) {
        for (int exponent : {-5, -6, -7, -9, -47}) {
            b->Args({initialCondition, exponent});
        }
    }
    b->Unit(benchmark::kMillisecond);
}

// The default scene and a slower ordinary step, on one thread and on all.
void threadCases(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"ic", "dt_exp", "threads"});
    for (int exponent : {-3, -4}) {
        for (int threads : {1, 0}) {
            b->Args({0, exponent, threads});
        }
    }
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Every condition at Down pressed 2, 3, 4, 6 and 44 times.
void frameCases(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"ic", "dt_exp"});
    for (int initialCondition = 0; initialCondition < 6; ++initialCondition) {
        for (int exponent : {-5, -6, -7, -9, -47}) {
            b->Args({initialCondition, exponent});
        }
    }
    b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
    b->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

void directSolveCases(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"ic", "dt_exp", "analysed"});
    for (int initialCondition : {0, 1, 2, 3, 4, 5}) {
        b->Args({initialCondition, -6, 1});
    }
    for (int initialCondition : {0, 1}) {
        b->Args({initialCondition, -6, 0});
        b->Args({initialCondition, -47, 0});
    }
    b->Unit(benchmark::kMillisecond);
}

// The default scene with a copper strip, with a steel strip and with both,
// at the ordinary time steps.
void paintedStepCases(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"ic", "dt_exp", "paint"});
    for (int painting : {plain, copperStrip, steelStrip, bothStrips}) {
        for (int exponent : {-1, -2, -3, -4}) {
            b->Args({0, exponent, painting});
        }
    }
    b->Unit(benchmark::kMillisecond);
}

// Both strips at the tiny time steps, where the fallback (BiCGSTAB on the
// symmetric part's factor) takes over.
void paintedTinyTimeStepCases(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"ic", "dt_exp", "paint"});
    for (int initialCondition : {0, 1}) {
        for (int exponent : {-5, -6, -7, -9, -47}) {
            b->Args({initialCondition, exponent, bothStrips});
        }
    }
    b->Unit(benchmark::kMillisecond);
}

// The default scene without and with both strips.
void paintedDirectSolveCases(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"ic", "dt_exp", "analysed", "paint"});
    for (int analysed : {1, 0}) {
        for (int painting : {plain, bothStrips}) {
            b->Args({0, -6, analysed, painting});
        }
    }
    b->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_PaintedDirectSolve)->Apply(paintedDirectSolveCases);
BENCHMARK(BM_PaintedStep)->Apply(paintedStepCases);
BENCHMARK(BM_PaintedStep)->Apply(paintedTinyTimeStepCases);
BENCHMARK(BM_PaintedFirstStep)->Apply(paintedTinyTimeStepCases);
BENCHMARK(BM_Step)->Apply(stepCases);
BENCHMARK(BM_Step)->Apply(tinyTimeStepCases);
BENCHMARK(BM_FirstStep)->Apply(tinyTimeStepCases);
BENCHMARK(BM_DirectSolve)->Apply(directSolveCases);
BENCHMARK(BM_OutsideSolve)->Apply(stepCases)->UseManualTime();
BENCHMARK(BM_StepOnThreads)->Apply(threadCases);
BENCHMARK(BM_LaterFrames)->Apply(frameCases);
BENCHMARK(BM_Product)->ArgName("threads")->Arg(-1)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_DefaultAgainstOneThread)
    ->ArgNames({"rounds", "steps"})
    ->Args({10, 8})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(BM_WindowSizes)->Apply(windowSizeCases);
BENCHMARK(BM_RowCopy)->ArgName("refresh")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
