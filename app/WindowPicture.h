#pragma once

#include <string>

#include <SFML/Graphics/RenderWindow.hpp>

// Saves what the window shows now (its back buffer: call after drawing and
// before display) as the next free pelmora-N.png in the working directory
// (savePicture), and gives the line that names the file, for the caller to
// print.
std::string saveWindowPicture(const sf::RenderWindow& window);
