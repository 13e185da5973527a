#pragma once

#include <cstddef>
#include <filesystem>
#include <ostream>
#include <string>

#include "sim/Thermometers.h"

// Writes the readings of the pinned thermometers as CSV:
//   frame,time_step,T1 (227 128),T3 (10 4)
//   42,0.00100000005,251.372345,
// one column per pinned thermometer in number order, named with its cell
// (column, then row); one row per kept stepped frame, oldest first; numbers
// with nine significant digits, enough to give back each float exactly; an
// empty field where a thermometer was not yet pinned. When the row bound has
// dropped readings, a first line starting with "#" says so. False when the
// stream failed.
bool writeThermometerCsv(const Thermometers& thermometers, std::ostream& out);

// What an export did, and the one output line that tells the user.
struct ThermometerExport {
    enum class Result { Saved, NothingPinned, Failed };
    Result result = Result::Failed;
    std::string fileName;
    std::size_t rows = 0;

    std::string line() const;
};

// Writes the readings to the next free pelmora-thermometers-N.csv in
// `directory` (the working directory when empty), never over an existing
// file; leaves no file behind when writing fails. Writes nothing when no
// thermometer is pinned.
ThermometerExport exportThermometers(const Thermometers& thermometers, const std::filesystem::path& directory);
