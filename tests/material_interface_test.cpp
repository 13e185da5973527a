// Conduction across faces between materials: the harmonic-mean face rule
// against hand calculations, and a one-material plate assembled bit for bit
// as the plain five-point stencil.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include <gtest/gtest.h>
#include "RecordingSink.h"

#include "AssembledSystem.h"
#include "GridChecks.h"
#include "ScratchDirectory.h"
#include "materials/MaterialFolder.h"
#include "solver/ConductionSolver.h"
#include "solver/FallbackSolver.h"
#include "sim/InitialConditions.h"
#include "sim/PlateEditing.h"

namespace {

using pelmora::testing::initialCondition;
using pelmora::testing::ReferenceSolve;
using pelmora::testing::referenceSolve;
using pelmora::testing::sameBits;
using pelmora::testing::sameCell;
using pelmora::testing::ScratchDirectory;
using pelmora::testing::editCell;
using pelmora::testing::setCellAt;
using pelmora::testing::uniformGrid;

// A table whose properties do not vary between 0 and 1000.
std::string constantTable(const std::string& name, float conductivity)
{
    const std::string row = " " + std::to_string(conductivity) + " 1 1\n";
    return name + "\n0" + row + "1000" + row + "_end_\n";
}

MaterialLibrary shippedLibrary()
{
    MaterialLibrary library{Material(PELMORA_ASSETS "/AluminumData.txt")};
    loadMaterialFolder(library, PELMORA_ASSETS "/materials");
    return library;
}

// A strip one free row high between two insulating rows, fixed at 300 in
// column 0 and at 200 in the last column. Columns 0 to `split` hold material
// `leftMaterial`, the rest `rightMaterial`.
CellGrid seriesStrip(std::size_t columns, std::size_t split, std::int32_t leftMaterial, std::int32_t rightMaterial)
{
    CellGrid grid = uniformGrid(columns, 3, 250.0f);
    for (std::size_t i = 0; i < columns; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            Cell cell = grid[i][j];
            if (i == 0 || i + 1 == columns) {
                setCell(cell, i == 0 ? 300.0f : 200.0f, true, false);
            } else {
                cell.insulator = j != 1;
            }
            cell.materialIndex = i <= split ? leftMaterial : rightMaterial;
            grid.setCell(i, j, cell);
        }
    }
    return grid;
}

class SeriesStrip : public ::testing::Test {
protected:
    // Conductivities 27 to 1, about copper to stainless steel.
    static constexpr float k1 = 400.0f;
    static constexpr float k2 = 15.0f;
    static constexpr std::size_t columns = 13;
    static constexpr std::size_t split = 4;  // the last column of the first material

    void SetUp() override
    {
        materials.emplace_back(directory.writeFile("one.txt", constantTable("One", k1)));
        materials.emplace_back(directory.writeFile("two.txt", constantTable("Two", k2)));
        ASSERT_TRUE(materials[0].valid && materials[1].valid);
    }

    // Time step 0: one step reaches the steady state. Returns the free row.
    std::vector<float> steadyState(CellGrid grid)
    {
        // The exact solve, leaving only rounding to single precision.
        ConductionSolver solver(pelmora::testing::cappedAt(0));
        solver.setTimeStep(0.0f);
        solver.restart();
        solver.step(grid, materials);
        EXPECT_TRUE(solver.lastStep().solved);
        std::vector<float> row;
        for (const auto& column : grid) {
            EXPECT_EQ(column[0].temperature, column[1].temperature);  // insulated sides: no vertical flow
            row.push_back(column[1].temperature);
        }
        return row;
    }

    ScratchDirectory directory;
    MaterialLibrary materials;
};

// Resistances in series: from the centre of the fixed cell 0 to the face
// after the first material's last cell `split` lie split + 1/2 cells of the
// first material; from that face to the centre of the last cell lie
// columns - split - 3/2 cells of the second. The face's temperature is then
// (k1 T1 / L1 + k2 T2 / L2) / (k1 / L1 + k2 / L2), and each part is linear.
TEST_F(SeriesStrip, SteadyStateIsLinearInEachMaterialWithTheInterfaceOfResistancesInSeries)
{
    const std::vector<float> row = steadyState(seriesStrip(columns, split, 0, 1));
    const double l1 = split + 0.5;
    const double l2 = columns - split - 1.5;
    const double interface = (k1 * 300.0 / l1 + k2 * 200.0 / l2) / (k1 / l1 + k2 / l2);
    for (std::size_t i = 0; i < columns; ++i) {
        const double x = static_cast<double>(i);
        const double expected = i <= split ? 300.0 + (interface - 300.0) * x / l1
                                           : interface + (200.0 - interface) * (x - l1) / l2;
        EXPECT_NEAR(row[i], expected, 1e-3) << "column " << i;
    }
}

TEST_F(SeriesStrip, SwappingTheMaterialsMirrorsTheProfile)
{
    const std::vector<float> row = steadyState(seriesStrip(columns, split, 0, 1));
    // Mirrored: the second material from column 0 to columns - split - 2.
    const std::vector<float> swapped = steadyState(seriesStrip(columns, columns - split - 2, 1, 0));
    for (std::size_t i = 0; i < columns; ++i) {
        EXPECT_NEAR(swapped[i], 500.0f - row[columns - 1 - i], 1e-3f) << "column " << i;
    }
}

// Each slot's weight by hand, with a conductivity k = T (from 100 to 400) for
// the second material so that each cell's k is taken at its own temperature,
// and 100 for the first. Time step 0, so only the faces remain. On a 3 x 3
// plate:
// - (1, 0): first material at 240, insulating on the top edge. Its mirrored
//   slot and the slot below both name (1, 1), second material at 260:
//   w = 0.5 x 260 / (100 + 260) twice. Left, (0, 0) is fixed, second material
//   at 250: w = 0.5 x 250 / 350, times 250 on the right-hand side. Right,
//   (2, 0) is fixed at 200 in its own material: 0.25 x 200.
// - (1, 1): second material at 260 (k = 260). Above, (1, 0) in the first:
//   w = 0.5 x 100 / 360. The other three are fixed at 220 in its own material.
TEST(InterfaceWeights, HarmonicMeanOnFacesBetweenMaterialsPlainStencilElsewhere)
{
    ScratchDirectory directory;
    const MaterialLibrary materials{
        Material(directory.writeFile("flat.txt", constantTable("Flat", 100.0f))),
        Material(directory.writeFile("rising.txt", "Rising\n100 100 1 1\n400 400 1 1\n_end_\n"))};
    Cell fixedCell;
    setCell(fixedCell, 220.0f, true, false);
    CellGrid grid(3, CellGrid::Column(3, fixedCell));
    setCellAt(grid, 1, 0, 240.0f, false, true);
    setCellAt(grid, 1, 1, 260.0f, false, false);
    setCellAt(grid, 0, 0, 250.0f, true, false);
    setCellAt(grid, 2, 0, 200.0f, true, false);
    for (std::size_t i = 0; i < grid.size(); ++i) {
        for (std::size_t j = 0; j < grid[i].size(); ++j) {
            editCell(grid, i, j, [](Cell& cell) { cell.materialIndex = 1; });
        }
    }
    editCell(grid, 1, 0, [](Cell& cell) { cell.materialIndex = 0; });
    editCell(grid, 2, 0, [](Cell& cell) { cell.materialIndex = 0; });

    ConductionSolver solver;
    solver.setTimeStep(0.0f);
    const pelmora::testing::RecordingSink said;
    solver.restart();
    solver.renumber(grid);
    solver.assemble(grid, materials);
    solver.buildMatrix();
    EXPECT_EQ(said.text(), "");
    ASSERT_TRUE(solver.mixedMaterials());

    const int top = solver.numbering()[1][0];
    const int centre = solver.numbering()[1][1];
    const double fromCentre = 0.5 * 260.0 / 360.0;
    const double fromCorner = 0.5 * 250.0 / 350.0;
    EXPECT_NEAR(solver.systemMatrix().coeff(top, centre), -2.0 * fromCentre, 1e-6);
    EXPECT_NEAR(solver.systemMatrix().coeff(top, top), 2.0 * fromCentre + fromCorner + 0.25, 1e-6);
    EXPECT_NEAR(solver.rightHandSide()[top], fromCorner * 250.0 + 0.25 * 200.0, 1e-4);

    // Its own material's fixed cells at 220 (k = 220) weigh the harmonic mean
    // too, as k varies with temperature: 0.5 x 220 / 480 each.
    const double fromTop = 0.5 * 100.0 / 360.0;
    const double fromOwn = 0.5 * 220.0 / 480.0;
    EXPECT_NEAR(solver.systemMatrix().coeff(centre, top), -fromTop, 1e-6);
    EXPECT_NEAR(solver.systemMatrix().coeff(centre, centre), fromTop + 3.0 * fromOwn, 1e-6);
    EXPECT_NEAR(solver.rightHandSide()[centre], 3.0 * fromOwn * 220.0, 1e-4);

    // The face carries the same flux seen from both sides: k_p w_pq = k_q w_qp.
    EXPECT_NEAR(100.0 * -solver.systemMatrix().coeff(top, centre) / 2.0, 260.0 * -solver.systemMatrix().coeff(centre, top), 1e-3);
}

// The stencil of a plate of one material, written out slot by slot: each
// slot weighs 0.25 where its cell's conductivity equals this one's, else
// 0.5 k_q / (k_p + k_q); diagonal s + the weights, right-hand side
// previous x s + the fixed neighbours' weighted temperatures in slot order.
// Where k is flat that is the plain stencil: weight 0.25, diagonal s + 1.
void plainStencil(const CellGrid& grid, const MaterialLibrary& materials, float timeStep,
                  const std::vector<std::vector<std::int32_t>>& index, std::vector<Eigen::Triplet<float>>& triplets,
                  Eigen::VectorXf& rhs)
{
    triplets.clear();
    const std::size_t columns = grid.size();
    const std::size_t rows = grid.front().size();
    for (std::size_t i = 0; i < columns; ++i) {
        for (std::size_t j = 0; j < rows; ++j) {
            const std::int32_t p = index[i][j];
            if (p == -1) {
                continue;
            }
            const Cell& cell = grid[i][j];
            std::vector<std::pair<std::size_t, std::size_t>> slots;
            if (j > 0) slots.emplace_back(i, j - 1);
            else if (cell.insulator && rows >= 2) slots.emplace_back(i, 1);
            if (j + 1 < rows) slots.emplace_back(i, j + 1);
            else if (cell.insulator && rows >= 2) slots.emplace_back(i, rows - 2);
            if (i > 0) slots.emplace_back(i - 1, j);
            else if (cell.insulator && columns >= 2) slots.emplace_back(1, j);
            if (i + 1 < columns) slots.emplace_back(i + 1, j);
            else if (cell.insulator && columns >= 2) slots.emplace_back(columns - 2, j);
            const Material& m = materials[cell.materialIndex];
            const float k = m.thermalConductivityAt(cell.temperature);
            float sum = 0.0f;
            float weights = 0.0f;
            for (const auto& [ni, nj] : slots) {
                const Cell& other = grid[ni][nj];
                const float kOther = materials[other.materialIndex].thermalConductivityAt(other.temperature);
                const float weight = kOther == k ? 0.25f : 0.5f * kOther / (k + kOther);
                weights = weights + weight;
                if (other.fixedTemperature) {
                    sum = weight * other.temperature + sum;
                } else {
                    triplets.emplace_back(p, index[ni][nj], -weight);
                }
            }
            float a = m.densityAt(cell.temperature) * timeStep;
            a = m.heatCapacityAt(cell.temperature) * a;
            const float s = a / k;
            rhs[p] = cell.previousTemperature * s + sum;
            triplets.emplace_back(p, p, s + weights);
        }
    }
}

class OneMaterialPlate : public ::testing::TestWithParam<std::int32_t> {};

// A plate of one material, whichever it is and however many the library
// holds, says nothing and steps exactly as the stencil above: every
// step's matrix and right-hand side, and the whole field after each step, bit
// for bit. The reference field is stepped here: the plain stencil's system,
// solved by Eigen's own BiCGSTAB.
TEST_P(OneMaterialPlate, StepsBitForBitAsThePlainStencil)
{
    const MaterialLibrary materials = shippedLibrary();
    std::srand(11u);
    CellGrid grid = initialCondition(1, 150, 105);  // 50 x 35: fixed edge, insulators, random interior
    const std::int32_t material = GetParam();
    for (std::size_t i = 0; i < grid.size(); ++i) {
        for (std::size_t j = 0; j < grid[i].size(); ++j) {
            editCell(grid, i, j, [material](Cell& cell) { cell.materialIndex = material; });
        }
    }
    CellGrid reference = grid;
    ConductionSolver solver;
    solver.setTimeStep(0.01f);
    // Numbers the reference's cells; the system is built and solved here.
    ConductionSolver numbering;
    std::vector<Eigen::Triplet<float>> triplets;

    for (int stepNumber = 0; stepNumber < 20; ++stepNumber) {
        const pelmora::testing::RecordingSink said;
        solver.step(grid, materials);
        EXPECT_EQ(said.text(), "");
        ASSERT_FALSE(solver.mixedMaterials());

        numbering.renumber(reference);
        const auto& index = numbering.numbering();
        const auto n = numbering.unknowns();
        Eigen::VectorXf rhs(n);
        Eigen::VectorXf start(n);
        plainStencil(reference, materials, 0.01f, index, triplets, rhs);
        for (std::size_t i = 0; i < reference.size(); ++i) {
            for (std::size_t j = 0; j < reference[i].size(); ++j) {
                if (index[i][j] != -1) {
                    start[index[i][j]] = reference[i][j].temperature;
                }
            }
        }
        ConductionSolver::SparseMatrix matrix(n, n);
        matrix.setFromTriplets(triplets.begin(), triplets.end());
        ASSERT_TRUE(sameBits(solver.systemMatrix(), matrix)) << "step " << stepNumber;
        ASSERT_TRUE(sameBits(solver.rightHandSide(), rhs)) << "step " << stepNumber;
        // The step's solve is Eigen's BiCGSTAB, bit for bit, when its first
        // attempt converges.
        ASSERT_TRUE(solver.lastStep().converged && solver.lastStep().attempts == 1) << "step " << stepNumber;
        const ReferenceSolve bicgstab = referenceSolve(matrix, rhs, start);
        ASSERT_EQ(bicgstab.info, Eigen::Success);
        const Eigen::VectorXf& solution = bicgstab.solution;
        for (std::size_t i = 0; i < reference.size(); ++i) {
            for (std::size_t j = 0; j < reference[i].size(); ++j) {
                if (index[i][j] != -1) {
                    reference.setTemperatures(i, j, solution[index[i][j]], reference[i][j].temperature);
                }
            }
        }
        ASSERT_TRUE(pelmora::testing::everyCell(grid, [&](std::size_t i, std::size_t j, const Cell& cell) {
            const Cell& expected = reference[i][j];
            return sameCell(cell, expected)
                       ? std::string()
                       : std::to_string(cell.temperature) + " against " + std::to_string(expected.temperature);
        })) << "step " << stepNumber;
    }
}

INSTANTIATE_TEST_SUITE_P(Materials, OneMaterialPlate, ::testing::Values(0, 1, 2));

// FixedBorder's random field with a copper and a steel stroke painted across
// it, on 40 x 30 cells.
CellGrid paintedPlate()
{
    std::srand(13u);
    CellGrid grid = initialCondition(0, 120, 90);
    paintMaterial(grid, PlatePoint{2.5, 8.5}, PlatePoint{37.5, 8.5}, 1);
    paintMaterial(grid, PlatePoint{2.5, 20.5}, PlatePoint{37.5, 25.5}, 2);
    paintStroke(grid, PlatePoint{20.5, 0.5}, PlatePoint{20.5, 29.5}, PaintKind::Hot);
    return grid;
}

// Conduction creates no new extremes across faces between materials either:
// every step's free temperatures stay within the range of the start.
TEST(MixedPlate, MaximumPrincipleHoldsOnEveryStep)
{
    const MaterialLibrary materials = shippedLibrary();
    CellGrid grid = paintedPlate();
    // Plain names, not a structured binding: the lambda below captures them.
    const auto range = pelmora::testing::temperatureRange(grid);
    const float lowest = range.first;
    const float highest = range.second;
    ConductionSolver solver;
    const float slack = 1e-4f * (highest - lowest);
    for (int stepNumber = 0; stepNumber < 150; ++stepNumber) {
        const pelmora::testing::RecordingSink said;
        solver.step(grid, materials);
        ASSERT_EQ(said.text(), "") << "step " << stepNumber;
        ASSERT_TRUE(solver.lastStep().solved) << "step " << stepNumber;
        ASSERT_TRUE(solver.mixedMaterials());
        EXPECT_TRUE(pelmora::testing::everyCell(grid, [&](std::size_t, std::size_t, const Cell& cell) {
            return cell.temperature >= lowest - slack && cell.temperature <= highest + slack
                       ? std::string()
                       : "at " + std::to_string(cell.temperature);
        })) << "step " << stepNumber;
    }
}

// With three iterations allowed, BiCGSTAB stops long before it converges and
// the fallback writes the step: BiCGSTAB in double, preconditioned by
// LDL^T of the scaled matrix's symmetric part, must give the exact solution
// of the unsymmetric system,
// compared with a dense solve in double precision. The frames after the
// first differ only through the temperatures, so they iterate on the first
// frame's factor rather than factorising again.
TEST(MixedPlate, FallbackSolvesTheUnsymmetricSystemExactly)
{
    const MaterialLibrary materials = shippedLibrary();
    CellGrid grid = paintedPlate();
    ConductionSolver solver(pelmora::testing::cappedAt(3));
    for (int stepNumber = 0; stepNumber < 3; ++stepNumber) {
        solver.step(grid, materials);
        ASSERT_TRUE(solver.lastStep().solved);
        ASSERT_TRUE(solver.lastStep().usedFallback);
        EXPECT_TRUE(solver.fallback().usesCholesky());
        EXPECT_GE(solver.fallback().lastIterations(), 1);
        EXPECT_EQ(solver.lastStep().factorised, stepNumber == 0);

        EXPECT_LT(pelmora::testing::largestDeviation(solver, grid, pelmora::testing::denseSolution(solver)), 1e-3)
            << "step " << stepNumber;
    }
    EXPECT_EQ(solver.fallback().analyses(), 1);
    EXPECT_EQ(solver.fallback().factorisations(), 1);
}

// A matrix whose symmetric part is zero leaves nothing to precondition
// with: the solve must notice and go to LU. [0 2; -2 0] x = (1, 0) gives
// x = (0, 1/2).
TEST(NearlySymmetricSolve, FallsBackToLuWithoutASymmetricPartToFactorise)
{
    std::vector<Eigen::Triplet<float>> entries{{0, 1, 2.0f}, {1, 0, -2.0f}};
    FallbackSolver::FloatMatrix matrix(2, 2);
    matrix.setFromTriplets(entries.begin(), entries.end());
    Eigen::VectorXf rhs(2);
    rhs << 1.0f, 0.0f;
    FallbackSolver fallback;
    Eigen::VectorXf solution;
    ASSERT_TRUE(fallback.solveNearlySymmetric(matrix, rhs, Eigen::VectorXd::Ones(2), solution));
    EXPECT_FALSE(fallback.usesCholesky());
    EXPECT_NEAR(solution[0], 0.0f, 1e-6f);
    EXPECT_NEAR(solution[1], 0.5f, 1e-6f);
}

} // namespace

// A fixed cell's conductivity weighs the faces it shares with free cells, a
// lookup the plain stencil never made: outside its table, on a plate of its
// own material, it says nothing (the free cells, inside the table, neither).
TEST(FaceConductivity, FixedNeighbourOutsideItsTableAddsNoLine)
{
    ScratchDirectory directory;
    const MaterialLibrary materials{
        Material(directory.writeFile("warm.txt", "Warm\n250 100 1 1\n400 400 1 1\n_end_\n"))};
    CellGrid grid = initialCondition(1, 15, 15);  // 5 x 5, edges fixed at 200
    for (std::size_t i = 0; i < grid.size(); ++i) {
        for (std::size_t j = 0; j < grid[i].size(); ++j) {
            if (!grid[i][j].fixedTemperature) {
                setCellAt(grid, i, j, 260.0f, false, false);
            }
        }
    }
    ConductionSolver solver;
    const pelmora::testing::RecordingSink said;
    solver.step(grid, materials);
    EXPECT_EQ(said.text(), "");
    EXPECT_TRUE(solver.lastStep().solved);
}
