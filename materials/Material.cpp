#include "Material.h"

#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>

namespace {

// Reads one line and drops a trailing carriage return, so files written with
// CRLF line ends read like any other.
void readLine(std::istream& in, std::string& line)
{
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
}

bool isEndMarker(const std::string& line)
{
    return line.compare(0, 5, "_end_") == 0;
}

// Extracts the next number; a failed extraction yields quiet NaN rather than
// the 0 the stream would store, so a broken table shows up as out-of-range
// reports instead of silently wrong physics.
float extractNumber(std::istringstream& in)
{
    float value = 0.0f;
    if (in >> value) {
        return value;
    }
    return std::numeric_limits<float>::quiet_NaN();
}

} // namespace

Material::Material(std::string path)
{
    std::ifstream file;
    file.exceptions(std::ios::failbit | std::ios::badbit);
    try {
        file.open(path);
        readLine(file, name);

        std::string line;
        std::istringstream fields;
        readLine(file, line);
        while (!isEndMarker(line)) {
            fields.clear();
            fields.str(line);
            PropertyRow row;
            row.temperature = extractNumber(fields);
            row.thermalConductivity = extractNumber(fields);
            row.heatCapacity = extractNumber(fields);
            row.density = extractNumber(fields);
            rows.push_back(row);
            readLine(file, line);
        }

        file.close();
        valid = true;
    } catch (const std::ios_base::failure& failure) {
        std::cout << "Error reading a material data file named " << path << "!" << std::endl;
        std::cout << "Error message: " << failure.what() << std::endl;
    }
}

bool Material::findBracket(float temperature, PropertyRow& lower, PropertyRow& upper) const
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

float Material::propertyAt(float temperature, float PropertyRow::*field, const char* words) const
{
    PropertyRow lower;
    PropertyRow upper;
    if (findBracket(temperature, lower, upper)) {
        const float fraction = (temperature - lower.temperature) / (upper.temperature - lower.temperature);
        return (upper.*field - lower.*field) * fraction + lower.*field;
    }
    std::cout << "Temperature of " << temperature << words << name << "." << std::endl;
    if (rows.empty()) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    return lower.*field;
}

float Material::densityAt(float temperature) const
{
    return propertyAt(temperature, &PropertyRow::density, " is out of range for the density of ");
}

float Material::heatCapacityAt(float temperature) const
{
    return propertyAt(temperature, &PropertyRow::heatCapacity, " is out of range for the heat capacity of ");
}

float Material::thermalConductivityAt(float temperature) const
{
    return propertyAt(temperature, &PropertyRow::thermalConductivity,
                      " is out of range for the thermal conductivity of ");
}
