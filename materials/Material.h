#pragma once

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "PropertyRow.h"
#include "messages/MessageSink.h"

// A material read from a material data file: its name, its property table and
// whether the whole file was read. The constructor is the reader; it never lets
// a stream failure escape and reports its own problems to the message sink.
class Material {
public:
    explicit Material(std::string path);
    // A material whose table was read elsewhere (a scene file): valid as given.
    Material(std::string name, std::vector<PropertyRow> rows) : name(std::move(name)), rows(std::move(rows)), valid(true) {}

    // Finds the adjacent rows whose temperatures enclose `temperature` (lower
    // inclusive, upper exclusive). Out of range, `lower` gets the first row (if
    // there is one) and `upper` is left alone.
    bool findBracket(float temperature, PropertyRow& lower, PropertyRow& upper) const;

    // Piecewise-linear lookups. Out of range they say one line and return the first row's value, or quiet NaN without rows.
    float densityAt(float temperature) const;
    float heatCapacityAt(float temperature) const;
    float thermalConductivityAt(float temperature) const;
    // The same value, saying nothing out of range: for a fixed cell whose
    // conductivity only weighs a face it shares with a cell of its own
    // material, a lookup the plain stencil never made.
    float thermalConductivityQuietlyAt(float temperature) const;

    std::string name;
    std::vector<PropertyRow> rows;
    bool valid = false;

private:
    float propertyAt(float temperature, float PropertyRow::*field, const char* words) const;
};

// The lookups run three times per free cell in every step: defined here so
// the step's assembly loop can inline them.

inline bool Material::findBracket(float temperature, PropertyRow& lower, PropertyRow& upper) const
{
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (rows[i - 1].temperature <= temperature && temperature < rows[i].temperature) {
            lower = rows[i - 1];
            upper = rows[i];
            return true;
        }
        if (temperature < rows[i - 1].temperature) {
            break;
        }
    }
    if (!rows.empty()) {
        lower = rows.front();
    }
    return false;
}

inline float Material::propertyAt(float temperature, float PropertyRow::*field, const char* words) const
{
    PropertyRow lower;
    PropertyRow upper;
    if (findBracket(temperature, lower, upper)) {
        const float fraction = (temperature - lower.temperature) / (upper.temperature - lower.temperature);
        return (upper.*field - lower.*field) * fraction + lower.*field;
    }
    Message() << "Temperature of " << temperature << words << name << ".";
    if (rows.empty()) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    return lower.*field;
}

inline float Material::densityAt(float temperature) const
{
    return propertyAt(temperature, &PropertyRow::density, " is out of range for the density of ");
}

inline float Material::heatCapacityAt(float temperature) const
{
    return propertyAt(temperature, &PropertyRow::heatCapacity, " is out of range for the heat capacity of ");
}

inline float Material::thermalConductivityAt(float temperature) const
{
    return propertyAt(temperature, &PropertyRow::thermalConductivity,
                      " is out of range for the thermal conductivity of ");
}

inline float Material::thermalConductivityQuietlyAt(float temperature) const
{
    PropertyRow lower;
    PropertyRow upper;
    if (findBracket(temperature, lower, upper)) {
        const float fraction = (temperature - lower.temperature) / (upper.temperature - lower.temperature);
        return (upper.thermalConductivity - lower.thermalConductivity) * fraction + lower.thermalConductivity;
    }
    if (rows.empty()) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    return lower.thermalConductivity;
}
