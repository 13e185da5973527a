#pragma once

#include <filesystem>
#include <string>

namespace pelmora::testing {

// A fresh temporary directory, removed with its contents on destruction.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return root; }
    // The path of `relativePath` under the directory, as a string.
    std::string pathOf(const std::string& relativePath) const;

    // Copies the project's font, material file and folder of further
    // materials into assets/.
    void copyFont() const;
    void copyMaterial() const;
    void copyMaterialFolder() const;
    void copyAssets() const { copyFont(); copyMaterial(); copyMaterialFolder(); }
    // Writes `contents` to a file under the directory (parents created) and
    // returns its path.
    std::string writeFile(const std::string& relativePath, const std::string& contents) const;

private:
    std::filesystem::path root;
};

} // namespace pelmora::testing
