// The key table: the README names every key in it, the help panel's lines
// come from it, and no input is bound twice.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "app/KeyTable.h"

namespace {

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string lowered(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The first cell of a Markdown table line, backticks removed.
std::string firstCell(const std::string& line)
{
    const auto end = line.find('|', 1);
    std::string cell = line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    cell.erase(std::remove(cell.begin(), cell.end(), '`'), cell.end());
    return trimmed(cell);
}

// The first cells of the body rows of every table whose first column is
// headed "key" or "input" (in any case, possibly within a longer heading).
std::vector<std::string> keyCells(std::istream& markdown)
{
    std::vector<std::string> cells;
    std::string line;
    bool inKeyTable = false;
    bool header = true;  // the next table line heads a table
    while (std::getline(markdown, line)) {
        line = trimmed(line);
        if (line.empty() || line[0] != '|') {
            inKeyTable = false;
            header = true;
            continue;
        }
        if (header) {
            const std::string heading = lowered(firstCell(line));
            inKeyTable = heading.find("key") != std::string::npos || heading.find("input") != std::string::npos;
            header = false;
            continue;
        }
        const std::string cell = firstCell(line);
        if (inKeyTable && cell.find_first_not_of("-: ") != std::string::npos) {
            cells.push_back(cell);
        }
    }
    return cells;
}

// `word` stands in `text` on its own: not as part of a longer word or number.
bool containsWord(const std::string& text, const std::string& word)
{
    const auto isWordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const bool startsWord = at == 0 || !isWordChar(text[at - 1]);
        const auto after = at + word.size();
        const bool endsWord = after == text.size() || !isWordChar(text[after]);
        if (startsWord && endsWord) {
            return true;
        }
    }
    return false;
}

// The row's key or button, with its modifier, as one README cell must name them.
bool named(const std::vector<std::string>& cells, const KeyRow& row)
{
    for (const std::string& cell : cells) {
        if (containsWord(cell, row.name) &&
            (row.modifier == Modifier::None || containsWord(cell, modifierName(row.modifier)))) {
            return true;
        }
    }
    return false;
}

TEST(KeyTable, TheReadmesKeyTablesNameEveryKey)
{
    std::ifstream readme(PELMORA_README);
    ASSERT_TRUE(readme) << "cannot read " << PELMORA_README;
    const std::vector<std::string> cells = keyCells(readme);
    ASSERT_FALSE(cells.empty()) << "no table headed \"key\" or \"input\" in " << PELMORA_README;
    for (const KeyRow& row : keyTable) {
        EXPECT_TRUE(named(cells, row)) << "no row of the README's key tables names \""
                                       << (row.modifier == Modifier::None ? "" : modifierName(row.modifier))
                                       << (row.modifier == Modifier::None ? "" : " + ") << row.name << "\"";
    }
}

// The check itself, on a small README: it must not take "P" out of "Up", a
// key named only in prose, nor the modifier and the button from two cells.
TEST(KeyTable, ReadmeCheckFindsOnlyWholeNamesInKeyTables)
{
    std::istringstream markdown("Press P to save.\n"
                                "\n"
                                "| Key | action |\n"
                                "|---|---|\n"
                                "| Up / Down | time step |\n"
                                "| `7`, 8 | reset |\n"
                                "| left button | hot |\n"
                                "| Shift | nothing |\n"
                                "\n"
                                "| folder | what |\n"
                                "|---|---|\n"
                                "| Q | a folder |\n");
    const std::vector<std::string> cells = keyCells(markdown);
    const auto row = [](const char* name, Modifier modifier = Modifier::None) {
        return KeyRow{name, modifier, sf::Keyboard::Unknown, sf::Mouse::Left, Trigger::KeyEvent,
                      Command::Quit, -1, {"", ""}};
    };
    EXPECT_TRUE(named(cells, row("Up")));
    EXPECT_TRUE(named(cells, row("Down")));
    EXPECT_TRUE(named(cells, row("7")));
    EXPECT_TRUE(named(cells, row("8")));
    EXPECT_TRUE(named(cells, row("left button")));
    EXPECT_FALSE(named(cells, row("P")));
    EXPECT_FALSE(named(cells, row("Q"))) << "only in a table that is not about keys";
    EXPECT_FALSE(named(cells, row("left button", Modifier::Shift)));
}

// What the help panel shows, line by line: the table's help texts, one line
// for each run of rows that share them.
TEST(KeyTable, GivesTheHelpPanelItsLines)
{
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"1 to 6", "load an initial condition"},
        {"7 8 9 0", "reset the view and the solver"},
        {"Up / Down", "time step x 10 / x 0.1"},
        {"T", "hue or grey colour scale"},
        {"Q", "quit"},
        {"Left drag", "fix cells at the brush's temperature"},
        {"Right drag", "fix cells at 200"},
        {"Shift + Left drag", "free cells while Shift is held (edges insulate)"},
        {"Ctrl + Left drag", "paint the material M chose"},
        {"Wheel / [ ]", "brush +/- 5 K (Shift: 1 K) / radius"},
        {"M / B", "next material to paint / lines where it changes"},
        {"Space", "pause or resume"},
        {"P / S / O", "save window / save scene / open next scene"},
        {"L / C", "colour legend / heat scale, or back to T's"},
        {"K", "pin or remove a thermometer at the pointer"},
        {"Shift + K", "remove every thermometer"},
        {"G", "graph of the thermometers"},
        {"E", "save their readings as pelmora-thermometers-N.csv"},
        {"I / Z", "clock line / cell size 0.1, 1, 10 mm"},
        {"H", "this help"},
    };
    std::vector<std::pair<std::string, std::string>> lines;
    for (const HelpLine& line : helpLines()) {
        lines.emplace_back(line.keys, line.action);
    }
    EXPECT_EQ(lines, expected);
}

// Rows that share a help line must be neighbours with the same action, or the
// panel would show a line twice or hide an action.
TEST(KeyTable, RowsOfOneHelpLineStandTogether)
{
    std::set<std::string> seen;
    for (std::size_t index = 0; index < keyRowCount; ++index) {
        const KeyRow& row = keyTable[index];
        const bool continues = index > 0 && std::strcmp(keyTable[index - 1].help.keys, row.help.keys) == 0;
        if (continues) {
            EXPECT_STREQ(keyTable[index - 1].help.action, row.help.action) << row.name;
        } else {
            EXPECT_TRUE(seen.insert(row.help.keys).second) << "\"" << row.help.keys << "\" apart from its line";
        }
    }
}

// Two rows for one input, read the same way with the same modifier: only the
// first would ever act.
TEST(KeyTable, BindsNoInputTwice)
{
    std::set<std::tuple<int, int, int, int>> inputs;
    for (const KeyRow& row : keyTable) {
        // The wheel counts as one more button.
        const bool isButton = row.trigger == Trigger::Drag || row.trigger == Trigger::Wheel;
        const auto input = std::make_tuple(isButton ? -1 : static_cast<int>(row.key),
                                           isButton ? static_cast<int>(row.button) : -1,
                                           static_cast<int>(row.modifier), isButton ? 1 : 0);
        EXPECT_TRUE(inputs.insert(input).second) << row.name << " is bound twice";
        if (!isButton) {
            EXPECT_NE(row.key, sf::Keyboard::Unknown) << row.name;
        }
    }
}

} // namespace
