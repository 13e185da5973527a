#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <SFML/Graphics/Font.hpp>
#include <SFML/System/String.hpp>

// A message line split into rows no wider than the room the window has for
// it, so that none runs off its edge.

// How far `character` moves the pen after `previous` (0 before the first).
using Advance = std::function<float(std::uint32_t previous, std::uint32_t character)>;

// `text` in rows of at most `width`: broken at a space where one fits (the
// space itself dropped), inside a word only where the word alone is wider
// than a row, and at least one character a row. Beyond `maxRows` rows (at
// least one), its start gives way: the first row begins with "…" and the
// rows hold as many of the text's last words as fit (its last characters,
// when the last word alone is too long). No rows for an empty text.
std::vector<sf::String> wrapRows(const sf::String& text, float width, std::size_t maxRows, const Advance& advance);

// The rows of the message the window shows, measured in the overlay's font
// at size 9, as sf::Text sets them; split again only when the message, the
// width or the number of rows changes. A second text (a scene's question
// under its title) starts a row of its own under the message's rows, in the
// rows they leave.
class MessageRows {
public:
    explicit MessageRows(const sf::Font& font) : font(&font) {}

    const std::vector<sf::String>& split(const std::string& line, const std::string& below, float width,
                                         std::size_t maxRows);

private:
    const sf::Font* font;
    std::string splitLine;
    std::string splitBelow;
    float splitWidth = -1.0f;
    std::size_t splitMaxRows = 0;
    std::vector<sf::String> rows;
};
