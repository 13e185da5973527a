/*
 * Reads files back and splits them in stages: fileText gives the bytes, textLines the lines,
 * csvFields the fields, and readThermometerReadings turns those fields into numbers.
 */
#include "TextFiles.h"

#include <fstream>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>

namespace pelmora::testing {

std::string fileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // If the file did not open, nothing is inserted and the text stays empty.
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> textLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // Empty lines inside the text are kept: a, newline, newline, b gives three lines.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> fileLines(const std::filesystem::path& path) { return textLines(fileText(path)); }

std::vector<std::string> csvFields(const std::string& line)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');) {
        fields.push_back(field);
    }
    // getline yields nothing after a final comma. For "1,2," the loop finds 1 and 2, and this adds
    // the empty third field. An empty line has no fields.
    if (!line.empty() && line.back() == ',') {
        fields.emplace_back();
    }
    return fields;
}

std::size_t ThermometerReadings::column(const std::string& start) const
{
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (header[i].rfind(start, 0) == 0) {
            return i;
        }
    }
    ADD_FAILURE() << "no column " << start;
    return 0;
}

ThermometerReadings readThermometerReadings(const std::filesystem::path& path)
{
    ThermometerReadings readings;
    for (const std::string& line : fileLines(path)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::vector<std::string> fields = csvFields(line);
        // The first line that is neither empty nor a comment becomes the header; those after it
        // are rows.
        if (readings.header.empty()) {
            readings.header = std::move(fields);
            continue;
        }
        std::vector<double> values;
        for (const std::string& field : fields) {
            // NaN holds the place of a missing reading, so a value keeps the index that column()
            // returns for its name. Text that is no number makes stod throw.
            values.push_back(field.empty() ? std::numeric_limits<double>::quiet_NaN() : std::stod(field));
        }
        readings.rows.push_back(std::move(values));
    }
    return readings;
}

} // namespace pelmora::testing
