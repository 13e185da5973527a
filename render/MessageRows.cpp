/*
 * Breaks a message into rows by measuring it character by character, and cuts it from the front
 * when it needs more rows than allowed. wrapRows lays the text out afresh for each later start
 * until one fits. MessageRows::split supplies the font's measurements and keeps its last result,
 * so a repeated call costs a few comparisons; the reference it returns shows new rows once a call
 * with other arguments replaces them.
 */
#include "MessageRows.h"

#include <algorithm>

namespace {

constexpr std::uint32_t space = U' ';
constexpr std::uint32_t ellipsis = U'\u2026';

// The rows of `text`, each filled as far as it goes, as wrapRows describes
// them.
std::vector<sf::String> greedyRows(const sf::String& text, float width, const Advance& advance)
{
    std::vector<sf::String> rows;
    const std::size_t end = text.getSize();
    std::size_t start = 0;
    while (start < end) {
        float pen = 0.0f;
        std::uint32_t previous = 0;
        std::size_t stop = start;        // the row so far: [start, stop)
        // The value end means that no space has been met yet.
        std::size_t lastSpace = end;     // a space inside it, to break at
        while (stop < end) {
            const std::uint32_t character = text[stop];
            const float next = pen + advance(previous, character);
            // A space may hang past the edge: it is dropped at a break.
            if (character != space && next > width && stop > start) {
                break;
            }
            if (character == space) {
                lastSpace = stop;
            }
            pen = next;
            previous = character;
            ++stop;
        }
        // Breaks at the last space if the row was cut short. With room for four equal characters,
        // "ab cd" stops at index 4, goes back to the space at 2, gives "ab" and starts the next
        // row at 3. A space at start is no use: the row would be empty.
        if (stop < end && lastSpace != end && lastSpace > start) {
            stop = lastSpace;
        }
        std::size_t rowEnd = stop;
        while (rowEnd > start && text[rowEnd - 1] == space) {
            --rowEnd;
        }
        rows.push_back(text.substring(start, rowEnd - start));
        start = stop;
        while (start < end && text[start] == space) {
            ++start;
        }
    }
    return rows;
}

} // namespace

std::vector<sf::String> wrapRows(const sf::String& text, float width, std::size_t maxRows, const Advance& advance)
{
    maxRows = std::max<std::size_t>(maxRows, 1);
    std::vector<sf::String> rows = greedyRows(text, width, advance);
    if (rows.size() <= maxRows) {
        return rows;
    }
    // Too many: the start gives way, "…" in its place: whole words first,
    // then, if the last word alone is too long, a character at a time.
    const std::size_t length = text.getSize();
    for (std::size_t from = 1; from < length; ++from) {
        // Tries each start of a word, keeping the space before it so that the row reads "… word".
        if (text[from - 1] == space && text[from] != space) {
            sf::String shortened(ellipsis);
            shortened += text.substring(from - 1);
            rows = greedyRows(shortened, width, advance);
            if (rows.size() <= maxRows) {
                return rows;
            }
        }
    }
    // Ends with rows that fit at the latest when from equals length: the ellipsis alone takes one
    // row.
    for (std::size_t from = 1; from <= length; ++from) {
        sf::String shortened(ellipsis);
        shortened += text.substring(from);
        rows = greedyRows(shortened, width, advance);
        if (rows.size() <= maxRows) {
            break;
        }
    }
    return rows;
}

const std::vector<sf::String>& MessageRows::split(const std::string& line, const std::string& below, float width,
                                                  std::size_t maxRows)
{
    if (line == splitLine && below == splitBelow && width == splitWidth && maxRows == splitMaxRows) {
        return rows;
    }
    splitLine = line;
    splitBelow = below;
    splitWidth = width;
    splitMaxRows = maxRows;
    const sf::Font& shown = *font;
    const Advance advance = [&shown](std::uint32_t previous, std::uint32_t character) {
        return shown.getKerning(previous, character, 9) + shown.getGlyph(character, 9, false).advance;
    };
    // Holds a row back for the second text, so that a long message cannot take them all: of 3 rows
    // the message gets at most 2. With a single row the second text is left out.
    const std::size_t belowRows = below.empty() || maxRows < 2 ? 0 : 1;
    rows = wrapRows(sf::String::fromUtf8(line.begin(), line.end()), width, maxRows - belowRows, advance);
    if (belowRows > 0 && rows.size() < maxRows) {
        const std::vector<sf::String> more =
            wrapRows(sf::String::fromUtf8(below.begin(), below.end()), width, maxRows - rows.size(), advance);
        rows.insert(rows.end(), more.begin(), more.end());
    }
    return rows;
}
