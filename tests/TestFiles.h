/*
 * Creates a uniquely named directory under the system's temporary path and deletes it with its
 * contents on destruction, so files made by write() last only as long as the object.
 */
#pragma once

// Scratch files for unit tests, removed with the fixture.
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

class TemporaryDirectory {
public:
    TemporaryDirectory()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "pelmora-unit-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            root = pattern;
        }
    }
    ~TemporaryDirectory()
    {
        // Taking an error code keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    std::string write(const std::string& name, const std::string& contents) const
    {
        const auto path = root / name;
        // The temporary stream closes at the end of this statement, so the contents are flushed
        // before the path is returned.
        std::ofstream(path, std::ios::binary) << contents;
        return path.string();
    }
    std::string pathOf(const std::string& name) const { return (root / name).string(); }

private:
    std::filesystem::path root;
};
