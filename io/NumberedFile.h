#pragma once

#include <filesystem>
#include <string>

// The outcome of looking for a name for a new file.
struct NumberedFile {
    std::string fileName;  // e.g. "pelmora-3.png": the name taken, or the one that failed
    bool reserved = false;  // an empty file of that name now exists, created by this call
};

// Creates an empty file `stem`-N.`extension` in `directory` (the working
// directory when empty), N the first number from 1 whose name nothing in the
// directory holds yet: file, directory, link or anything else. The file is
// created exclusively, so no existing file is ever overwritten, even one that
// appears meanwhile. Not reserved when a name cannot be created for another
// reason.
NumberedFile reserveNumberedFile(const std::filesystem::path& directory, const std::string& stem,
                                 const std::string& extension);
