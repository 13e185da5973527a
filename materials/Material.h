#pragma once

#include <string>
#include <vector>

#include "PropertyRow.h"

// A material read from a material data file: its name, its property table and
// whether the whole file was read. The constructor is the reader; it never lets
// a stream failure escape and reports its own problems on standard output.
class Material {
public:
    explicit Material(std::string path);

    // Finds the adjacent rows whose temperatures enclose `temperature` (lower
    // inclusive, upper exclusive). Out of range, `lower` gets the first row (if
    // there is one) and `upper` is left alone.
    bool findBracket(float temperature, PropertyRow& lower, PropertyRow& upper) const;

    // Piecewise-linear lookups. Out of range they write one line to standard
    // output and return the first row's value, or quiet NaN without rows.
    float densityAt(float temperature) const;
    float heatCapacityAt(float temperature) const;
    float thermalConductivityAt(float temperature) const;

    std::string name;
    std::vector<PropertyRow> rows;
    bool valid = false;

private:
    float propertyAt(float temperature, float PropertyRow::*field, const char* words) const;
};
