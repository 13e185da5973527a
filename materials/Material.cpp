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
        Message() << "Error reading a material data file named " << path << "!";
        Message() << "Error message: " << failure.what();
    }
}
