#include "WindowPicture.h"

#include <system_error>

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/Texture.hpp>

PictureName reservePictureName(const std::filesystem::path& directory)
{
    return reserveNumberedFile(directory, "pelmora", "png");
}

std::string saveWindowPicture(const sf::RenderWindow& window)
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
        return "Saved the window to " + name.fileName + ".";
    }
    return "Error saving the window to " + name.fileName + "!";
}
