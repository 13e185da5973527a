/*
 * Keeps a ring of temperature rows for the pinned cells, stored in chunks that are allocated when
 * a row first lands in them. Pinning notes the next stepped frame as the first one to read, and
 * recordStep then writes one row per step while something is pinned. Removing a pin trims the rows
 * no remaining pin needs, so the kept rows cover consecutive frames without a gap. The trimming
 * and the check for dropped readings both rely on that. The frame counter runs on through clearing
 * and through steps with nothing pinned.
 */
#include "Thermometers.h"

#include <algorithm>
#include <limits>

namespace {

std::size_t columnsOf(const CellGrid& grid) { return grid.size(); }
std::size_t rowsOf(const CellGrid& grid) { return grid.empty() ? 0 : grid.front().size(); }

} // namespace

// Both sizes are raised to at least 1, since they serve as divisors. The chunk count rounds up:
// 1000000 rows in chunks of 4096 need 245 pointers.
Thermometers::Thermometers(std::size_t rowLimit, std::size_t chunkRows)
    : limit(std::max<std::size_t>(rowLimit, 1)), chunkSize(std::max<std::size_t>(chunkRows, 1))
{
    // The chunk table is the only thing sized up front: a pointer per chunk.
    chunks.resize((limit + chunkSize - 1) / chunkSize);
}

bool Thermometers::any() const
{
    return std::any_of(thermometers.begin(), thermometers.end(),
                       [](const Thermometer& thermometer) { return thermometer.pinned; });
}

Thermometers::ToggleResult Thermometers::toggle(std::size_t column, std::size_t row, const CellGrid& grid)
{
    for (std::size_t index = 0; index < count; ++index) {
        Thermometer& thermometer = thermometers[index];
        if (thermometer.pinned && thermometer.column == column && thermometer.row == row) {
            thermometer.pinned = false;
            // Must follow the unpinning, or this thermometer's own first frame would still hold
            // its rows.
            dropUnneededRows();
            return {Outcome::Removed, index + 1};
        }
    }
    for (std::size_t index = 0; index < count; ++index) {
        Thermometer& thermometer = thermometers[index];
        if (!thermometer.pinned) {
            // Only the first pin notes the grid's size; removeIfGridResized compares later grids
            // with it.
            if (!any()) {
                gridColumns = columnsOf(grid);
                gridRows = rowsOf(grid);
            }
            thermometer = Thermometer{true, column, row, frames + 1};
            return {Outcome::Pinned, index + 1};
        }
    }
    return {Outcome::AllInUse, 0};
}

bool Thermometers::pinAs(std::size_t number, std::size_t column, std::size_t row, const CellGrid& grid)
{
    // The range test comes first because number - 1 would wrap round for 0.
    if (number < 1 || number > count || thermometers[number - 1].pinned) {
        return false;
    }
    for (const Thermometer& thermometer : thermometers) {
        if (thermometer.pinned && thermometer.column == column && thermometer.row == row) {
            return false;
        }
    }
    if (!any()) {
        gridColumns = columnsOf(grid);
        gridRows = rowsOf(grid);
    }
    thermometers[number - 1] = Thermometer{true, column, row, frames + 1};
    return true;
}

void Thermometers::clear()
{
    // The chunks stay allocated for later rows, and the frame counter is not reset.
    thermometers.fill(Thermometer{});
    oldest = 0;
    rowsKept = 0;
}

bool Thermometers::removeIfGridResized(const CellGrid& grid)
{
    if (!any() || (columnsOf(grid) == gridColumns && rowsOf(grid) == gridRows)) {
        return false;
    }
    clear();
    return true;
}

void Thermometers::recordStep(const CellGrid& grid, float timeStep, double unitCellSeconds)
{
    ++frames;
    if (!any()) {
        return;
    }
    // Taken before oldest moves: with limit 4, oldest 1 and 4 rows kept, next is 5, which wraps to
    // slot 1, the oldest row's, and oldest becomes 2.
    std::size_t next = oldest + rowsKept;
    if (rowsKept == limit) {
        oldest = (oldest + 1) % limit;  // the newest row takes the oldest one's place
    } else {
        ++rowsKept;
    }
    Row& row = rowAt(next % limit);
    row.frame = frames;
    row.timeStep = timeStep;
    row.unitCellSeconds = unitCellSeconds;
    for (std::size_t index = 0; index < count; ++index) {
        const Thermometer& thermometer = thermometers[index];
        // NaN marks a slot that has no reading in this row. Every entry is rewritten, as a reused
        // row still holds old values.
        float reading = std::numeric_limits<float>::quiet_NaN();
        // A grid of another size removes the thermometers before any step;
        // the check only keeps a careless caller from reading past the grid.
        if (thermometer.pinned && thermometer.column < grid.size() && thermometer.row < grid[thermometer.column].size()) {
            reading = grid[thermometer.column][thermometer.row].temperature;
        }
        row.temperatures[index] = reading;
    }
}

Thermometers::Row& Thermometers::rowAt(std::size_t ringIndex)
{
    std::unique_ptr<Row[]>& chunk = chunks[ringIndex / chunkSize];
    if (!chunk) {
        chunk = std::make_unique<Row[]>(chunkSize);
    }
    return chunk[ringIndex % chunkSize];
}

// The index must be below rowsKept: those rows were written through rowAt, so their chunks exist.
const Thermometers::Row& Thermometers::rowFromOldest(std::size_t index) const
{
    const std::size_t ringIndex = (oldest + index) % limit;
    return chunks[ringIndex / chunkSize][ringIndex % chunkSize];
}

std::size_t Thermometers::recentRowCount() const
{
    // Rows are contiguous in frames and the newest is the last stepped frame.
    return std::min(rowsKept, graphFrames);
}

bool Thermometers::droppedReadings() const
{
    if (rowsKept == 0) {
        return false;
    }
    const std::uint64_t oldestFrame = rowFromOldest(0).frame;
    return std::any_of(thermometers.begin(), thermometers.end(), [oldestFrame](const Thermometer& thermometer) {
        return thermometer.pinned && thermometer.firstFrame < oldestFrame;
    });
}

void Thermometers::dropUnneededRows()
{
    // With nothing pinned this stays at the maximum, so every row is dropped.
    std::uint64_t earliest = std::numeric_limits<std::uint64_t>::max();
    for (const Thermometer& thermometer : thermometers) {
        if (thermometer.pinned) {
            earliest = std::min(earliest, thermometer.firstFrame);
        }
    }
    // Rows are contiguous in frames: the unneeded ones are the oldest few.
    if (rowsKept > 0) {
        const std::uint64_t oldestFrame = rowFromOldest(0).frame;
        if (earliest > oldestFrame) {
            // With rows for frames 11 to 20 and an earliest need of 15, four rows go. The cap
            // covers a pin that has not read yet, whose first frame lies past the newest row.
            const std::size_t drop = static_cast<std::size_t>(std::min<std::uint64_t>(rowsKept, earliest - oldestFrame));
            oldest = (oldest + drop) % limit;
            rowsKept -= drop;
        }
    }
    if (rowsKept == 0) {
        oldest = 0;
    }
}
