/*
 * Turns each free cell into one linear equation and solves them together to advance the
 * temperatures. The stages that step() calls hand their results on through the members, so they
 * must run in its order. unknownIndex ties the stages together: it maps a cell to its row in the
 * system, or to -1 for a fixed cell.
 */
#include "ConductionSolver.h"

#include <iostream>

namespace {

// Eigen compares this with the residual relative to the norm of the right-hand side.
constexpr float tolerance = 1.1920929e-07f;  // 2^-23
constexpr int maximumAttempts = 1000;
constexpr float neighbourWeight = 0.25f;

} // namespace

// Numbers the free cells column by column from the top: a first column of fixed, free, free, fixed
// gets -1, 0, 1, -1. Only the shape is compared, so a caller that changes which cells are fixed
// must pass resetSolver. Returns whether the numbering was rebuilt.
bool ConductionSolver::renumber(const CellGrid& grid, bool resetSolver)
{
    // Besides the column count, a changed column length also invalidates the
    // numbering: reusing it would read past the end of a column.
    const bool sameShape = unknownIndex.size() == grid.size() &&
                           (grid.empty() || unknownIndex.front().size() == grid.front().size());
    if (sameShape && !resetSolver) {
        return false;
    }

    unknownCount = 0;
    unknownIndex.clear();
    for (const auto& column : grid) {
        unknownIndex.emplace_back();
        auto& indices = unknownIndex.back();
        indices.reserve(column.size());
        for (const Cell& cell : column) {
            if (cell.fixedTemperature) {
                indices.push_back(-1);
            } else {
                indices.push_back(unknownCount++);
            }
        }
    }
    matrix.resize(unknownCount, unknownCount);
    rhs.resize(unknownCount);
    solution.resize(unknownCount);
    breakdownReported = false;
    return true;
}

void ConductionSolver::assemble(const CellGrid& grid, const MaterialLibrary& materials)
{
    triplets.clear();
    const auto columns = static_cast<std::int64_t>(grid.size());
    const auto rows = columns > 0 ? static_cast<std::int64_t>(grid.front().size()) : 0;

    for (std::int64_t i = 0; i < columns; ++i) {
        const auto& column = grid[i];
        const auto& columnIndex = unknownIndex[i];
        for (std::int64_t j = 0; j < rows; ++j) {
            const std::int32_t p = columnIndex[j];
            if (p == -1) {
                continue;
            }
            const Cell& cell = column[j];
            // The current field is the starting guess. Taking it from the grid at every step also
            // discards any NaN that a failed solve left in solution.
            solution[p] = cell.temperature;

            // Slots in order: above, below, left, right. An insulator on the
            // edge mirrors a missing neighbour; any other missing neighbour
            // (an edge cell that is neither fixed nor insulating, or a grid too
            // small to have a mirror) contributes nothing.
            const std::int64_t slots[4][2] = {{i, j - 1}, {i, j + 1}, {i - 1, j}, {i + 1, j}};
            float sum = 0.0f;
            for (const auto& slot : slots) {
                std::int64_t si = slot[0];
                std::int64_t sj = slot[1];
                // At j = 0 the slot above becomes row 1, which the slot below names too, so that
                // neighbour counts twice. With a single row, -1 becomes 1 and then -1 again, and
                // the range check below drops it.
                if (cell.insulator) {
                    if (sj < 0) sj = 1;
                    if (sj >= rows) sj = rows - 2;
                    if (si < 0) si = 1;
                    if (si >= columns) si = columns - 2;
                }
                if (si < 0 || si >= columns || sj < 0 || sj >= rows) {
                    continue;
                }
                const Cell& neighbour = grid[si][sj];
                if (neighbour.fixedTemperature) {
                    // A fixed temperature is known, so its term moves to the right-hand side: a
                    // neighbour at 200 adds 50.
                    sum = neighbourWeight * neighbour.temperature + sum;
                } else {
                    triplets.emplace_back(p, unknownIndex[si][sj], -neighbourWeight);
                }
            }

            const Material& material = materials[cell.materialIndex];
            const float temperature = cell.temperature;
            const float density = material.densityAt(temperature);
            float a = density * timeStep;
            const float heatCapacity = material.heatCapacityAt(temperature);
            a = heatCapacity * a;
            const float conductivity = material.thermalConductivityAt(temperature);
            const float s = a / conductivity;

            // The row reads (s + 1) T - 0.25 * (free neighbours) = s * previous + 0.25 * (fixed
            // neighbours). With s = 4, a previous temperature of 200 and four fixed neighbours at
            // 300, that is 5 T = 800 + 300, so T = 220.
            rhs[p] = cell.previousTemperature * s + sum;
            triplets.emplace_back(p, p, s + 1.0f);
        }
    }
}

void ConductionSolver::buildMatrix()
{
    // Triplets for the same position are summed, so a neighbour named twice by a mirror gets -0.5.
    matrix.setFromTriplets(triplets.begin(), triplets.end());
}

// Restarts BiCGSTAB from its latest result until it converges or the attempts run out. Running out
// still returns true, with lastStep.solved left false; only a non-finite result returns false.
bool ConductionSolver::solve()
{
    Eigen::BiCGSTAB<SparseMatrix, Eigen::DiagonalPreconditioner<float>> bicgstab;
    bicgstab.setTolerance(tolerance);
    bicgstab.setMaxIterations(unknownCount);
    bicgstab.compute(matrix);

    for (int attempt = 1; attempt <= maximumAttempts; ++attempt) {
        solution = bicgstab.solveWithGuess(rhs, solution);
        lastStep.attempts = attempt;
        lastStep.iterations += bicgstab.iterations();
        // A breakdown leaves NaN or infinity behind, and later attempts start
        // from it, so they cannot recover: keep the previous field instead.
        if (!solution.allFinite()) {
            lastStep.brokeDown = true;
            return false;
        }
        if (bicgstab.info() == Eigen::Success) {
            lastStep.solved = true;
            break;
        }
    }
    return true;
}

void ConductionSolver::writeBack(CellGrid& grid) const
{
    for (std::size_t i = 0; i < grid.size(); ++i) {
        auto& column = grid[i];
        const auto& columnIndex = unknownIndex[i];
        for (std::size_t j = 0; j < column.size(); ++j) {
            const std::int32_t p = columnIndex[j];
            if (p != -1) {
                // The old value must be saved before the next line replaces it, since the next
                // assembly reads it.
                column[j].previousTemperature = column[j].temperature;
                column[j].temperature = solution[p];
            }
        }
    }
}

void ConductionSolver::step(CellGrid& grid, const MaterialLibrary& materials, bool resetSolver)
{
    // solve() adds to the iteration count, so the statistics must start from zero.
    lastStep = StepStatistics{};
    renumber(grid, resetSolver);
    // An empty grid or one of fixed cells only has nothing to solve.
    if (unknownCount == 0) {
        return;
    }
    assemble(grid, materials);
    buildMatrix();
    if (solve()) {
        writeBack(grid);
    } else if (!breakdownReported) {
        breakdownReported = true;
        std::cout << "Warning: the linear solver broke down at time step " << timeStep
                  << "; the temperatures were left unchanged." << std::endl;
    }
}
