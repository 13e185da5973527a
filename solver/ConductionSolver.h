#pragma once

#include <cstdint>
#include <vector>

#include <Eigen/Sparse>

#include "sim/CellGrid.h"
#include "FallbackSolver.h"
#include "RowParallelMatrix.h"
#include "TripletSlots.h"
#include "materials/MaterialLibrary.h"

struct StepSettings {
    // BiCGSTAB's tolerance on the residual relative to the right-hand side's:
    // 2^-23, single precision's epsilon.
    float tolerance = 1.1920929e-07f;
    // Attempts in one step, each from the last one's result.
    int maximumAttempts = 1000;
    // BiCGSTAB iterations allowed in one step, over all its attempts, counted
    // as performed (see solve()).
    long long iterationCap = 300;
    // The frames held on the fallback try BiCGSTAB again with at most this
    // many iterations, at intervals that double up to the longest (see
    // bicgstabAllowance()).
    long long retryIterationCap = 50;
    int longestRetryInterval = 16;
    // How far a solution may lie outside the range that bounds the exact one,
    // in shares of the range's width and of its largest magnitude:
    // BiCGSTAB's, with room for its tolerance and single-precision rounding,
    // and the fallback's, which rejects only what is no solution at all (see
    // solveByFallback()).
    struct Slack {
        float range;
        float magnitude;
    };
    Slack bicgstabSlack{0.01f, 1e-4f};
    Slack fallbackSlack{1.0f, 0.1f};
};

// Advances a CellGrid by one implicit time step of 2-D heat conduction: one
// equation per free cell from a five-point stencil, solved with BiCGSTAB, and
// where that gives no usable solution, by the fallback's solve of the same
// system in double precision.
class ConductionSolver {
public:
    using SparseMatrix = Eigen::SparseMatrix<float>;

    explicit ConductionSolver(const StepSettings& step = {}, const FallbackSettings& fallback = {})
        : settings(step), fallbackSolver(fallback)
    {
    }

    // What the last step did, for benchmarks and tests.
    struct StepStatistics {
        int attempts = 0;  // BiCGSTAB attempts
        long long iterations = 0;  // BiCGSTAB iterations performed, over all attempts
        bool converged = false;  // BiCGSTAB's solution was usable
        bool usedFallback = false;  // the fallback ran
        bool skippedBiCGSTAB = false;  // the fallback ran without a BiCGSTAB attempt first
        bool factorised = false;  // the fallback made its factor or multigrid hierarchy of this frame's values
        bool solved = false;  // new temperatures were written back
    };

    // Rebuilds the system first when the grid's structure is not the one
    // last numbered, or after restart().
    void step(CellGrid& grid, const MaterialLibrary& materials);

    // The user's reset (the number keys): the next step that runs starts as
    // on a new plate, numbering afresh and forgetting the warm starts, the
    // held fallback and the reported failure.
    void restart() { restartPending = true; }

    // The stages of a step, in order. Public so that benchmarks can time the
    // work around the linear solve on its own. renumber returns whether it
    // rebuilt.
    bool renumber(const CellGrid& grid);
    void assemble(const CellGrid& grid, const MaterialLibrary& materials);
    void buildMatrix();
    bool solve();  // BiCGSTAB within the iteration cap; false: no usable solution
    bool solve(long long cap);  // the same within `cap` iterations
    bool solveByFallback();  // false: no solution at all (see there)
    void writeBack(CellGrid& grid) const;

    // The time step in seconds.
    float timeStep() const { return stepSize; }
    void setTimeStep(float seconds) { stepSize = seconds; }
    // The step's settings, read at every step: a change holds from the next.
    const StepSettings& stepSettings() const { return settings; }
    void setStepSettings(const StepSettings& step) { settings = step; }

    // The assembled system of the last numbering and assembly: the unknown of
    // each cell (-1 for a fixed one), the matrix, its right-hand side, and
    // the solution (the starting point until a solve).
    std::int32_t unknowns() const { return unknownCount; }
    const std::vector<std::vector<std::int32_t>>& numbering() const { return unknownIndex; }
    const SparseMatrix& systemMatrix() const { return matrix; }
    const Eigen::VectorXf& rightHandSide() const { return rhs; }
    const Eigen::VectorXf& currentSolution() const { return solution; }
    // The next solve starts from `guess` instead.
    void startFrom(const Eigen::VectorXf& guess) { solution = guess; }
    // The entries the first assembly after a rebuild listed, in order, until
    // the matrix is built from them (buildMatrix() lets them go).
    const std::vector<Eigen::Triplet<float>>& listedEntries() const { return triplets; }

    const StepStatistics& lastStep() const { return statistics; }
    // Whether two adjacent cells hold different materials, found at a
    // rebuild.
    bool mixedMaterials() const { return plateMixed; }
    // The fallback: its counters, and (for benchmarks) what it forgets.
    const FallbackSolver& fallback() const { return fallbackSolver; }
    FallbackSolver& fallback() { return fallbackSolver; }

private:
    std::int32_t unknownCount = 0;
    std::vector<std::vector<std::int32_t>> unknownIndex;
    SparseMatrix matrix;
    Eigen::VectorXf rhs;
    Eigen::VectorXf solution;
    std::vector<Eigen::Triplet<float>> triplets;
    float stepSize = 0.001f;

    StepStatistics statistics;
    StepSettings settings;

    // Whether two adjacent cells hold different materials, found at a
    // rebuild (painting a material changes the grid and so asks for one).
    bool plateMixed = false;
    // Whether an assembly since the last numbering weighed a face other than
    // 0.25 (two cells' conductivities differ): the fallback's row scale is
    // then no power of two.
    bool conductivityVaries = false;

    FallbackSolver fallbackSolver;

    void numberCells(const CellGrid& grid);
    void startSystem();
    // The diagonal term s of every unknown, parked in rhs, and what the
    // stencil needs of the materials.
    void assembleDiagonals(const CellGrid& grid, const MaterialLibrary& materials);
    template <bool inPlace>
    void assembleStencil(const CellGrid& grid);
    // The BiCGSTAB iterations this frame allows, 0 for none, and what the
    // frame's outcome means for the next.
    long long bicgstabAllowance(bool renumbered);
    void holdFallback();
    // Whether the fixed cell (i, j) is next to a free cell, and whether to one
    // of another material.
    bool bordersFreeCell(std::size_t i, std::size_t j) const;
    bool bordersOtherFreeMaterial(const CellGrid& grid, std::size_t i, std::size_t j) const;
    void findCellShares(const CellGrid& grid);
    // Where every face weighs 0.25: the fallback's plain row scale.
    void findMirroredRows(const CellGrid& grid);

    // Whether the solution lies within the range that bounds the exact one,
    // widened by `slack`.
    bool solutionWithinBounds(const StepSettings::Slack& slack) const;

    // The grid structure the numbering is of, and whether restart() asks for
    // a rebuild anyway.
    std::uint64_t numberedRevision = 0;
    bool restartPending = false;

    // Set when the warning has been written, so a persisting failure writes
    // one line until the next reset rather than one per frame.
    bool failureReported = false;

    // What bounds an exact solution: the range of the fixed temperatures and
    // whether some slot names no cell (both found at a rebuild), and the range
    // of the free cells' previous temperatures (found during assembly).
    float fixedLowest = 0.0f;
    float fixedHighest = 0.0f;
    bool slotMayBeMissing = false;
    float previousLowest = 0.0f;
    float previousHighest = 0.0f;

    // The conductivity of every free cell and of every fixed cell next to a
    // free cell, at its temperature, one column after another.
    std::vector<float> conductivity;
    // Per unknown: the share of a cell it stands for (1, or a half per
    // mirrored slot). The row scale handed to the fallback: where faces
    // weigh differently made each solve, elsewhere at the rebuild.
    Eigen::VectorXd cellShare;
    Eigen::VectorXd plainScale;
    Eigen::VectorXd fallbackScale;

    // The starting point of the current attempt; swapped with solution, so
    // keeping it costs no copy.
    Eigen::VectorXf attemptStart;

    // Where each assembled entry lands in `matrix`, and the row-ordered copy
    // of `matrix` that BiCGSTAB's products read; both made at the first build
    // after a rebuild.
    TripletSlots tripletSlots;
    RowParallelMatrix rowMatrix;
    bool patternBuilt = false;

    // Frames going straight to the fallback: since when, at which time step,
    // and when BiCGSTAB is tried again.
    bool fallbackHeld = false;
    float heldTimeStep = 0.0f;
    int heldFrames = 0;
    int retryInterval = 1;
    int nextRetry = 1;
};
