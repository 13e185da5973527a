#include "ConductionSolver.h"

#include "CappedJacobiPreconditioner.h"
#include "messages/MessageSink.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A face's weight where both cells conduct alike: the five-point stencil's.
constexpr float neighbourWeight = 0.25f;

} // namespace

bool ConductionSolver::renumber(const CellGrid& grid)
{
    // The shape is compared too: a column resized in place, bypassing the
    // mark, must not make the numbering read past its end.
    const bool sameShape = unknownIndex.size() == grid.size() &&
                           (grid.empty() || unknownIndex.front().size() == grid.front().size());
    if (sameShape && !restartPending && numberedRevision == grid.structureRevision()) {
        return false;
    }
    numberedRevision = grid.structureRevision();
    restartPending = false;
    numberCells(grid);
    conductivity.resize(grid.empty() ? 0 : grid.size() * grid.front().size());
    findCellShares(grid);
    findMirroredRows(grid);
    startSystem();
    return true;
}

// Numbers the free cells column by column, and finds what stays as it is
// until the next rebuild: the fixed cells' part of the solution's bounds,
// whether a slot can name no cell, and whether the plate is mixed.
void ConductionSolver::numberCells(const CellGrid& grid)
{
    unknownCount = 0;
    unknownIndex.clear();
    const std::size_t columnCount = grid.size();
    const std::size_t rowCount = grid.empty() ? 0 : grid.front().size();
    fixedLowest = std::numeric_limits<float>::max();
    fixedHighest = std::numeric_limits<float>::lowest();
    slotMayBeMissing = columnCount < 2 || rowCount < 2;
    plateMixed = false;
    for (std::size_t i = 0; i < columnCount; ++i) {
        const auto& column = grid[i];
        unknownIndex.emplace_back();
        auto& indices = unknownIndex.back();
        indices.reserve(column.size());
        for (std::size_t j = 0; j < column.size(); ++j) {
            const Cell& cell = column[j];
            if (cell.fixedTemperature) {
                indices.push_back(-1);
                fixedLowest = std::min(fixedLowest, cell.temperature);
                fixedHighest = std::max(fixedHighest, cell.temperature);
            } else {
                indices.push_back(unknownCount++);
                slotMayBeMissing =
                    slotMayBeMissing || (isEdgeCell(i, j, columnCount, rowCount) && !cell.insulator);
            }
            // Every slot, mirrored or not, names a cell next to its own, so a
            // face between materials is a pair of adjacent cells.
            plateMixed = plateMixed || differsRightOrBelow(grid, i, j);
        }
    }
}

// A new system's vectors, and everything kept from the last numbering
// forgotten: the matrix's pattern, the fallback's factor, the reported
// failure.
void ConductionSolver::startSystem()
{
    matrix.resize(unknownCount, unknownCount);
    rhs.resize(unknownCount);
    solution.resize(unknownCount);
    attemptStart.resize(unknownCount);
    fallbackSolver.reset();
    conductivityVaries = false;
    patternBuilt = false;
    failureReported = false;
}

void ConductionSolver::findCellShares(const CellGrid& grid)
{
    // An edge insulator's mirror stands for the half of a cell beyond the
    // edge: the insulator is half a cell of the plate, a corner a quarter.
    const std::size_t columns = grid.size();
    const std::size_t rows = columns > 0 ? grid.front().size() : 0;
    cellShare.resize(unknownCount);
    fallbackScale.resize(unknownCount);
    for (std::size_t i = 0; i < columns; ++i) {
        for (std::size_t j = 0; j < rows; ++j) {
            const std::int32_t p = unknownIndex[i][j];
            if (p == -1) {
                continue;
            }
            double share = 1.0;
            if (grid[i][j].insulator) {
                const int mirrors = (rows >= 2 ? (j == 0) + (j + 1 == rows) : 0) +
                                    (columns >= 2 ? (i == 0) + (i + 1 == columns) : 0);
                share = std::ldexp(1.0, -mirrors);
            }
            cellShare[p] = share;
        }
    }
}

// Where every face weighs 0.25, an edge insulator's mirrored slot names the
// cell one step inside twice; where that cell is free its entry is doubled,
// and halving the row once per such neighbour makes the matrix symmetric.
void ConductionSolver::findMirroredRows(const CellGrid& grid)
{
    const std::size_t columns = grid.size();
    const std::size_t rows = columns > 0 ? grid.front().size() : 0;
    plainScale.resize(unknownCount);
    for (std::size_t i = 0; i < columns; ++i) {
        for (std::size_t j = 0; j < rows; ++j) {
            const std::int32_t p = unknownIndex[i][j];
            if (p == -1) {
                continue;
            }
            double scale = 1.0;
            if (grid[i][j].insulator && rows >= 2 && (j == 0 || j + 1 == rows) &&
                unknownIndex[i][j == 0 ? 1 : rows - 2] != -1) {
                scale *= 0.5;
            }
            if (grid[i][j].insulator && columns >= 2 && (i == 0 || i + 1 == columns) &&
                unknownIndex[i == 0 ? 1 : columns - 2][j] != -1) {
                scale *= 0.5;
            }
            plainScale[p] = scale;
        }
    }
}

namespace {

// The cells, unknown numbers and conductivities of one grid column, or none.
struct ColumnView {
    const Cell* cells = nullptr;
    const std::int32_t* indices = nullptr;
    const float* conductivity = nullptr;
};

// The columns a cell of column i reaches sideways: its neighbours, and the
// columns an insulator on the left or right edge mirrors in place of a
// missing neighbour (none on a grid too small to have a mirror).
struct ColumnNeighbours {
    ColumnView left;
    ColumnView right;
    ColumnView leftMirror;
    ColumnView rightMirror;
};

template <class View>
ColumnNeighbours neighbourColumns(std::size_t i, std::size_t columns, const View& view)
{
    return ColumnNeighbours{i > 0 ? view(i - 1) : ColumnView{}, i + 1 < columns ? view(i + 1) : ColumnView{},
                            i == 0 && columns >= 2 ? view(1) : ColumnView{},
                            i + 1 == columns && columns >= 2 ? view(columns - 2) : ColumnView{}};
}

// Where the stencil's entries go, in the order setFromTriplets would see
// them, so that values written in place sum duplicates as it does: listed
// for setFromTriplets after a rebuild, written into the matrix afterwards.
template <bool inPlace>
class EntryWriter {
public:
    EntryWriter(std::vector<Eigen::Triplet<float>>& list, const TripletSlots& slots, float* values)
        : list(list), slots(slots), values(values)
    {
    }

    void operator()(std::int32_t row, std::int32_t column, float value)
    {
        if constexpr (inPlace) {
            slots.write(entry++, value, values);
        } else {
            list.emplace_back(row, column, value);
        }
    }

private:
    std::vector<Eigen::Triplet<float>>& list;
    const TripletSlots& slots;
    float* values;
    std::size_t entry = 0;
};

// The equation of a free cell p is a balance of face conductances:
//   sum over faces of k_f (T_p - T_nb) + 4 rho c dt (T_p - T_prev) = 0.
// Divided by 4 k_p, each face weighs w_f = 0.25 k_f / k_p and the diagonal is
// s + sum of w_f. On every face k_f is the harmonic mean
// 2 k_p k_nb / (k_p + k_nb), each k at its own cell's temperature, whether
// the materials differ or k varies with temperature: the flux through the
// face is then the same seen from both sides, and no heat is lost between
// them. Its weight is computed as 0.5 k_nb / (k_p + k_nb), the same quotient
// without k_p cancelling itself. Where k_nb = k_p that is exactly 0.25 and,
// over four faces, a diagonal of exactly s + 1: the plain stencil, bit for
// bit. A missing slot keeps its 0.25 on the diagonal, as in the plain
// stencil.
//
// A CellRow takes one free cell's equation face by face: a fixed
// neighbour's term goes to the right-hand side, a free neighbour's weight
// into the matrix, and every face's weight, missing ones included, into the
// diagonal.
template <bool inPlace>
class CellRow {
public:
    CellRow(std::int32_t unknown, float ownConductivity, EntryWriter<inPlace>& emit)
        : unknown(unknown), ownConductivity(ownConductivity), emit(emit)
    {
    }

    void face(const ColumnView& column, std::size_t row)
    {
        const Cell& neighbour = column.cells[row];
        float weight = neighbourWeight;
        const float other = column.conductivity[row];
        // Equal conductivities give 0.25 exactly; the quotient is only worth
        // its division where they differ. Two that differ in the last bits (a
        // cell rounded just outside a flat stretch of the table) still give
        // 0.25, and the plain system.
        if (!(other == ownConductivity)) {
            weight = 0.5f * other / (ownConductivity + other);
            varies = varies || !(weight == neighbourWeight);
        }
        weights = weights + weight;
        if (neighbour.fixedTemperature) {
            sum = weight * neighbour.temperature + sum;
        } else {
            emit(unknown, column.indices[row], -weight);
        }
    }

    void missingFace() { weights = weights + neighbourWeight; }

    // The fixed neighbours' terms.
    float fixedShare() const { return sum; }
    // Four weights of 0.25 add up to 1 exactly: a cell whose faces all join
    // equal conductivities gets the plain diagonal.
    float faceWeights() const { return weights; }
    // Whether a face weighed other than 0.25.
    bool weightVaries() const { return varies; }

private:
    std::int32_t unknown;
    float ownConductivity;
    float weights = 0.0f;
    float sum = 0.0f;
    bool varies = false;
    EntryWriter<inPlace>& emit;
};

// The four faces of the cell in row j of `here`, in slot order: above,
// below, left, right. An insulator on the edge mirrors a missing neighbour;
// any other missing neighbour (an edge cell that is neither fixed nor
// insulating, or a grid too small to have a mirror) contributes nothing.
template <class Row>
void addFaces(Row& row, const ColumnView& here, const ColumnNeighbours& around, std::size_t j, std::size_t rows,
              bool insulator)
{
    const bool mirror = insulator && rows >= 2;
    if (j > 0) {
        row.face(here, j - 1);
    } else if (mirror) {
        row.face(here, 1);
    } else {
        row.missingFace();
    }
    if (j + 1 < rows) {
        row.face(here, j + 1);
    } else if (mirror) {
        row.face(here, rows - 2);
    } else {
        row.missingFace();
    }
    if (around.left.cells != nullptr) {
        row.face(around.left, j);
    } else if (insulator && around.leftMirror.cells != nullptr) {
        row.face(around.leftMirror, j);
    } else {
        row.missingFace();
    }
    if (around.right.cells != nullptr) {
        row.face(around.right, j);
    } else if (insulator && around.rightMirror.cells != nullptr) {
        row.face(around.rightMirror, j);
    } else {
        row.missingFace();
    }
}

} // namespace

void ConductionSolver::assembleDiagonals(const CellGrid& grid, const MaterialLibrary& materials)
{
    const std::size_t columns = grid.size();
    const std::size_t rows = columns > 0 ? grid.front().size() : 0;

    // First the diagonal term s of every unknown, parked in rhs. The material
    // lookups are branchy table scans; keeping them out of the stencil loop
    // below lets that loop keep its state in registers. They still run cell by
    // cell in the stencil loop's order. The same pass finds the range of the
    // previous temperatures, the free cells' part of the solution's bounds.
    // It also keeps every free cell's conductivity, and looks up that of each
    // fixed cell that borders a free cell: those are all the faces need. The
    // lookup says its out-of-range line only where the fixed cell borders a
    // free cell of another material: a plate of one material says only what
    // its free cells' lookups say.
    previousLowest = std::numeric_limits<float>::max();
    previousHighest = std::numeric_limits<float>::lowest();
    for (std::size_t i = 0; i < columns; ++i) {
        const Cell* cells = grid[i].data();
        const std::int32_t* indices = unknownIndex[i].data();
        for (std::size_t j = 0; j < rows; ++j) {
            const std::int32_t p = indices[j];
            const Cell& cell = cells[j];
            if (p == -1) {
                if (bordersFreeCell(i, j)) {
                    const Material& material = materials[cell.materialIndex];
                    conductivity[i * rows + j] = plateMixed && bordersOtherFreeMaterial(grid, i, j)
                                                     ? material.thermalConductivityAt(cell.temperature)
                                                     : material.thermalConductivityQuietlyAt(cell.temperature);
                }
                continue;
            }
            const Material& material = materials[cell.materialIndex];
            const float temperature = cell.temperature;
            const float density = material.densityAt(temperature);
            float a = density * stepSize;
            const float heatCapacity = material.heatCapacityAt(temperature);
            a = heatCapacity * a;
            const float k = material.thermalConductivityAt(temperature);
            rhs[p] = a / k;
            conductivity[i * rows + j] = k;
            previousLowest = std::min(previousLowest, cell.previousTemperature);
            previousHighest = std::max(previousHighest, cell.previousTemperature);
        }
    }
}

void ConductionSolver::assemble(const CellGrid& grid, const MaterialLibrary& materials)
{
    assembleDiagonals(grid, materials);

    // The first assembly after a rebuild lists the entries for
    // setFromTriplets; later ones write the values straight into the matrix.
    if (patternBuilt) {
        assembleStencil<true>(grid);
    } else {
        triplets.clear();
        triplets.reserve(5 * static_cast<std::size_t>(unknownCount));  // five entries a free cell, mostly
        assembleStencil<false>(grid);
    }
}

bool ConductionSolver::bordersFreeCell(std::size_t i, std::size_t j) const
{
    const std::size_t rows = unknownIndex[i].size();
    return (j > 0 && unknownIndex[i][j - 1] != -1) || (j + 1 < rows && unknownIndex[i][j + 1] != -1) ||
           (i > 0 && unknownIndex[i - 1][j] != -1) || (i + 1 < unknownIndex.size() && unknownIndex[i + 1][j] != -1);
}

bool ConductionSolver::bordersOtherFreeMaterial(const CellGrid& grid, std::size_t i, std::size_t j) const
{
    const std::int32_t material = grid[i][j].materialIndex;
    const auto differs = [&](std::size_t ni, std::size_t nj) {
        return unknownIndex[ni][nj] != -1 && grid[ni][nj].materialIndex != material;
    };
    const std::size_t rows = grid[i].size();
    return (j > 0 && differs(i, j - 1)) || (j + 1 < rows && differs(i, j + 1)) || (i > 0 && differs(i - 1, j)) ||
           (i + 1 < grid.size() && differs(i + 1, j));
}

// One equation per free cell, column by column, in the order the numbering
// gave the unknowns (see CellRow for its terms).
template <bool inPlace>
void ConductionSolver::assembleStencil(const CellGrid& grid)
{
    EntryWriter<inPlace> emit(triplets, tripletSlots, matrix.valuePtr());
    const std::size_t columns = grid.size();
    const std::size_t rows = columns > 0 ? grid.front().size() : 0;
    const auto view = [&](std::size_t i) {
        return ColumnView{grid[i].data(), unknownIndex[i].data(), conductivity.data() + i * rows};
    };
    bool varies = false;

    for (std::size_t i = 0; i < columns; ++i) {
        const ColumnView here = view(i);
        const ColumnNeighbours around = neighbourColumns(i, columns, view);
        for (std::size_t j = 0; j < rows; ++j) {
            const std::int32_t p = here.indices[j];
            if (p == -1) {
                continue;
            }
            const Cell& cell = here.cells[j];
            solution[p] = cell.temperature;

            CellRow<inPlace> row(p, here.conductivity[j], emit);
            addFaces(row, here, around, j, rows, cell.insulator);
            varies = varies || row.weightVaries();

            const float s = rhs[p];
            rhs[p] = cell.previousTemperature * s + row.fixedShare();
            emit(p, p, s + row.faceWeights());
        }
    }
    // Once a face has weighed other than 0.25 since the numbering, the
    // fallback keeps to the solve that allows it: a switch back and forth
    // would cost a factorisation each time.
    conductivityVaries = conductivityVaries || varies;
}

// After a rebuild, setFromTriplets makes the matrix, and the row-ordered copy
// that the solve's products read is made from it. Afterwards the numbering,
// and with it the pattern, stays until the next rebuild: assembly has written
// the new values into the matrix in place, bit for bit what setFromTriplets
// would give, and the copy takes them through its permutation.
void ConductionSolver::buildMatrix()
{
    if (patternBuilt) {
        rowMatrix.refreshValues();
        return;
    }
    tripletSlots.build(triplets, matrix);
    rowMatrix.assign(matrix);
    patternBuilt = true;
    // Not read again until the next rebuild: a list of every entry, it
    // would count in every frame's memory, the fallback's included.
    std::vector<Eigen::Triplet<float>>().swap(triplets);
}

// Attempts continue from the previous attempt's result until one reaches the
// tolerance, as Eigen's own BiCGSTAB runs them (attempts of at most n
// iterations, each from the last), on the same bits (the row-parallel products and the capped
// preconditioner change no result). Anything else is no usable solution, and
// the step turns to the fallback:
// - the iteration cap, counted over all attempts as performed (BiCGSTAB's own
//   count starts again at its first restart). The preconditioner ends the
//   attempt that reaches it, so every solve that finishes within the cap is
//   exactly Eigen's own;
// - an attempt that returns a non-finite value (a breakdown): every later
//   attempt would start from it;
// - a "converged" solution outside the range that bounds the exact one:
//   single precision can report convergence on its recursively updated
//   residual while the true one is large.
bool ConductionSolver::solve(long long cap)
{
    statistics = StepStatistics{};
    Eigen::BiCGSTAB<RowParallelMatrix, CappedJacobiPreconditioner> bicgstab;
    bicgstab.setTolerance(settings.tolerance);
    bicgstab.setMaxIterations(unknownCount);
    bicgstab.compute(rowMatrix);
    CappedJacobiPreconditioner& counter = bicgstab.preconditioner();
    counter.startCount(cap);

    for (int attempt = 1; attempt <= settings.maximumAttempts; ++attempt) {
        attemptStart.swap(solution);
        solution = bicgstab.solveWithGuess(rhs, attemptStart);
        statistics.attempts = attempt;
        statistics.iterations = counter.iterationsPerformed();
        if (counter.capReached() || !solution.allFinite()) {
            return false;
        }
        if (bicgstab.info() == Eigen::Success) {
            statistics.converged = solutionWithinBounds(settings.bicgstabSlack);
            return statistics.converged;
        }
    }
    return false;
}

bool ConductionSolver::solve()
{
    return solve(settings.iterationCap);
}

// The same system, solved in double precision (see FallbackSolver:
// multigrid-preconditioned iterations on large grids, factorisation on small
// ones and as the last resort); BiCGSTAB's partial result plays no part. The
// cells' layout, which the multigrid needs, is handed over once per
// numbering, at the first fallback, so that numberings that never need it
// cost nothing. The solution is exact for the assembled coefficients, but
// those are rounded to single precision: where s is within a few orders of
// the float epsilon, 1 + s keeps only part of s, and the solution can then
// leave the range of the data by kelvins. So the bounds here only reject
// what is no solution at all, such as a singular system's (no fixed cell at
// time step 0), which has no unique solution.
bool ConductionSolver::solveByFallback()
{
    statistics.usedFallback = true;
    if (!fallbackSolver.hasLayout()) {
        fallbackSolver.setLayout(unknownIndex);
    }
    fallbackSolver.setThreads(rowMatrix.productThreads());
    const int factorisations = fallbackSolver.factorisations();
    const int hierarchies = fallbackSolver.hierarchies();
    bool solved = false;
    if (!conductivityVaries) {
        solved = fallbackSolver.solve(matrix, rhs, plainScale, solution);
    } else {
        // Row p times its share of a cell and k_p is a balance of face fluxes
        // that both sides of a face share: nearly symmetric.
        const std::size_t rows = unknownIndex.front().size();
        for (std::size_t i = 0; i < unknownIndex.size(); ++i) {
            for (std::size_t j = 0; j < rows; ++j) {
                const std::int32_t p = unknownIndex[i][j];
                if (p != -1) {
                    fallbackScale[p] = cellShare[p] * static_cast<double>(conductivity[i * rows + j]);
                }
            }
        }
        solved = fallbackSolver.solveNearlySymmetric(matrix, rhs, fallbackScale, solution);
    }
    statistics.factorised =
        fallbackSolver.factorisations() != factorisations || fallbackSolver.hierarchies() != hierarchies;
    return solved && solutionWithinBounds(settings.fallbackSlack);
}

// A frame that needed the fallback is followed, at the same time step and
// numbering, by frames whose systems differ only through the temperatures,
// on which BiCGSTAB would most likely spend the cap in vain again. Those go
// straight to the fallback, which solves them exactly. As the field smooths,
// BiCGSTAB often becomes cheap again within a few frames, so the held frames
// try it now and then, allowed about what one fallback frame costs: with the
// default settings at the 1st, 3rd, 7th and 15th held frame, then every
// 16th.
long long ConductionSolver::bicgstabAllowance(bool renumbered)
{
    if (renumbered || !(stepSize == heldTimeStep)) {
        fallbackHeld = false;
    }
    if (!fallbackHeld) {
        return settings.iterationCap;
    }
    ++heldFrames;
    if (heldFrames < nextRetry) {
        return 0;
    }
    retryInterval = std::min(2 * retryInterval, settings.longestRetryInterval);
    nextRetry = heldFrames + retryInterval;
    return std::min(settings.retryIterationCap, settings.iterationCap);
}

void ConductionSolver::holdFallback()
{
    if (!statistics.usedFallback) {
        fallbackHeld = false;
    } else if (!fallbackHeld) {
        fallbackHeld = true;
        heldTimeStep = stepSize;
        heldFrames = 0;
        retryInterval = 1;
        nextRetry = 1;
    }
}

void ConductionSolver::writeBack(CellGrid& grid) const
{
    for (std::size_t i = 0; i < grid.size(); ++i) {
        const auto& column = grid[i];
        const auto& columnIndex = unknownIndex[i];
        for (std::size_t j = 0; j < column.size(); ++j) {
            const std::int32_t p = columnIndex[j];
            if (p != -1) {
                grid.setTemperatures(i, j, solution[p], column[j].temperature);
            }
        }
    }
}

bool ConductionSolver::solutionWithinBounds(const StepSettings::Slack& slack) const
{
    // Each new temperature is a weighted mean of the cell's previous
    // temperature and its neighbours' new or fixed ones, with weights that sum
    // to at most 1 (less only where a slot names no cell, which acts as 0). So
    // the exact solution lies within the range of the previous temperatures of
    // the free cells and the fixed temperatures, widened to 0 where a slot can
    // be missing. A solution far outside it is no solution at all.
    float lowest = std::min(previousLowest, fixedLowest);
    float highest = std::max(previousHighest, fixedHighest);
    if (slotMayBeMissing) {
        lowest = std::min(lowest, 0.0f);
        highest = std::max(highest, 0.0f);
    }
    const float widening =
        slack.range * (highest - lowest) + slack.magnitude * std::max(std::fabs(lowest), std::fabs(highest));
    return solution.minCoeff() >= lowest - widening && solution.maxCoeff() <= highest + widening;
}

void ConductionSolver::step(CellGrid& grid, const MaterialLibrary& materials)
{
    statistics = StepStatistics{};
    const bool renumbered = renumber(grid);
    if (unknownCount == 0) {
        return;
    }
    assemble(grid, materials);
    buildMatrix();
    const long long allowance = bicgstabAllowance(renumbered);
    statistics.skippedBiCGSTAB = allowance == 0;
    statistics.solved = (allowance > 0 && solve(allowance)) || solveByFallback();
    holdFallback();
    if (statistics.solved) {
        writeBack(grid);
    } else if (!failureReported) {
        failureReported = true;
        Message() << "Warning: the linear solver found no solution at time step " << stepSize
                  << "; the temperatures were left unchanged.";
    }
}
