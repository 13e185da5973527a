#include "NumberedFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Far more files than anyone keeps; bounds the search in a full directory.
constexpr unsigned highestNumber = 1000000;

} // namespace

NumberedFile reserveNumberedFile(const std::filesystem::path& directory, const std::string& stem,
                                 const std::string& extension)
{
    NumberedFile name;
    for (unsigned number = 1; number <= highestNumber; ++number) {
        name.fileName = stem + "-" + std::to_string(number) + "." + extension;
        const std::filesystem::path path = directory / name.fileName;
        // O_EXCL fails on any existing entry, a dangling link included.
        const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (descriptor >= 0) {
            close(descriptor);
            name.reserved = true;
            return name;
        }
        if (errno != EEXIST) {
            return name;
        }
    }
    return name;
}
