#pragma once

#include <filesystem>
#include <string>

#include <SFML/Graphics/Image.hpp>

#include "NumberedFile.h"

// Creates an empty file pelmora-N.png in `directory` (the working directory
// when empty), N the first number from 1 whose name nothing in the directory
// holds yet, as reserveNumberedFile does: no existing file is ever overwritten.
using PictureName = NumberedFile;
PictureName reservePictureName(const std::filesystem::path& directory);

// Saves the window's picture as the next free pelmora-N.png in `directory`,
// and gives the one line that names the file, on success or on failure, for
// the caller to print. An empty picture (the window could not be read) fails
// as one that cannot be written does; neither leaves a file behind.
std::string savePicture(const sf::Image& picture, const std::filesystem::path& directory);
