/*
 * Claims a free name on disk first, then writes the picture over that empty file, and removes it
 * if the write fails.
 */
#include "PictureFile.h"

#include <system_error>

PictureName reservePictureName(const std::filesystem::path& directory)
{
    return reserveNumberedFile(directory, "pelmora", "png");
}

std::string savePicture(const sf::Image& picture, const std::filesystem::path& directory)
{
    const PictureName name = reservePictureName(directory);
    bool saved = false;
    if (name.reserved) {
        const sf::Vector2u size = picture.getSize();
        saved = size.x > 0 && size.y > 0 && picture.saveToFile((directory / name.fileName).string());
        if (!saved) {
            // Leave no empty or partial picture behind.
            std::error_code ignored;
            // The error_code form does not throw, so the caller still gets its line.
            std::filesystem::remove(directory / name.fileName, ignored);
        }
    }
    if (saved) {
        return "Saved the window to " + name.fileName + ".";
    }
    // If no name was reserved, this is the last one tried.
    return "Error saving the window to " + name.fileName + "!";
}
