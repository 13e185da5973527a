#include "WindowPicture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <system_error>

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/Texture.hpp>

namespace {

// Far more pictures than anyone keeps; bounds the search in a full directory.
constexpr unsigned highestPictureNumber = 1000000;

} // namespace

PictureName reservePictureName(const std::filesystem::path& directory)
{
    PictureName name;
    for (unsigned number = 1; number <= highestPictureNumber; ++number) {
        name.fileName = "pelmora-" + std::to_string(number) + ".png";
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

void saveWindowPicture(const sf::RenderWindow& window)
{
    const PictureName name = reservePictureName(std::filesystem::path());
    bool saved = false;
    if (name.reserved) {
        const sf::Vector2u size = window.getSize();
        sf::Texture copy;
        if (copy.create(size.x, size.y)) {
            copy.update(window);
            saved = copy.copyToImage().saveToFile(name.fileName);
        }
        if (!saved) {
            // Leave no empty or partial picture behind.
            std::error_code ignored;
            std::filesystem::remove(name.fileName, ignored);
        }
    }
    if (saved) {
        std::cout << "Saved the window to " << name.fileName << "." << std::endl;
    } else {
        std::cout << "Error saving the window to " << name.fileName << "!" << std::endl;
    }
}
