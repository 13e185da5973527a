#pragma once

#include <filesystem>
#include <string>

#include <SFML/Graphics/RenderWindow.hpp>

#include "io/NumberedFile.h"

// Creates an empty file pelmora-N.png in `directory` (the working directory
// when empty), N the first number from 1 whose name nothing in the directory
// holds yet, as reserveNumberedFile does: no existing file is ever overwritten.
using PictureName = NumberedFile;
PictureName reservePictureName(const std::filesystem::path& directory);

// Saves what the window shows now (its back buffer: call after drawing and
// before display) as the next free pelmora-N.png in the working directory,
// and gives the one line that names the file, on success or on failure, for
// the caller to print.
std::string saveWindowPicture(const sf::RenderWindow& window);
