#pragma once

// One row of a material's property table. The field order is not the column
// order of the data file: there conductivity comes before heat capacity.
struct PropertyRow {
    float temperature = 0.0f;
    float heatCapacity = 0.0f;
    float thermalConductivity = 0.0f;
    float density = 0.0f;
};
