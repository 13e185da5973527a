#pragma once

#include <cstddef>
#include <filesystem>
#include <ostream>
#include <string>

#include "sim/Thermometers.h"

// Writes the readings of the pinned thermometers as CSV:
//   frame,time_step,t [s],T1 (227 128) [K],T3 (10 4) [K]
//   42,0.00100000005,5.25,251.372345,
// one column per pinned thermometer in number order, named with its cell
// (column, then row); one row per kept stepped frame, oldest first; numbers
// with nine significant digits, enough to give back each float exactly; an
// empty field where a thermometer was not yet pinned. t is the simulated time
// for cells of `cellSizeMetres` ("inf" in a steady state). When the row bound has
// dropped readings, a first line starting with "#" says so. False when the
// stream failed.
bool writeThermometerCsv(const Thermometers& thermometers, std::ostream& out, double cellSizeMetres = 0.001);

// What an export did, and the one output line that tells the user.
struct ThermometerExport {
    enum class Result { Saved, NothingPinned, NoReadings, Failed };
    Result result = Result::Failed;
    std::string fileName;
    std::size_t rows = 0;

    std::string line() const;
};

// Writes the readings to the next free pelmora-thermometers-N.csv in
// `directory` (the working directory when empty), never over an existing
// file; leaves no file behind when writing fails. Writes nothing when no
// thermometer is pinned, nor before a stepped frame has given one a reading
// (pinned while paused).
ThermometerExport exportThermometers(const Thermometers& thermometers, const std::filesystem::path& directory,
                                     double cellSizeMetres = 0.001);
