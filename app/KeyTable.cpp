/*
 * Derives the display text for modifiers and for the help panel, whose lines follow the key
 * table's order.
 */
#include "KeyTable.h"

#include <cstring>

const char* modifierName(Modifier modifier)
{
    switch (modifier) {
    case Modifier::None:
        return "";
    case Modifier::Shift:
        return "Shift";
    case Modifier::Control:
        return "Ctrl";
    }
    return "";
}

std::vector<HelpLine> helpLines()
{
    std::vector<HelpLine> lines;
    for (const KeyRow& row : keyTable) {
        // Only neighbours merge: keys 1 to 6 give one line.
        if (lines.empty() || std::strcmp(lines.back().keys, row.help.keys) != 0) {
            lines.push_back(row.help);
        }
    }
    return lines;
}
