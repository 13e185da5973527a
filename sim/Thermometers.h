#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "CellGrid.h"

// Up to eight thermometers pinned on cells of the plate, and the readings they
// took once per stepped frame since they were pinned.
//
// Readings are kept as rows, one per stepped frame while at least one
// thermometer is pinned, in a ring of at most `rowLimit` rows that grows in
// chunks of `chunkRows` as it fills: no allocation in a frame but the few that
// add a chunk, none at all once the ring has reached its bound or the size it
// needs. Past the bound the oldest rows make room for the newest.
class Thermometers {
public:
    static constexpr std::size_t count = 8;            // numbered 1 to 8
    static constexpr std::size_t graphFrames = 600;    // the recent window
    static constexpr std::size_t defaultRowLimit = 1000000;  // 48 MB of rows
    static constexpr std::size_t defaultChunkRows = 4096;

    struct Thermometer {
        bool pinned = false;
        std::size_t column = 0;
        std::size_t row = 0;
        // The number of the first stepped frame it reads: the one after it
        // was pinned.
        std::uint64_t firstFrame = 0;
    };

    // The readings of one stepped frame. A thermometer's entry holds a
    // reading only from its own first frame on; before that it is stale.
    struct Row {
        std::uint64_t frame = 0;
        float timeStep = 0.0f;
        // The clock's t after the step for cells of 1 m: for cells of h
        // metres t is h^2 times it. +infinity in a steady state.
        double unitCellSeconds = 0.0;
        std::array<float, count> temperatures{};
    };

    enum class Outcome { Pinned, Removed, AllInUse };
    struct ToggleResult {
        Outcome outcome;
        std::size_t number;  // 1 to 8; 0 when all were in use
    };

    explicit Thermometers(std::size_t rowLimit = defaultRowLimit, std::size_t chunkRows = defaultChunkRows);

    // Pins a thermometer on the cell, under the lowest free number, or
    // removes the one already there with its readings. The grid is the one
    // the cell belongs to: a grid of another size later removes them all.
    ToggleResult toggle(std::size_t column, std::size_t row, const CellGrid& grid);

    // Pins thermometer `number` (1 to 8) on the cell, as toggle would under
    // that number: for a saved set opened again. False, changing nothing,
    // when that number is in use, another thermometer is on the cell or the
    // number is out of range.
    bool pinAs(std::size_t number, std::size_t column, std::size_t row, const CellGrid& grid);

    // Removes every thermometer and every reading.
    void clear();

    // After a load: removes every thermometer when the grid's size differs
    // from the one they were pinned on. True when any was removed.
    bool removeIfGridResized(const CellGrid& grid);

    // Counts one stepped frame and, while any thermometer is pinned, records
    // what each reads on `grid` after the step, with the step's time step
    // and the clock's t for cells of 1 m.
    void recordStep(const CellGrid& grid, float timeStep, double unitCellSeconds = 0.0);

    const Thermometer& thermometer(std::size_t number) const { return thermometers[number - 1]; }
    bool any() const;
    // Stepped frames so far: the number of the last one.
    std::uint64_t steppedFrames() const { return frames; }

    // Kept rows, oldest first; `rowFromOldest(rowCount() - 1)` is the newest.
    std::size_t rowCount() const { return rowsKept; }
    const Row& rowFromOldest(std::size_t index) const;
    // Rows of the last `graphFrames` stepped frames: the newest ones.
    std::size_t recentRowCount() const;
    // True when the bound dropped readings of a pinned thermometer: the oldest
    // kept row is later than the first frame of one of them.
    bool droppedReadings() const;
    std::size_t rowLimit() const { return limit; }

private:
    Row& rowAt(std::size_t ringIndex);
    // Drops the rows that no pinned thermometer needs any more.
    void dropUnneededRows();

    std::array<Thermometer, count> thermometers{};
    std::size_t gridColumns = 0;
    std::size_t gridRows = 0;
    std::uint64_t frames = 0;

    std::size_t limit;
    std::size_t chunkSize;
    std::vector<std::unique_ptr<Row[]>> chunks;  // null until first used
    std::size_t oldest = 0;  // ring index of the oldest kept row
    std::size_t rowsKept = 0;
};
