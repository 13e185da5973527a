#pragma once

#include <vector>

#include "Material.h"

// The loaded materials in load order; a cell's materialIndex is a position here.
using MaterialLibrary = std::vector<Material>;
