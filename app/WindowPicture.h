#pragma once

#include <filesystem>
#include <string>

#include <SFML/Graphics/RenderWindow.hpp>

// The outcome of looking for a name for a new picture.
struct PictureName {
    std::string fileName;  // e.g. "pelmora-3.png": the name taken, or the one that failed
    bool reserved = false;  // an empty file of that name now exists, created by this call
};

// Creates an empty file pelmora-N.png in `directory` (the working directory
// when empty), N the first number from 1 whose name nothing in the directory
// holds yet: file, directory, link or anything else. The file is created
// exclusively, so no existing file is ever overwritten, even one that appears
// meanwhile. Not reserved when a name cannot be created for another reason.
PictureName reservePictureName(const std::filesystem::path& directory);

// Saves what the window shows now (its back buffer: call after drawing and
// before display) as the next free pelmora-N.png in the working directory,
// and writes one line naming the file, on success or on failure.
void saveWindowPicture(const sf::RenderWindow& window);
