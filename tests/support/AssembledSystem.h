#pragma once

// The linear system of a conduction step, for tests of the solvers.
#include <Eigen/Core>

#include "solver/ConductionSolver.h"

namespace pelmora::testing {

// The shipped aluminium alone, read once.
const MaterialLibrary& aluminium();
// Aluminium with its conductivity held at 237 W/(m K) at every temperature:
// every face weighs 0.25 however far the field strays from 200 to 300, so the
// system stays the plain stencil's.
const MaterialLibrary& flatAluminium();

// The step's settings with BiCGSTAB allowed `cap` iterations a step: 0 sends
// every step to the fallback; a few make every step need it.
StepSettings cappedAt(long long cap);

// The step's BiCGSTAB tolerance, 2^-23.
constexpr float stepTolerance = 1.1920929e-07f;

struct AssembledSystem {
    ConductionSolver::SparseMatrix matrix;
    Eigen::VectorXf rhs;
    Eigen::VectorXf guess;  // the temperatures before the step
};

// The first step's system of initial condition `index` on an aluminium grid of
// width / 3 x height / 3 cells.
AssembledSystem assembledSystem(int index, unsigned width, unsigned height, float timeStep);

// Eigen's own BiCGSTAB with its Jacobi preconditioner on a step's system,
// from `guess`, at the step's tolerance: what the step's solve must give, bit
// for bit. At most `maxIterations` iterations, or one an unknown when negative.
struct ReferenceSolve {
    Eigen::VectorXf solution;
    long long iterations = 0;
    float error = 0.0f;  // the relative residual it ended at
    Eigen::ComputationInfo info = Eigen::InvalidInput;
};
ReferenceSolve referenceSolve(const ConductionSolver::SparseMatrix& matrix, const Eigen::VectorXf& rhs,
                              const Eigen::VectorXf& guess, long long maxIterations = -1);

// The step's system solved densely in double precision (partial-pivot LU):
// an independent answer for small grids.
Eigen::VectorXd denseSolution(const ConductionSolver& solver);
// The largest difference between the free cells' temperatures on `grid` and
// `expected`, indexed by the solver's numbering.
double largestDeviation(const ConductionSolver& solver, const CellGrid& grid, const Eigen::VectorXd& expected);

// Same size and every float the same bits.
bool sameBits(const Eigen::VectorXf& a, const Eigen::VectorXf& b);
// Same pattern and every value the same bits.
bool sameBits(const ConductionSolver::SparseMatrix& a, const ConductionSolver::SparseMatrix& b);

} // namespace pelmora::testing
