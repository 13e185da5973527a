#pragma once

// Files the program writes, read back: whole, by lines, and the thermometers'
// CSV export by fields or as numbers.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace pelmora::testing {

// Every byte of a file; empty when it cannot be read.
std::string fileText(const std::filesystem::path& path);
// The lines of a text, without their ends; a last line needs no end.
std::vector<std::string> textLines(const std::string& text);
std::vector<std::string> fileLines(const std::filesystem::path& path);

// The comma-separated fields of a CSV line; a line ending in a comma ends in
// an empty field (a thermometer without a reading in that row).
std::vector<std::string> csvFields(const std::string& line);

// A thermometers' export as numbers: its header's names and a row of numbers
// per line, an empty field as NaN. Comment lines (#) are left out.
struct ThermometerReadings {
    std::vector<std::string> header;
    std::vector<std::vector<double>> rows;

    // The first column whose name starts with `start`; fails the test and
    // gives 0 when there is none.
    std::size_t column(const std::string& start) const;
};
ThermometerReadings readThermometerReadings(const std::filesystem::path& path);

} // namespace pelmora::testing
