#include "AssembledSystem.h"

#include <algorithm>
#include <cstring>

#include "GridChecks.h"

namespace pelmora::testing {

const MaterialLibrary& aluminium()
{
    static const MaterialLibrary library{Material(PELMORA_ASSETS "/AluminumData.txt")};
    return library;
}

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

bool sameBits(const Eigen::VectorXf& a, const Eigen::VectorXf& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(float) * a.size()) == 0;
}

bool sameBits(const ConductionSolver::SparseMatrix& a, const ConductionSolver::SparseMatrix& b)
{
    return a.nonZeros() == b.nonZeros() && a.rows() == b.rows() && a.cols() == b.cols() &&
           std::equal(a.outerIndexPtr(), a.outerIndexPtr() + a.outerSize() + 1, b.outerIndexPtr()) &&
           std::equal(a.innerIndexPtr(), a.innerIndexPtr() + a.nonZeros(), b.innerIndexPtr()) &&
           std::memcmp(a.valuePtr(), b.valuePtr(), sizeof(float) * a.nonZeros()) == 0;
}

} // namespace pelmora::testing
