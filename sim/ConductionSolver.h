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
        long long iterations = 0;
        bool solved = false;  // the last attempt reached the tolerance
        bool brokeDown = false;  // an attempt returned a non-finite value
    };

    void step(CellGrid& grid, const MaterialLibrary& materials, bool resetSolver);

    // The stages of a step, in order. Public so that benchmarks can time the
    // work around the linear solve on its own.
    bool renumber(const CellGrid& grid, bool resetSolver);
    void assemble(const CellGrid& grid, const MaterialLibrary& materials);
    void buildMatrix();
    bool solve();
    void writeBack(CellGrid& grid) const;

    std::int32_t unknownCount = 0;
    std::vector<std::vector<std::int32_t>> unknownIndex;
    SparseMatrix matrix;
    Eigen::VectorXf rhs;
    Eigen::VectorXf solution;
    std::vector<Eigen::Triplet<float>> triplets;
    float timeStep = 0.001f;

    StepStatistics lastStep;

private:
    // Set when a breakdown has been reported, so a persisting breakdown
    // writes one line until the next reset rather than one per frame.
    bool breakdownReported = false;
};
