#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Scene.h"

// The scene file: JSON, format "pelmora-scene", version 1. Every float is
// written in its shortest form that reads back as the same float; the
// per-cell arrays hold one string per column, top row first, of
// space-separated values, a run of equal ones written once as value*count.
// README.md describes every field.

// What a scene file may hold at most. A file beyond them is refused before
// anything else is read.
namespace sceneLimits {
// Twice each way what a number key makes in a maximised 4K window (1280 x 720).
inline constexpr std::size_t columns = 2560;
inline constexpr std::size_t rows = 1440;
inline constexpr std::size_t materials = 64;
inline constexpr std::size_t tableRows = 1000;
inline constexpr std::size_t nameBytes = 200;
// A scene's title or question, in UTF-8 bytes: a line or two of the window.
inline constexpr std::size_t textBytes = 200;
// The largest grid with the longest values is about 140 MB.
inline constexpr std::uintmax_t fileBytes = 256u * 1024u * 1024u;
// JSON values in the file: the largest legitimate one holds about 330000
// (the tables); bounds the memory a hostile file of small values takes.
inline constexpr std::size_t jsonValues = 1000000;
inline constexpr std::size_t nestingDepth = 8;
// One string, number or run of spaces between two values, as written: about
// 45 times the longest column string the program writes (1440 values). The
// parser holds a value's bytes twice while it reads them, in buffers that
// double as they grow, so a longer one is refused as it is read.
inline constexpr std::size_t pieceBytes = 1024 * 1024;
// How far past its material's first or last table temperature a cell's
// temperature may lie: these shares of the table's span and of its larger
// end, as the conduction step lets its single-precision solution stray past
// the temperatures it starts from. A plate held at a range's end by the brush
// steps free cells up to about a kelvin past it; a scene saved then still
// opens.
inline constexpr float temperatureSlackOfSpan = 0.01f;
inline constexpr float temperatureSlackOfEnd = 1e-4f;
} // namespace sceneLimits

// A scene read, or why not: one phrase, e.g. "column 3 has 255 temperatures
// for 256 rows".
struct SceneReading {
    std::optional<Scene> scene;
    std::string fault;
};

// Reads a whole scene from the file's bytes. Every check is made before the
// scene is handed out, so a fault leaves the caller's state as it was.
SceneReading readScene(std::string_view bytes);
// Reads the file at `path`, refusing one over sceneLimits::fileBytes unread.
// The file is read a block at a time: what the reading keeps beyond the
// scene is at most about the file's size.
SceneReading readSceneFile(const std::filesystem::path& path);

// The file's text.
std::string writeScene(const Scene& scene);

struct SceneSaving {
    bool saved = false;
    // "Saved the scene to pelmora-scene-N.json.", or the line that says
    // which file could not be written and why.
    std::string line;
};

// Saves the scene as the next free pelmora-scene-N.json in `directory` (the
// working directory when empty): the text goes to a temporary file that is
// renamed over the reserved name, so a failed write leaves no file. A plate
// without cells, which no scene file may hold, is not saved.
SceneSaving saveScene(const Scene& scene, const std::filesystem::path& directory);
