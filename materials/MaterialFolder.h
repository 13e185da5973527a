#pragma once

#include <string>

#include "MaterialLibrary.h"

// Reads every file of `folder`, in the order of their names, and appends each
// material that was read completely to `library`. A file that fails gets the
// reader's two error lines and one more saying that it was left out; the
// others still load. A missing folder holds no materials: no line, no error.
void loadMaterialFolder(MaterialLibrary& library, const std::string& folder);
