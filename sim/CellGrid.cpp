#include "CellGrid.h"

#include <atomic>

std::uint64_t CellGrid::nextRevision()
{
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}
