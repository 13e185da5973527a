/*
 * Creates a uniquely named directory under the system's temporary path and fills it with copies of
 * assets or with written files. All paths are built from root, which the constructor sets and the
 * destructor removes.
 */
#include "ScratchDirectory.h"

#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace pelmora::testing {

namespace fs = std::filesystem;

ScratchDirectory::ScratchDirectory()
{
    std::string pattern = (fs::temp_directory_path() / "pelmora-test-XXXXXX").string();
    // mkdtemp replaces the six X characters in the string itself, so root can be taken from
    // pattern only afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary directory");
    }
    root = pattern;
}

ScratchDirectory::~ScratchDirectory()
{
    std::error_code ignored;
    // The overload with an error code does not throw on a failed removal; an exception leaving a
    // destructor would end the test program.
    fs::remove_all(root, ignored);
}

std::string ScratchDirectory::pathOf(const std::string& relativePath) const { return (root / relativePath).string(); }

void ScratchDirectory::copyFont() const
{
    fs::create_directories(root / "assets");
    // copy_file throws if the target exists, so the font can be copied once per directory, whereas
    // create_directories accepts an existing assets folder.
    fs::copy_file(fs::path(PELMORA_ASSETS) / "Minecraftia.ttf", root / "assets" / "Minecraftia.ttf");
}

void ScratchDirectory::copyMaterial() const
{
    fs::create_directories(root / "assets");
    fs::copy_file(fs::path(PELMORA_ASSETS) / "AluminumData.txt", root / "assets" / "AluminumData.txt");
}

void ScratchDirectory::copyMaterialFolder() const
{
    fs::create_directories(root / "assets");
    fs::copy(fs::path(PELMORA_ASSETS) / "materials", root / "assets" / "materials", fs::copy_options::recursive);
}

std::string ScratchDirectory::writeFile(const std::string& relativePath, const std::string& contents) const
{
    const fs::path target = root / relativePath;
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary);
    out << contents;
    return target.string();
}

} // namespace pelmora::testing
