/*
 * Turns the kept thermometer readings into CSV text and saves that text under a newly reserved
 * numbered name. The export first rules out having nothing pinned or no rows, then reserves a
 * name, streams the rows into the file and removes it if a write fails. Its outcome starts as
 * failed and becomes saved only after the file has closed without error, so an early return after
 * the reservation already reports a failure. The message for the user is built from that outcome
 * alone.
 */
#include "ThermometerExport.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <system_error>

#include "NumberedFile.h"

namespace {

// Appends `value` to `line` as printf's "%.9g" writes it (to_chars is that,
// several times faster); NaN as "nan" whatever its sign bit.
void appendNumber(std::string& line, double value)
{
    // to_chars may write a NaN with its sign bit set as "-nan", so NaN is handled before it.
    if (std::isnan(value)) {
        line += "nan";
        return;
    }
    char buffer[32];
    const std::to_chars_result end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 9);
    line.append(buffer, end.ptr);
}

void appendNumber(std::string& line, std::uint64_t value)
{
    // The largest 64-bit value has 20 digits, so 24 characters hold any frame number.
    char buffer[24];
    const std::to_chars_result end = std::to_chars(buffer, buffer + sizeof buffer, value);
    line.append(buffer, end.ptr);
}

} // namespace

bool writeThermometerCsv(const Thermometers& thermometers, std::ostream& out, double cellSizeMetres)
{
    if (thermometers.droppedReadings()) {
        out << "# Only the newest " << thermometers.rowLimit() << " rows are kept: readings before frame "
            << thermometers.rowFromOldest(0).frame << " are not in this file.\n";
    }
    out << "frame,time_step,t [s]";
    for (std::size_t number = 1; number <= Thermometers::count; ++number) {
        const Thermometers::Thermometer& thermometer = thermometers.thermometer(number);
        if (thermometer.pinned) {
            out << ",T" << number << " (" << thermometer.column << " " << thermometer.row << ") [K]";
        }
    }
    out << "\n";

    std::string line;
    line.reserve(256);
    for (std::size_t index = 0; index < thermometers.rowCount(); ++index) {
        const Thermometers::Row& row = thermometers.rowFromOldest(index);
        line.clear();
        appendNumber(line, row.frame);
        line += ',';
        appendNumber(line, static_cast<double>(row.timeStep));
        line += ',';
        // Time scales with the square of the cell size: 5250000 at 0.001 m gives 5.25 s, at 0.002
        // m 21 s. Infinity stays "inf".
        appendNumber(line, row.unitCellSeconds * cellSizeMetres * cellSizeMetres);
        for (std::size_t number = 1; number <= Thermometers::count; ++number) {
            const Thermometers::Thermometer& thermometer = thermometers.thermometer(number);
            // This must skip the same thermometers as the header loop, or values land under the
            // wrong column.
            if (!thermometer.pinned) {
                continue;
            }
            line += ',';
            // The comma is already written, so a row before the pinning keeps its column: with
            // firstFrame 40, frame 39 gets an empty field and frame 40 a value.
            if (row.frame >= thermometer.firstFrame) {
                appendNumber(line, static_cast<double>(row.temperatures[number - 1]));
            }
        }
        line += '\n';
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
    }
    // Flushing pushes out buffered text, so that a late write error shows in the returned state.
    out.flush();
    return static_cast<bool>(out);
}

std::string ThermometerExport::line() const
{
    switch (result) {
    case Result::Saved:
        return "Saved " + std::to_string(rows) + (rows == 1 ? " row" : " rows") + " of thermometer readings to " +
               fileName + ".";
    case Result::NothingPinned: return "No thermometer is pinned: nothing to save.";
    case Result::NoReadings: return "No thermometer readings yet: they are taken at each stepped frame.";
    default: return "Error saving the thermometer readings to " + fileName + "!";
    }
}

ThermometerExport exportThermometers(const Thermometers& thermometers, const std::filesystem::path& directory,
                                     double cellSizeMetres)
{
    ThermometerExport outcome;
    if (!thermometers.any()) {
        outcome.result = ThermometerExport::Result::NothingPinned;
        return outcome;
    }
    // Every kept row holds a reading of a pinned thermometer: none kept, none
    // taken.
    if (thermometers.rowCount() == 0) {
        outcome.result = ThermometerExport::Result::NoReadings;
        return outcome;
    }
    const NumberedFile name = reserveNumberedFile(directory, "pelmora-thermometers", "csv");
    outcome.fileName = name.fileName;
    if (!name.reserved) {
        return outcome;
    }
    const std::filesystem::path path = directory / name.fileName;
    bool written = false;
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        written = file && writeThermometerCsv(thermometers, file, cellSizeMetres);
        // Closing writes what is still buffered and can itself fail, so fail() is asked
        // afterwards.
        file.close();
        written = written && !file.fail();
    }
    if (!written) {
        // Leave no empty or partial file behind.
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing; the outcome stays failed
        // either way.
        std::filesystem::remove(path, ignored);
        return outcome;
    }
    outcome.result = ThermometerExport::Result::Saved;
    outcome.rows = thermometers.rowCount();
    return outcome;
}
