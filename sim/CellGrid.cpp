/*
 * Hands out structure revisions from one counter shared by all grids, and finds out whether a
 * plate mixes materials.
 */
#include "CellGrid.h"

#include <atomic>

std::uint64_t CellGrid::nextRevision()
{
    static std::atomic<std::uint64_t> last{0};
    // Incrementing before returning makes 1 the first revision, so 0 stays free to mean pending.
    return ++last;
}

bool holdsSeveralMaterials(const CellGrid& grid)
{
    if (grid.empty() || grid.front().empty()) {
        return false;
    }
    const std::int32_t first = grid.front().front().materialIndex;
    for (const auto& column : grid) {
        for (const Cell& cell : column) {
            if (cell.materialIndex != first) {
                return true;
            }
        }
    }
    return false;
}
