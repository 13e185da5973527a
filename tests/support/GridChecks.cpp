#include "GridChecks.h"

#include <sstream>

#include "sim/InitialConditions.h"

namespace pelmora::testing {

CellGrid initialCondition(int index, unsigned width, unsigned height)
{
    CellGrid grid;
    fillInitialCondition(grid, index, width, height);
    return grid;
}

::testing::AssertionResult everyCell(
    const CellGrid& grid, const std::function<std::string(std::size_t i, std::size_t j, const Cell& cell)>& problem)
{
    std::size_t checked = 0;
    std::size_t wrong = 0;
    std::ostringstream examples;
    for (std::size_t i = 0; i < grid.size(); ++i) {
        for (std::size_t j = 0; j < grid[i].size(); ++j) {
            ++checked;
            const std::string what = problem(i, j, grid[i][j]);
            if (!what.empty() && ++wrong <= 5) {
                examples << "\n  cell (" << i << ", " << j << "): " << what;
            }
        }
    }
    if (checked == 0) {
        return ::testing::AssertionFailure() << "the grid has no cell";
    }
    if (wrong > 0) {
        return ::testing::AssertionFailure() << wrong << " of " << checked << " cells are wrong:" << examples.str();
    }
    return ::testing::AssertionSuccess() << checked << " cells checked";
}

} // namespace pelmora::testing
