#pragma once

#include <cstdint>
#include <vector>

#include <Eigen/Sparse>

#include "CellGrid.h"
#include "materials/MaterialLibrary.h"

// Advances a CellGrid by one implicit time step of 2-D heat conduction: one
// equation per free cell from a five-point stencil, solved with BiCGSTAB.
class ConductionSolver {
public:
    using SparseMatrix = Eigen::SparseMatrix<float>;

    // What the last step did, for benchmarks and tests.
    struct StepStatistics {
        int attempts = 0;
        long long iterations = 0;  // summed over the attempts, as BiCGSTAB counts them
        bool solved = false;  // the last attempt reached the tolerance
        bool brokeDown = false;  // an attempt returned a non-finite value
        bool stalled = false;  // an attempt did not lower the true residual and was dropped
        bool capped = false;  // the step's iteration cap ended the attempts
        bool repeated = false;  // the system of a failed solve came back unchanged: not solved again
        bool outOfBounds = false;  // the solution left the range of the data: not written back
    };

    void step(CellGrid& grid, const MaterialLibrary& materials, bool resetSolver);

    // The stages of a step, in order. Public so that benchmarks can time the
    // work around the linear solve on its own.
    bool renumber(const CellGrid& grid, bool resetSolver);
    void assemble(const CellGrid& grid, const MaterialLibrary& materials);
    void buildMatrix();
    bool solve();  // false: nothing may be written back
    void writeBack(CellGrid& grid) const;

    std::int32_t unknownCount = 0;
    std::vector<std::vector<std::int32_t>> unknownIndex;
    SparseMatrix matrix;
    Eigen::VectorXf rhs;
    Eigen::VectorXf solution;
    std::vector<Eigen::Triplet<float>> triplets;
    float timeStep = 0.001f;

    StepStatistics lastStep;

    // BiCGSTAB iterations allowed in one step, over all its attempts, per
    // column plus row of the grid (see solve()).
    static constexpr long long iterationsPerGridLine = 16;

private:
    bool solutionWithinBounds() const;
    bool repeatsFailedSolve() const;
    void rememberFailedSolve(const Eigen::VectorXf& guess);
    float residualNorm(const Eigen::VectorXf& x) const;

    // Set when a breakdown has been reported, so a persisting breakdown
    // writes one line until the next reset rather than one per frame.
    bool breakdownReported = false;

    // What bounds an exact solution: the range of the fixed temperatures and
    // whether some slot names no cell (both found at a rebuild), and the range
    // of the free cells' previous temperatures (found during assembly).
    float fixedLowest = 0.0f;
    float fixedHighest = 0.0f;
    bool slotMayBeMissing = false;
    float previousLowest = 0.0f;
    float previousHighest = 0.0f;

    long long iterationCap = 0;
    // The starting point of the current attempt; swapped with solution, so
    // keeping it costs no copy.
    Eigen::VectorXf attemptStart;

    // The last system whose solve changed nothing (a breakdown, or a first
    // attempt without progress). Solving it again would repeat the same
    // computation bit for bit, so an unchanged system is not solved again.
    bool failedSolveKnown = false;
    bool failedSolveBrokeDown = false;
    bool failedSolveOutOfBounds = false;
    SparseMatrix failedMatrix;
    Eigen::VectorXf failedRhs;
    Eigen::VectorXf failedGuess;
};
