#include "MaterialFolder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "messages/MessageSink.h"

namespace fs = std::filesystem;

void loadMaterialFolder(MaterialLibrary& library, const std::string& folder)
{
    // Listing order is the file system's: sort, so that the library's order,
    // and with it the order in which the brush offers materials, is the same
    // on every machine.
    std::vector<std::string> paths;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        std::error_code ignored;
        if (!entry->is_directory(ignored)) {
            paths.push_back((fs::path(folder) / entry->path().filename()).string());
        }
    }
    std::sort(paths.begin(), paths.end());

    for (const std::string& path : paths) {
        Material material(path);
        if (material.valid) {
            library.push_back(std::move(material));
        } else {
            Message() << "Material file " << path << " was left out.";
        }
    }
}
