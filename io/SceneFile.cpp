#include "SceneFile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstddef>
#include <functional>
#include <iterator>
#include <limits>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "NumberedFile.h"

namespace {

// Keeps the fields in the order written, so the file reads top down.
using Json = nlohmann::ordered_json;

constexpr const char* formatName = "pelmora-scene";
constexpr int formatVersion = 1;

// The view settings a scene keeps, in the order the file holds them after
// the clock: each a JSON name and the member it keeps. The reader and the
// writer both go through this table; a new setting is a row at its end. The
// cell size, a view setting too, is written with the time step.
struct SettingField {
    enum class Kind {
        Flag,
        // true while the member is false.
        NegatedFlag,
        // "hue" while the member is true, else "grey".
        HueOrGrey,
        // {"material", "temperature", "radius"}: brushMaterial and brush.
        Brush,
    };
    const char* name;
    Kind kind;
    bool ViewSettings::*flag;
    // A setting added after files were saved without it: a file that lacks
    // it keeps the setting's default, so older files open as before.
    bool optional = false;
};

const SettingField settingFields[] = {
    {"colourScale", SettingField::Kind::HueOrGrey, &ViewSettings::hueMode},
    {"heatScale", SettingField::Kind::Flag, &ViewSettings::heatScale},
    {"brush", SettingField::Kind::Brush, nullptr},
    {"paused", SettingField::Kind::Flag, &ViewSettings::paused},
    {"legend", SettingField::Kind::Flag, &ViewSettings::legendVisible},
    {"graph", SettingField::Kind::Flag, &ViewSettings::graphVisible},
    {"help", SettingField::Kind::Flag, &ViewSettings::helpVisible},
    {"clockLine", SettingField::Kind::Flag, &ViewSettings::clockVisible},
    {"materialLines", SettingField::Kind::NegatedFlag, &ViewSettings::materialBoundariesHidden},
};

// ---- Writing ----

void appendFloat(std::string& out, float value)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, end);
}

std::string floatText(float value)
{
    std::string text;
    appendFloat(text, value);
    return text;
}

// A JSON number that prints as the float's shortest form where that reads
// back (through double) as the same float, else as the float's exact value.
double floatNumber(float value)
{
    const std::string text = floatText(value);
    double number = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), number);
    const auto back = static_cast<float>(number);
    if (std::memcmp(&back, &value, sizeof value) != 0) {
        number = static_cast<double>(value);
    }
    return number;
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// One column of a per-cell array: its values from the top row, a run of
// equal ones as value*count.
template <typename Get, typename Same, typename Put>
std::string columnText(const Scene& scene, std::size_t column, Get get, Same same, Put put)
{
    std::string text;
    std::size_t row = 0;
    while (row < scene.rows) {
        const auto value = get(scene.cell(column, row));
        std::size_t run = 1;
        while (row + run < scene.rows && same(get(scene.cell(column, row + run)), value)) {
            ++run;
        }
        if (!text.empty()) {
            text += ' ';
        }
        put(text, value);
        if (run > 1) {
            text += '*';
            text += std::to_string(run);
        }
        row += run;
    }
    return text;
}

template <typename Get, typename Same, typename Put>
Json columnsOf(const Scene& scene, Get get, Same same, Put put)
{
    Json columns = Json::array();
    for (std::size_t i = 0; i < scene.columns; ++i) {
        columns.push_back(columnText(scene, i, get, same, put));
    }
    return columns;
}

Json floatColumns(const Scene& scene, float Cell::*field)
{
    return columnsOf(
        scene, [field](const Cell& cell) { return cell.*field; }, sameBits, appendFloat);
}

Json whole(const Scene& scene, std::int32_t Cell::*field)
{
    return columnsOf(
        scene, [field](const Cell& cell) { return cell.*field; }, std::equal_to<std::int32_t>(),
        [](std::string& out, std::int32_t value) { out += std::to_string(value); });
}

Json flagColumns(const Scene& scene, bool Cell::*field)
{
    return columnsOf(
        scene, [field](const Cell& cell) { return cell.*field; }, std::equal_to<bool>(),
        [](std::string& out, bool value) { out += value ? '1' : '0'; });
}

void writeViewSettings(const ViewSettings& settings, Json& root)
{
    for (const SettingField& setting : settingFields) {
        Json& value = root[setting.name];
        switch (setting.kind) {
        case SettingField::Kind::Flag:
            value = settings.*setting.flag;
            break;
        case SettingField::Kind::NegatedFlag:
            value = !(settings.*setting.flag);
            break;
        case SettingField::Kind::HueOrGrey:
            value = settings.*setting.flag ? "hue" : "grey";
            break;
        case SettingField::Kind::Brush:
            value = {{"material", settings.brushMaterial},
                     {"temperature", floatNumber(settings.brush.temperature)},
                     {"radius", settings.brush.radius}};
            break;
        }
    }
}

// ---- Reading ----

// The tree a file is read from: its objects are maps, whose nodes never
// move, where an ordered object's vector copies every member it holds each
// time it grows.
using JsonTree = nlohmann::json;

struct Fault {
    std::string text;
};

[[noreturn]] void fail(std::string text) { throw Fault{std::move(text)}; }

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// ---- Parsing ----

// A string the next string value must stay within, with the fault it gives
// beyond: set by the parse's handler on the key of a short field, cleared by
// every other event.
struct StringLimit {
    std::size_t bytes = std::numeric_limits<std::size_t>::max();
    std::string fault;
};

// The file's bytes as the parser takes them, from memory or a block at a
// time from a file, watched as they pass: the parser keeps the bytes of the
// value it is reading (and the spaces after the one before) twice, in
// buffers that double as they grow, so a piece longer than
// sceneLimits::pieceBytes, or a string longer than the limit its field sets,
// is refused as soon as it passes its limit.
class GuardedBytes {
public:
    GuardedBytes(std::string_view text, std::size_t, const StringLimit& limit)
        : at(text.data()), end(text.data() + text.size()), limit(limit)
    {
    }
    // The first `size` bytes of `file`.
    GuardedBytes(std::FILE* file, std::size_t size, const StringLimit& limit)
        : file(file), unread(size), block(64 * 1024), limit(limit)
    {
    }

    bool available()
    {
        if (at != end) {
            return true;
        }
        if (file == nullptr || unread == 0) {
            return false;
        }
        const std::size_t count = std::fread(block.data(), 1, std::min(block.size(), unread), file);
        unread -= count;
        at = block.data();
        end = at + count;
        return count > 0;
    }
    char current() const { return *at; }
    void advance() { watch(*at++); }

private:
    enum class Piece { Spaces, String, Token };

    static bool tokenByte(char c)
    {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '+' ||
               c == '.';
    }

    void start(Piece kind)
    {
        piece = kind;
        pieceStart = position;
        run = 0;
    }

    void watch(char c)
    {
        ++position;
        if (piece == Piece::String) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                start(Piece::Spaces);
                ++pieceStart;  // they begin after the quote
                return;
            }
            if (++run > stringLimit) {
                fail(*stringFault);
            }
        } else if (c == '"') {
            start(Piece::String);
            stringLimit = limit.bytes;
            stringFault = &limit.fault;
            return;
        } else {
            const Piece kind = tokenByte(c) ? Piece::Token : Piece::Spaces;
            if (piece != kind) {
                start(kind);
            }
            ++run;
        }
        if (run > sceneLimits::pieceBytes) {
            const std::string what = piece == Piece::String  ? "a string longer than 1 MB"
                                     : piece == Piece::Token ? "a number longer than 1 MB"
                                                             : "more than 1 MB of spaces between two values";
            fail("it holds " + what + " (from byte " + std::to_string(pieceStart) + ")");
        }
    }

    const char* at = nullptr;
    const char* end = nullptr;
    std::FILE* file = nullptr;
    std::size_t unread = 0;
    std::vector<char> block;
    const StringLimit& limit;

    std::size_t position = 0;  // bytes taken, so the last one's number from 1
    Piece piece = Piece::Spaces;
    std::size_t pieceStart = 1;
    std::size_t run = 0;  // the piece's bytes so far, a string's without its quotes
    bool escaped = false;
    std::size_t stringLimit = 0;
    const std::string* stringFault = nullptr;
};

// The parser's view of GuardedBytes: an input iterator, the default one the
// end.
class GuardedIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    GuardedIterator() = default;
    explicit GuardedIterator(GuardedBytes& bytes) : bytes(&bytes) {}

    char operator*() const { return bytes->current(); }
    GuardedIterator& operator++()
    {
        bytes->advance();
        return *this;
    }
    bool operator==(const GuardedIterator& other) const { return atEnd() == other.atEnd(); }
    bool operator!=(const GuardedIterator& other) const { return !(*this == other); }

private:
    bool atEnd() const { return bytes == nullptr || !bytes->available(); }

    GuardedBytes* bytes = nullptr;
};

// The fields read from the top level of a scene; any other is parsed and
// counted, then dropped.
bool knownField(const std::string& name)
{
    static const std::set<std::string> names = {
        "format",  "version", "title",   "question",  "columns",    "rows",         "timeStep",
        "cellSize", "clock",  "colourScale", "heatScale", "brush",  "paused",       "legend",
        "graph",   "help",    "clockLine", "materialLines", "thermometers", "materials", "cells"};
    return names.count(name) > 0;
}

// Builds the JSON tree of the fields a scene is read from, with the limits on
// nesting and on the count of values checked at every event, and sets the
// limit of the next string where a short field's value comes next.
class SceneTreeBuilder {
public:
    JsonTree root;
    StringLimit nextString;

    bool null() { return value(nullptr); }
    bool boolean(bool flag) { return value(flag); }
    bool number_integer(JsonTree::number_integer_t number) { return value(number); }
    bool number_unsigned(JsonTree::number_unsigned_t number) { return value(number); }
    bool number_float(JsonTree::number_float_t number, const JsonTree::string_t&) { return value(number); }
    // Copied, not moved: a copy takes the text's size, where the parser's
    // buffer has grown by doubling, and the buffer is kept for the next one.
    bool string(JsonTree::string_t& text) { return value(static_cast<const JsonTree::string_t&>(text)); }
    bool binary(JsonTree::binary_t& bytes) { return value(std::move(bytes)); }

    bool start_object(std::size_t) { return start(JsonTree::object()); }
    bool start_array(std::size_t) { return start(JsonTree::array()); }
    bool end_object() { return finish(); }
    bool end_array() { return finish(); }

    bool key(JsonTree::string_t& text)
    {
        const std::string& name = text;
        count(open);
        nextString = StringLimit();
        if (dropped > 0) {
            return true;
        }
        if (stack.size() == 1 && !knownField(name)) {
            dropNext = true;
            return true;
        }
        // A byte of text is written in six bytes at most (an escape), so a
        // value written in more than six times the limit is past it.
        if (stack.size() == 1 && (name == "title" || name == "question")) {
            nextString = {6 * sceneLimits::textBytes,
                          quoted(name) + " is longer than " + std::to_string(sceneLimits::textBytes) + " bytes"};
        } else if (stack.size() == 3 && name == "name" && inMaterials && stack[1]->is_array()) {
            const std::string where = "materials[" + std::to_string(stack[1]->size() - 1) + "].name";
            nextString = {6 * sceneLimits::nameBytes,
                          quoted(where) + " is longer than " + std::to_string(sceneLimits::nameBytes) + " bytes"};
        }
        if (stack.size() == 1) {
            inMaterials = name == "materials";
        }
        slot = &(*stack.back())[name];
        return true;
    }

    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& error)
    {
        throw error;
    }

private:
    void count(std::size_t depth)
    {
        nextString = StringLimit();
        if (depth > sceneLimits::nestingDepth) {
            fail("it nests deeper than " + std::to_string(sceneLimits::nestingDepth) + " levels");
        }
        if (++values > sceneLimits::jsonValues) {
            fail("it holds more than " + std::to_string(sceneLimits::jsonValues) + " JSON values");
        }
    }

    // Where the next value goes: nowhere while a field is dropped.
    JsonTree* place(JsonTree&& item)
    {
        if (dropNext || dropped > 0) {
            dropNext = false;
            return nullptr;
        }
        if (stack.empty()) {
            root = std::move(item);
            return &root;
        }
        if (stack.back()->is_array()) {
            stack.back()->push_back(std::move(item));
            return &stack.back()->back();
        }
        *slot = std::move(item);
        return slot;
    }

    template <typename Value>
    bool value(Value&& item)
    {
        count(open);
        place(JsonTree(std::forward<Value>(item)));
        return true;
    }

    bool start(JsonTree&& container)
    {
        count(open);
        ++open;
        if (dropped > 0 || dropNext) {
            dropNext = false;
            ++dropped;
            return true;
        }
        stack.push_back(place(std::move(container)));
        return true;
    }

    bool finish()
    {
        count(open - 1);
        --open;
        if (dropped > 0) {
            --dropped;
        } else {
            stack.pop_back();
        }
        return true;
    }

    std::vector<JsonTree*> stack;  // the open containers kept
    JsonTree* slot = nullptr;      // the kept object's member the last key named
    std::size_t open = 0;      // the open containers, kept or dropped
    std::size_t dropped = 0;   // the open containers of a dropped field
    bool dropNext = false;     // the next value belongs to a dropped field
    bool inMaterials = false;  // the top-level field open is "materials"
    std::size_t values = 0;
};

const JsonTree& field(const JsonTree& object, const std::string& name, const std::string& where = "")
{
    const auto found = object.find(name);
    if (found == object.end()) {
        fail("it has no " + quoted(where + name));
    }
    return *found;
}

const JsonTree& objectField(const JsonTree& object, const std::string& name)
{
    const JsonTree& value = field(object, name);
    if (!value.is_object()) {
        fail(quoted(name) + " is not an object");
    }
    return value;
}

const JsonTree& arrayField(const JsonTree& object, const std::string& name, const std::string& where = "")
{
    const JsonTree& value = field(object, name, where);
    if (!value.is_array()) {
        fail(quoted(where + name) + " is not a list");
    }
    return value;
}

std::size_t wholeNumber(const JsonTree& value, const std::string& name, std::size_t lowest, std::size_t highest)
{
    if (!value.is_number_unsigned() && !value.is_number_integer()) {
        fail(quoted(name) + " is not a whole number");
    }
    if (!value.is_number_unsigned() && value.get<std::int64_t>() < 0) {
        fail(quoted(name) + " is " + std::to_string(value.get<std::int64_t>()) + ", below " +
             std::to_string(lowest));
    }
    const auto number = value.get<std::uint64_t>();
    if (number < lowest || number > highest) {
        fail(quoted(name) + " is " + std::to_string(number) + ", not from " + std::to_string(lowest) + " to " +
             std::to_string(highest));
    }
    return static_cast<std::size_t>(number);
}

bool flag(const JsonTree& object, const std::string& name, const std::string& where = "")
{
    const JsonTree& value = field(object, name, where);
    if (!value.is_boolean()) {
        fail(quoted(where + name) + " is not true or false");
    }
    return value.get<bool>();
}

double finiteDouble(const JsonTree& value, const std::string& name)
{
    if (!value.is_number()) {
        fail(quoted(name) + " is not a number");
    }
    const auto number = value.get<double>();
    if (!std::isfinite(number)) {
        fail(quoted(name) + " is not a finite number");
    }
    return number;
}

float finiteFloat(const JsonTree& value, const std::string& name)
{
    const double number = finiteDouble(value, name);
    if (std::fabs(number) > static_cast<double>(std::numeric_limits<float>::max())) {
        // The float it would round to may still be finite: the largest one
        // written in its shortest form is a little above it.
        const auto rounded = static_cast<float>(number);
        if (!std::isfinite(rounded)) {
            fail(quoted(name) + " is beyond the largest float");
        }
        return rounded;
    }
    return static_cast<float>(number);
}

// One float of a per-cell array or a table row, the whole token.
bool parseFloat(std::string_view token, float& value)
{
    const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
    return result.ec == std::errc() && result.ptr == token.data() + token.size();
}

bool parseCount(std::string_view token, std::size_t& value)
{
    const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
    return result.ec == std::errc() && result.ptr == token.data() + token.size();
}

// The next value of a string of values separated by spaces, from `at` on;
// false at the string's end.
bool nextToken(const std::string& text, std::size_t& at, std::string_view& token)
{
    at = text.find_first_not_of(' ', at);
    if (at == std::string::npos) {
        at = text.size();
        return false;
    }
    const std::size_t end = std::min(text.find(' ', at), text.size());
    token = std::string_view(text.data() + at, end - at);
    at = end;
    return true;
}

std::string cellName(std::size_t column, std::size_t row)
{
    return "cell (" + std::to_string(column) + ", " + std::to_string(row) + ")";
}

// Reads a per-cell array into the scene's cells: one string per column, each
// holding exactly `rows` values. `store` checks and stores one value in a
// cell, or gives the fault of the value for the cell it names.
template <typename Store>
void readColumns(const JsonTree& cells, const std::string& name, Scene& scene, Store store)
{
    const std::string path = "cells." + name;
    const JsonTree& columns = arrayField(cells, name, "cells.");
    if (columns.size() != scene.columns) {
        fail(quoted(path) + " has " + std::to_string(columns.size()) + " columns for " +
             std::to_string(scene.columns));
    }
    for (std::size_t i = 0; i < scene.columns; ++i) {
        if (!columns[i].is_string()) {
            fail("column " + std::to_string(i) + " of " + quoted(path) + " is not a string");
        }
        const std::string& text = columns[i].get_ref<const std::string&>();
        std::size_t row = 0;
        std::size_t at = 0;
        std::string_view token;
        while (nextToken(text, at, token)) {
            std::size_t run = 1;
            const std::size_t star = token.find('*');
            if (star != std::string_view::npos) {
                if (!parseCount(token.substr(star + 1), run) || run == 0) {
                    fail(quoted(path) + " at " + cellName(i, row) + " has a bad count: " +
                         std::string(token.substr(0, 40)));
                }
                token = token.substr(0, star);
            }
            if (run > scene.rows - row) {
                fail("column " + std::to_string(i) + " of " + quoted(path) + " has more than " +
                     std::to_string(scene.rows) + " values");
            }
            Cell& first = scene.cell(i, row);
            if (const std::string fault = store(token, first); !fault.empty()) {
                fail(quoted(path) + " of " + cellName(i, row) + " " + fault);
            }
            for (std::size_t k = 1; k < run; ++k) {
                store(token, scene.cell(i, row + k));
            }
            row += run;
        }
        if (row != scene.rows) {
            fail("column " + std::to_string(i) + " of " + quoted(path) + " has " + std::to_string(row) +
                 " values for " + std::to_string(scene.rows) + " rows");
        }
    }
}

std::string shortToken(std::string_view token)
{
    return token.size() > 24 ? std::string(token.substr(0, 24)) + "..." : std::string(token);
}

auto temperatureStore(float Cell::*field)
{
    return [field](std::string_view token, Cell& cell) -> std::string {
        float value = 0.0f;
        if (!parseFloat(token, value)) {
            return "is " + shortToken(token) + ", not a float";
        }
        if (!std::isfinite(value)) {
            return "is " + shortToken(token) + ", not a finite temperature";
        }
        cell.*field = value;
        return {};
    };
}

auto flagStore(bool Cell::*field)
{
    return [field](std::string_view token, Cell& cell) -> std::string {
        if (token != "0" && token != "1") {
            return "is " + shortToken(token) + ", not 0 or 1";
        }
        cell.*field = token == "1";
        return {};
    };
}

std::vector<PropertyRow> readTable(const JsonTree& material, const std::string& where)
{
    const JsonTree& rows = arrayField(material, "rows", where);
    if (rows.size() < 2 || rows.size() > sceneLimits::tableRows) {
        fail(quoted(where + "rows") + " holds " + std::to_string(rows.size()) + " rows, not from 2 to " +
             std::to_string(sceneLimits::tableRows));
    }
    std::vector<PropertyRow> table;
    table.reserve(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::string name = where + "rows[" + std::to_string(r) + "]";
        if (!rows[r].is_string()) {
            fail(quoted(name) + " is not a string");
        }
        const std::string& text = rows[r].get_ref<const std::string&>();
        float values[4] = {};
        std::size_t count = 0;
        std::size_t at = 0;
        std::string_view token;
        while (nextToken(text, at, token)) {
            if (count == 4) {
                fail(quoted(name) + " has more than 4 numbers");
            }
            if (!parseFloat(token, values[count]) || !std::isfinite(values[count])) {
                fail(quoted(name) + " holds " + shortToken(token) + ", not a finite number");
            }
            ++count;
        }
        if (count != 4) {
            fail(quoted(name) + " has " + std::to_string(count) + " numbers, not 4");
        }
        PropertyRow row;
        row.temperature = values[0];
        row.density = values[1];
        row.heatCapacity = values[2];
        row.thermalConductivity = values[3];
        if (!(row.density > 0.0f && row.heatCapacity > 0.0f && row.thermalConductivity > 0.0f)) {
            fail(quoted(name) + " has a property that is not above 0");
        }
        if (!table.empty() && !(table.back().temperature < row.temperature)) {
            fail(quoted(name) + " is not at a higher temperature than the row before");
        }
        table.push_back(row);
    }
    return table;
}

// A tab is harmless on the line that shows a name or a title; a line break
// or other control character is not.
bool holdsControlCharacter(const std::string& line)
{
    return std::any_of(line.begin(), line.end(), [](char c) {
        return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f;
    });
}

// An optional line of text: the title or the question, empty when absent.
std::string text(const JsonTree& root, const std::string& name)
{
    const auto found = root.find(name);
    if (found == root.end()) {
        return {};
    }
    if (!found->is_string()) {
        fail(quoted(name) + " is not a string");
    }
    const std::string& line = found->get_ref<const std::string&>();
    if (line.size() > sceneLimits::textBytes) {
        fail(quoted(name) + " is longer than " + std::to_string(sceneLimits::textBytes) + " bytes");
    }
    if (holdsControlCharacter(line)) {
        fail(quoted(name) + " holds a control character");
    }
    return line;
}

void readMaterials(const JsonTree& root, Scene& scene)
{
    const JsonTree& materials = arrayField(root, "materials");
    if (materials.empty() || materials.size() > sceneLimits::materials) {
        fail("it holds " + std::to_string(materials.size()) + " materials, not from 1 to " +
             std::to_string(sceneLimits::materials));
    }
    for (std::size_t m = 0; m < materials.size(); ++m) {
        const std::string where = "materials[" + std::to_string(m) + "].";
        if (!materials[m].is_object()) {
            fail(quoted("materials[" + std::to_string(m) + "]") + " is not an object");
        }
        const JsonTree& name = field(materials[m], "name", where);
        if (!name.is_string()) {
            fail(quoted(where + "name") + " is not a string");
        }
        SceneMaterial material;
        material.name = name.get<std::string>();
        if (material.name.size() > sceneLimits::nameBytes) {
            fail(quoted(where + "name") + " is longer than " + std::to_string(sceneLimits::nameBytes) + " bytes");
        }
        if (holdsControlCharacter(material.name)) {
            fail(quoted(where + "name") + " holds a control character");
        }
        material.rows = readTable(materials[m], where);
        scene.materials.push_back(std::move(material));
    }
}

// Every cell's temperature, and the one before the last step, lies in the
// range its material's table covers, as the brush's does in the range every
// table covers: a lookup beyond it says a line for every cell in every step.
// sceneLimits gives the room for rounding.
void checkTemperatureRanges(const Scene& scene)
{
    struct Range {
        double lowest;
        double highest;
    };
    std::vector<Range> ranges;
    for (const SceneMaterial& material : scene.materials) {
        const double first = material.rows.front().temperature;
        const double last = material.rows.back().temperature;
        const double slack = sceneLimits::temperatureSlackOfSpan * (last - first) +
                             sceneLimits::temperatureSlackOfEnd * std::max(std::fabs(first), std::fabs(last));
        ranges.push_back({first - slack, last + slack});
    }
    for (std::size_t i = 0; i < scene.columns; ++i) {
        for (std::size_t j = 0; j < scene.rows; ++j) {
            const Cell& cell = scene.cell(i, j);
            const Range range = ranges[static_cast<std::size_t>(cell.materialIndex)];
            for (const auto& [name, value] : {std::pair{"temperature", cell.temperature},
                                              std::pair{"previousTemperature", cell.previousTemperature}}) {
                if (!(value >= range.lowest && value <= range.highest)) {
                    const SceneMaterial& material = scene.materials[static_cast<std::size_t>(cell.materialIndex)];
                    fail(quoted(std::string("cells.") + name) + " of " + cellName(i, j) + " is " + floatText(value) +
                         " K, outside the " + floatText(material.rows.front().temperature) + " to " +
                         floatText(material.rows.back().temperature) + " K of the table of " +
                         quoted(material.name));
                }
            }
        }
    }
}

void readCells(const JsonTree& root, Scene& scene)
{
    const JsonTree& cells = objectField(root, "cells");
    scene.cells.assign(scene.columns * scene.rows, Cell());
    readColumns(cells, "temperature", scene, temperatureStore(&Cell::temperature));
    readColumns(cells, "previousTemperature", scene, temperatureStore(&Cell::previousTemperature));
    const std::size_t materialCount = scene.materials.size();
    readColumns(cells, "material", scene, [materialCount](std::string_view token, Cell& cell) -> std::string {
        std::size_t index = 0;
        if (!parseCount(token, index)) {
            return "is " + shortToken(token) + ", not a material's position";
        }
        if (index >= materialCount) {
            return "is material " + std::to_string(index) + ", but the scene has " + std::to_string(materialCount);
        }
        cell.materialIndex = static_cast<std::int32_t>(index);
        return {};
    });
    readColumns(cells, "fixed", scene, flagStore(&Cell::fixedTemperature));
    readColumns(cells, "insulator", scene, flagStore(&Cell::insulator));
    checkTemperatureRanges(scene);
}

// The brush's material is a position in the scene's materials, read before.
void readViewSettings(const JsonTree& root, Scene& scene)
{
    for (const SettingField& setting : settingFields) {
        if (setting.optional && !root.contains(setting.name)) {
            continue;
        }
        switch (setting.kind) {
        case SettingField::Kind::Flag:
            scene.*setting.flag = flag(root, setting.name);
            break;
        case SettingField::Kind::NegatedFlag:
            scene.*setting.flag = !flag(root, setting.name);
            break;
        case SettingField::Kind::HueOrGrey: {
            const JsonTree& scale = field(root, setting.name);
            if (scale != "hue" && scale != "grey") {
                fail(quoted(setting.name) + " is not \"hue\" or \"grey\"");
            }
            scene.*setting.flag = scale == "hue";
            break;
        }
        case SettingField::Kind::Brush: {
            const std::string where = std::string(setting.name) + ".";
            const JsonTree& brush = objectField(root, setting.name);
            scene.brushMaterial = static_cast<std::int32_t>(wholeNumber(
                field(brush, "material", where), where + "material", 0, scene.materials.size() - 1));
            scene.brush.temperature = finiteFloat(field(brush, "temperature", where), where + "temperature");
            scene.brush.radius = static_cast<int>(wholeNumber(field(brush, "radius", where), where + "radius", 0,
                                                              static_cast<std::size_t>(maxBrushRadius)));
            break;
        }
        }
    }
}

void readSettings(const JsonTree& root, Scene& scene)
{
    const float timeStep = finiteFloat(field(root, "timeStep"), "timeStep");
    if (!(timeStep >= 0.0f)) {
        fail(quoted("timeStep") + " is " + floatText(timeStep) + ", below 0");
    }
    scene.timeStep = timeStep;

    const double cellSize = finiteDouble(field(root, "cellSize"), "cellSize");
    const auto choice = std::find(std::begin(cellSizes), std::end(cellSizes), cellSize);
    if (choice == std::end(cellSizes)) {
        char text[32];
        const auto end = std::to_chars(text, text + sizeof text, cellSize).ptr;
        fail(quoted("cellSize") + " is " + std::string(text, end) + ", not 0.0001, 0.001 or 0.01");
    }
    scene.cellSizeIndex = static_cast<std::size_t>(choice - std::begin(cellSizes));

    const JsonTree& clock = objectField(root, "clock");
    const JsonTree& units = arrayField(clock, "stepUnits", "clock.");
    if (units.size() != 2) {
        fail(quoted("clock.stepUnits") + " does not hold 2 numbers");
    }
    for (std::size_t k = 0; k < 2; ++k) {
        const double sum = finiteDouble(units[k], "clock.stepUnits");
        if (!(sum >= 0.0)) {
            fail(quoted("clock.stepUnits") + " holds a number below 0");
        }
        scene.clock.stepUnits[k] = sum;
    }
    scene.clock.shown = static_cast<int>(wholeNumber(field(clock, "shown", "clock."), "clock.shown", 0, 1));
    scene.clock.steady = flag(clock, "steady", "clock.");

    readViewSettings(root, scene);
}

void readThermometers(const JsonTree& root, Scene& scene)
{
    const JsonTree& thermometers = arrayField(root, "thermometers");
    if (thermometers.size() > 8) {
        fail("it holds " + std::to_string(thermometers.size()) + " thermometers, not 8 at most");
    }
    std::set<std::size_t> numbers;
    std::set<std::pair<std::size_t, std::size_t>> cells;
    for (std::size_t t = 0; t < thermometers.size(); ++t) {
        const std::string where = "thermometers[" + std::to_string(t) + "].";
        if (!thermometers[t].is_object()) {
            fail(quoted("thermometers[" + std::to_string(t) + "]") + " is not an object");
        }
        SceneThermometer thermometer;
        thermometer.number = wholeNumber(field(thermometers[t], "number", where), where + "number", 1, 8);
        const std::size_t column = wholeNumber(field(thermometers[t], "column", where), where + "column", 0,
                                               std::numeric_limits<std::uint32_t>::max());
        const std::size_t row = wholeNumber(field(thermometers[t], "row", where), where + "row", 0,
                                            std::numeric_limits<std::uint32_t>::max());
        if (column >= scene.columns || row >= scene.rows) {
            fail("thermometer " + std::to_string(thermometer.number) + " is off the grid, at " +
                 cellName(column, row) + " of " + std::to_string(scene.columns) + " x " + std::to_string(scene.rows));
        }
        if (!numbers.insert(thermometer.number).second) {
            fail("two thermometers have the number " + std::to_string(thermometer.number));
        }
        if (!cells.insert({column, row}).second) {
            fail("two thermometers are on " + cellName(column, row));
        }
        thermometer.column = column;
        thermometer.row = row;
        scene.thermometers.push_back(thermometer);
    }
}

Scene readRoot(const JsonTree& root)
{
    if (!root.is_object()) {
        fail("it is not a Pelmora scene (no JSON object)");
    }
    const auto format = root.find("format");
    if (format == root.end() || *format != formatName) {
        fail("it is not a Pelmora scene (no \"format\": \"pelmora-scene\")");
    }
    const JsonTree& version = field(root, "version");
    if (version != formatVersion) {
        fail("it is version " + version.dump().substr(0, 20) + " of the format; this program reads version " +
             std::to_string(formatVersion));
    }
    Scene scene;
    scene.title = text(root, "title");
    scene.question = text(root, "question");
    scene.columns = wholeNumber(field(root, "columns"), "columns", 0, sceneLimits::columns);
    scene.rows = wholeNumber(field(root, "rows"), "rows", 0, sceneLimits::rows);
    if (scene.columns == 0 && scene.rows != 0) {
        fail("it has " + std::to_string(scene.rows) + " rows but no columns");
    }
    // An empty plate cannot be shown.
    if (scene.columns == 0) {
        fail("it has no columns and no rows");
    }
    if (scene.rows == 0) {
        fail("it has " + std::to_string(scene.columns) + " columns but no rows");
    }
    readMaterials(root, scene);
    readSettings(root, scene);
    readThermometers(root, scene);
    readCells(root, scene);
    return scene;
}

// Parses `source` (text or an open file of `size` bytes) and reads the scene
// from the tree; every fault becomes the reading's one phrase.
template <typename Source>
SceneReading parseScene(Source source, std::size_t size)
{
    SceneReading reading;
    try {
        SceneTreeBuilder tree;
        GuardedBytes bytes(source, size, tree.nextString);
        JsonTree::sax_parse(GuardedIterator(bytes), GuardedIterator(), &tree);
        reading.scene = readRoot(tree.root);
    } catch (const nlohmann::json::parse_error& error) {
        if (error.byte > size) {
            reading.fault = "it ends early, at byte " + std::to_string(size) + " (cut short?)";
        } else {
            reading.fault = "it is not valid JSON (at byte " + std::to_string(error.byte) + ")";
        }
    } catch (const Fault& fault) {
        reading.fault = fault.text;
    } catch (const nlohmann::json::exception& error) {
        reading.fault = std::string("it is not a Pelmora scene (") + error.what() + ")";
    } catch (const std::bad_alloc&) {
        reading.fault = "it needs more memory than there is";
    }
    if (!reading.fault.empty()) {
        reading.scene.reset();
    }
    return reading;
}

} // namespace

SceneReading readScene(std::string_view bytes)
{
    if (bytes.size() > sceneLimits::fileBytes) {
        SceneReading reading;
        reading.fault = "it is larger than " + std::to_string(sceneLimits::fileBytes / (1024 * 1024)) + " MB";
        return reading;
    }
    return parseScene(bytes, bytes.size());
}

SceneReading readSceneFile(const std::filesystem::path& path)
{
    SceneReading reading;
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        reading.fault = "it is a folder";
        return reading;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
        reading.fault = error.message();
        return reading;
    }
    if (size > sceneLimits::fileBytes) {
        reading.fault = "it is larger than " + std::to_string(sceneLimits::fileBytes / (1024 * 1024)) + " MB";
        return reading;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        reading.fault = "it could not be read";
        return reading;
    }
    reading = parseScene(file, static_cast<std::size_t>(size));
    if (std::ferror(file)) {
        reading.scene.reset();
        reading.fault = "it could not be read";
    }
    std::fclose(file);
    return reading;
}

std::string writeScene(const Scene& scene)
{
    Json root;
    root["format"] = formatName;
    root["version"] = formatVersion;
    if (!scene.title.empty()) {
        root["title"] = scene.title;
    }
    if (!scene.question.empty()) {
        root["question"] = scene.question;
    }
    root["columns"] = scene.columns;
    root["rows"] = scene.rows;
    root["timeStep"] = floatNumber(scene.timeStep);
    root["cellSize"] = cellSizes[scene.cellSizeIndex];
    root["clock"] = {{"stepUnits", {scene.clock.stepUnits[0], scene.clock.stepUnits[1]}},
                     {"shown", scene.clock.shown},
                     {"steady", scene.clock.steady}};
    writeViewSettings(scene, root);
    Json thermometers = Json::array();
    for (const SceneThermometer& thermometer : scene.thermometers) {
        thermometers.push_back(
            {{"number", thermometer.number}, {"column", thermometer.column}, {"row", thermometer.row}});
    }
    root["thermometers"] = std::move(thermometers);
    Json materials = Json::array();
    for (const SceneMaterial& material : scene.materials) {
        Json rows = Json::array();
        for (const PropertyRow& row : material.rows) {
            std::string text;
            for (const float value : {row.temperature, row.density, row.heatCapacity, row.thermalConductivity}) {
                if (!text.empty()) {
                    text += ' ';
                }
                appendFloat(text, value);
            }
            rows.push_back(std::move(text));
        }
        materials.push_back({{"name", material.name}, {"rows", std::move(rows)}});
    }
    root["materials"] = std::move(materials);
    root["cells"] = {{"temperature", floatColumns(scene, &Cell::temperature)},
                     {"previousTemperature", floatColumns(scene, &Cell::previousTemperature)},
                     {"material", whole(scene, &Cell::materialIndex)},
                     {"fixed", flagColumns(scene, &Cell::fixedTemperature)},
                     {"insulator", flagColumns(scene, &Cell::insulator)}};
    // A name from a table file may hold bytes that are not UTF-8: replaced,
    // not refused, so the scene is still saved.
    return root.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

SceneSaving saveScene(const Scene& scene, const std::filesystem::path& directory)
{
    if (scene.columns == 0 || scene.rows == 0) {
        return {false, "The plate has no cells: no scene to save."};
    }
    const NumberedFile name = reserveNumberedFile(directory, "pelmora-scene", "json");
    if (!name.reserved) {
        return {false, "Error saving the scene to " + name.fileName + ": " + std::strerror(errno) + "."};
    }
    const std::filesystem::path target = directory / name.fileName;
    // Beside the target, so the rename stays on one file system; the
    // process's number keeps two programs' temporary files apart.
    const std::filesystem::path temporary =
        directory / ("." + name.fileName + "." + std::to_string(static_cast<long>(getpid())) + ".tmp");
    std::string why;
    try {
        const std::string text = writeScene(scene);
        std::FILE* file = std::fopen(temporary.c_str(), "wb");
        if (file == nullptr) {
            why = std::strerror(errno);
        } else {
            const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
            const int writeError = errno;
            const bool closed = std::fclose(file) == 0;
            if (!written) {
                why = std::strerror(writeError);
            } else if (!closed) {
                why = std::strerror(errno);
            } else {
                std::error_code renameError;
                std::filesystem::rename(temporary, target, renameError);
                if (renameError) {
                    why = renameError.message();
                }
            }
        }
    } catch (const std::exception& error) {
        why = error.what();
    }
    if (why.empty()) {
        return {true, "Saved the scene to " + name.fileName + "."};
    }
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    std::filesystem::remove(target, ignored);
    return {false, "Error saving the scene to " + name.fileName + ": " + why + "."};
}
