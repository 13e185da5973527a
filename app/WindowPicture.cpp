/*
 * Copies the window's pixels through a texture into an image and returns the line savePicture()
 * gives for it.
 */
#include "WindowPicture.h"

#include <filesystem>

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/Texture.hpp>

#include "io/PictureFile.h"

std::string saveWindowPicture(const sf::RenderWindow& window)
{
    // Stays empty when the back buffer cannot be read.
    sf::Image picture;
    const sf::Vector2u size = window.getSize();
    sf::Texture copy;
    // The texture needs the window's size for update() to fit.
    if (copy.create(size.x, size.y)) {
        copy.update(window);
        picture = copy.copyToImage();
    }
    return savePicture(picture, std::filesystem::path());
}
