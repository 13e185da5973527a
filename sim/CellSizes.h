#pragma once

#include <cstddef>

// The cell sizes the user can choose among, in metres: a chip, the default
// plate, a wall.
inline constexpr double cellSizes[] = {0.0001, 0.001, 0.01};
inline constexpr std::size_t defaultCellSize = 1;
