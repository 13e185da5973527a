#pragma once

#include <cstddef>
#include <string>

// The probe line for cell (column, row): "(227, 128): 251.4", the temperature
// rounded to one decimal. A value that rounds to zero reads "0.0" whatever its
// sign; a value that is not a number reads "NaN", infinities "inf" and "-inf".
std::string probeText(std::size_t column, std::size_t row, float temperature);
