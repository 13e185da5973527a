/*
 * Builds a starting plate cell by cell from a numbered condition. fillInitialCondition() sizes the
 * grid, ruleFor() picks each cell's temperature and boundary flags, and setCell() turns them into
 * a cell of material 0. The loop order decides which cell receives which random number.
 */
#include "InitialConditions.h"

#include <cstdlib>
#include "messages/MessageSink.h"

namespace {

float randomTemperature()
{
    // Whole numbers from 200 to 299.
    return static_cast<float>(std::rand() % 100) + 200.0f;
}

struct CellRule {
    float temperature;
    bool fixedTemperature;
    bool insulator;
};

CellRule fixedAt(float temperature) { return {temperature, true, false}; }
CellRule randomFree() { return {randomTemperature(), false, false}; }
CellRule randomInsulator() { return {randomTemperature(), false, true}; }

// The rule of one cell. Only the branch taken draws a random number, which
// keeps the draw order: one draw per random cell, in fill order.
CellRule ruleFor(InitialCondition condition, unsigned i, unsigned j, unsigned columns, unsigned rows,
                 unsigned width, unsigned height)
{
    const bool edge = isEdgeCell(i, j, columns, rows);
    const bool latticePoint = i % 8 == 0 && j % 8 == 0;

    switch (condition) {
    case InitialCondition::FixedBorder:
        return edge ? fixedAt(200.0f) : randomFree();
    case InitialCondition::FixedLeftEdge:
        // Tested before the general edge, so the corners of column 0 are fixed rather than
        // insulating.
        if (i == 0) {
            return fixedAt(200.0f);
        }
        return edge ? randomInsulator() : randomFree();
    case InitialCondition::HotBlock:
        if (edge) {
            return fixedAt(200.0f);
        }
        // width and height are in pixels but i and j in cells, three pixels each, so the block
        // spans the middle half. A width of 1200 gives 400 columns, of which 101 to 299 are hot.
        if (width / 12 < i && i < (3 * width) / 12 && height / 12 < j && j < (3 * height) / 12) {
            return fixedAt(300.0f);
        }
        return randomFree();
    case InitialCondition::FixedLattice:
        if (edge || latticePoint) {
            return fixedAt(200.0f);
        }
        return randomFree();
    case InitialCondition::InsulatorLattice:
        if (edge) {
            return fixedAt(200.0f);
        }
        return latticePoint ? randomInsulator() : randomFree();
    case InitialCondition::BorderRamp:
        if (edge) {
            // Rises from left to right and stays below 300: with 400 columns, column 100 gets 225
            // and column 399 gets 299.75.
            return fixedAt(200.0f + (static_cast<float>(i) * 100.0f) / static_cast<float>(columns));
        }
        return randomFree();
    }
    return randomFree();
}

} // namespace

// Setting both flags only warns; the cell is stored with both. The previous temperature equals the
// current one, so a load starts without a history.
void setCell(Cell& cell, float temperature, bool fixedTemperature, bool insulator)
{
    cell.materialIndex = 0;
    cell.temperature = temperature;
    cell.previousTemperature = temperature;
    cell.fixedTemperature = fixedTemperature;
    cell.insulator = insulator;
    if (fixedTemperature && insulator) {
        Message() << "Warning: A cell cannot have fixed temperature and be an insulator!";
        Message() << "Check your initial condition setting!";
    }
}

void fillInitialCondition(CellGrid& grid, int index, unsigned width, unsigned height)
{
    // Checked before the grid is touched, so a bad index keeps the old plate and its revision.
    if (index < 0 || index >= initialConditionCount) {
        return;
    }
    const auto condition = static_cast<InitialCondition>(index);
    // Division drops leftover pixels: 100 pixels give 33 columns, and fewer than 3 give none.
    const unsigned columns = width / nominalPixelsPerCell;
    const unsigned rows = height / nominalPixelsPerCell;

    grid.assign(columns, CellGrid::Column(rows));
    for (unsigned i = 0; i < columns; ++i) {
        for (unsigned j = 0; j < rows; ++j) {
            const CellRule rule = ruleFor(condition, i, j, columns, rows, width, height);
            Cell cell;
            setCell(cell, rule.temperature, rule.fixedTemperature, rule.insulator);
            grid.setCell(i, j, cell);
        }
    }
}
