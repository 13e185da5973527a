/*
 * Supplies the linear systems the solver tests work on and independent answers to hold against
 * them. A grid becomes a system through one throwaway solver, and that system can then be solved
 * again by Eigen's BiCGSTAB or, straight from a solver, by a dense LU in double precision. The
 * comparisons at the end take results either by largest temperature difference or bit for bit. The
 * material libraries are function statics, built on first use and shared by reference for the rest
 * of the run.
 */
#include "AssembledSystem.h"
#include "ScratchDirectory.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <Eigen/Dense>
#include <Eigen/IterativeLinearSolvers>

#include "GridChecks.h"

namespace pelmora::testing {

const MaterialLibrary& aluminium()
{
    static const MaterialLibrary library{Material(PELMORA_ASSETS "/AluminumData.txt")};
    return library;
}

const MaterialLibrary& flatAluminium()
{
    // Declared before the library so that it exists when the file is written into it and, statics
    // being destroyed in reverse order, outlives the library.
    static const ScratchDirectory directory;
    static const MaterialLibrary library{Material(directory.writeFile(
        "FlatAluminum.txt", "Flat aluminium\n100 237 482 2.731\n200 237 798 2.718\n300 237 903 2.702\n"
                            "400 237 949 2.683\n500 237 991 2.663\n600 237 1033 2.641\n"
                            "700 237 1090 2.620\n800 237 1146 2.597\n_end_\n"))};
    return library;
}

StepSettings cappedAt(long long cap)
{
    StepSettings settings;
    settings.iterationCap = cap;
    return settings;
}

// The calls build on one another: the cells are numbered before assembly, and the matrix is built
// from what assembly produced. The result holds its own matrix and vectors, so it stays valid
// after the local solver is gone.
AssembledSystem assembledSystem(int index, unsigned width, unsigned height, float timeStep)
{
    const MaterialLibrary& materials = aluminium();
    CellGrid grid = initialCondition(index, width, height);
    ConductionSolver solver;
    solver.setTimeStep(timeStep);
    solver.restart();
    solver.renumber(grid);
    solver.assemble(grid, materials);
    solver.buildMatrix();
    return AssembledSystem{solver.systemMatrix(), solver.rightHandSide(), solver.currentSolution()};
}

ReferenceSolve referenceSolve(const ConductionSolver::SparseMatrix& matrix, const Eigen::VectorXf& rhs,
                              const Eigen::VectorXf& guess, long long maxIterations)
{
    Eigen::BiCGSTAB<ConductionSolver::SparseMatrix, Eigen::DiagonalPreconditioner<float>> reference;
    reference.setTolerance(stepTolerance);
    // A negative limit becomes the number of unknowns: a system of 400 unknowns gets at most 400
    // iterations.
    reference.setMaxIterations(maxIterations < 0 ? matrix.rows() : maxIterations);
    reference.compute(matrix);
    ReferenceSolve solve;
    solve.solution = reference.solveWithGuess(rhs, guess);
    solve.iterations = reference.iterations();
    solve.error = reference.error();
    solve.info = reference.info();
    return solve;
}

Eigen::VectorXd denseSolution(const ConductionSolver& solver)
{
    // Storage grows with the square of the unknowns: 1000 of them already take 8 MB of doubles.
    const Eigen::MatrixXd dense = Eigen::MatrixXd(solver.systemMatrix().cast<double>());
    return dense.partialPivLu().solve(solver.rightHandSide().cast<double>());
}

double largestDeviation(const ConductionSolver& solver, const CellGrid& grid, const Eigen::VectorXd& expected)
{
    double deviation = 0.0;
    for (std::size_t i = 0; i < grid.size(); ++i) {
        for (std::size_t j = 0; j < grid[i].size(); ++j) {
            const std::int32_t p = solver.numbering()[i][j];
            // -1 marks a cell without an unknown, which has no entry in `expected` to compare
            // with.
            if (p != -1) {
                deviation = std::max(deviation, std::fabs(grid[i][j].temperature - expected[p]));
            }
        }
    }
    return deviation;
}

bool sameBits(const Eigen::VectorXf& a, const Eigen::VectorXf& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(float) * a.size()) == 0;
}

// Sizes are compared first, so the array comparisons never run past the end of `b`. Both matrices
// must be compressed: only then do the first nonZeros() indices and values make up the whole
// matrix. The outer array has one entry more than outerSize(), the end of the last row or column.
bool sameBits(const ConductionSolver::SparseMatrix& a, const ConductionSolver::SparseMatrix& b)
{
    return a.nonZeros() == b.nonZeros() && a.rows() == b.rows() && a.cols() == b.cols() &&
           std::equal(a.outerIndexPtr(), a.outerIndexPtr() + a.outerSize() + 1, b.outerIndexPtr()) &&
           std::equal(a.innerIndexPtr(), a.innerIndexPtr() + a.nonZeros(), b.innerIndexPtr()) &&
           std::memcmp(a.valuePtr(), b.valuePtr(), sizeof(float) * a.nonZeros()) == 0;
}

} // namespace pelmora::testing
