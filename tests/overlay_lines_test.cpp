// The time-step line of the overlay, by value, the line a panel without room
// says, and a message split into rows. (The probe line is in
// probe_test.cpp.)
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/MessageRows.h"
#include "render/OverlayLines.h"

namespace {

struct TimeStepCase {
    float timeStep;
    bool paused;
    const char* expected;
};

void PrintTo(const TimeStepCase& c, std::ostream* out) { *out << c.expected; }

class TimeStepLine : public ::testing::TestWithParam<TimeStepCase> {};

TEST_P(TimeStepLine, IsTheDefaultStreamFormattingWithThePauseMarked)
{
    const TimeStepCase& c = GetParam();
    EXPECT_EQ(timeStepText(c.timeStep, c.paused), c.expected);
}

// The expected texts are what printf's %g writes: six significant digits,
// exponent from 1e-05 down and from 1e+06 up, no trailing zeros.
INSTANTIATE_TEST_SUITE_P(
    Values, TimeStepLine,
    ::testing::Values(TimeStepCase{0.001f, false, "0.001"}, TimeStepCase{0.001f, true, "0.001 (paused)"},
                      TimeStepCase{0.01f, false, "0.01"}, TimeStepCase{0.0001f, false, "0.0001"},
                      TimeStepCase{0.00001f, false, "1e-05"}, TimeStepCase{0.00001f, true, "1e-05 (paused)"},
                      TimeStepCase{100000.0f, false, "100000"}, TimeStepCase{1000000.0f, false, "1e+06"},
                      TimeStepCase{1234567.0f, false, "1.23457e+06"}, TimeStepCase{0.0f, false, "0"},
                      TimeStepCase{0.0f, true, "0 (paused)"},
                      TimeStepCase{std::numeric_limits<float>::infinity(), false, "inf"},
                      TimeStepCase{std::numeric_limits<float>::max(), false, "3.40282e+38"},
                      TimeStepCase{std::numeric_limits<float>::denorm_min(), true, "1.4013e-45 (paused)"}));

} // namespace

namespace {

// The lines in the world's units, worked out by hand: a 455 x 256 plate of
// 1 mm cells is 455 x 256 mm; of 0.1 mm cells 45.5 x 25.6 mm; tau at the
// default time step is 250 * 0.001^2 / 0.001 = 0.25 s.
TEST(UnitLines, ReadInSecondsMillimetresAndKelvins)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string text;
        const char* expected;
    };
    const Case cases[] = {
        {clockText(12.5, 0.25, 0.001, 455, 256), "t = 12.50 s   τ = 0.250 s   cell 1 mm   plate 455 × 256 mm"},
        {clockText(0.0, 0.0025, 0.0001, 455, 256),
         "t = 0.00 s   τ = 0.00250 s   cell 0.1 mm   plate 45.5 × 25.6 mm"},
        {clockText(10000.0, 2500.0, 0.01, 455, 256),
         "t = 10000.00 s   τ = 2500 s   cell 10 mm   plate 4550 × 2560 mm"},
        // Time step 0: the steady state once a step has run; a paused field
        // keeps its time until then.
        {clockText(inf, inf, 0.001, 455, 256), "t = steady state   τ = ∞   cell 1 mm   plate 455 × 256 mm"},
        {clockText(3.0, inf, 0.001, 20, 10), "t = 3.00 s   τ = ∞   cell 1 mm   plate 20 × 10 mm"},
        {clockText(inf, 0.25, 0.001, 20, 10), "t = steady state   τ = 0.250 s   cell 1 mm   plate 20 × 10 mm"},
        {probeText(227, 128, 0.001, 251.44f), "(227, 128) 227.5 × 128.5 mm: 251.4 K"},
        {probeText(0, 3, 0.0001, 200.0f, "Copper"), "(0, 3) 0.05 × 0.35 mm: 200.0 K Copper"},
        {probeText(454, 255, 0.01, 300.0f), "(454, 255) 4545 × 2555 mm: 300.0 K"},
        {cellSizeText(0.01, 455, 256), "Cell 10 mm: plate 4550 × 2560 mm"},
        {brushText(305.0f, 2), "Brush: 305.0 K, radius 2 cells"},
        {brushText(287.0f, 1), "Brush: 287.0 K, radius 1 cell"},
        {brushText(100.0f, 0), "Brush: 100.0 K, radius 0 cells"},
        {secondsAgoText(74.75), "74.8 s ago"},
        {secondsAgoText(0.0125), "0.0125 s ago"},
        {secondsAgoText(inf), "steady state"},
        {secondsAgoText(std::numeric_limits<double>::quiet_NaN()), "steady state"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, c.expected);
    }
}

struct NoRoomCase {
    const char* panel;
    bool help, legend, clockLine;
    const char* expected;
};

void PrintTo(const NoRoomCase& c, std::ostream* out) { *out << c.expected; }

class NoRoomLine : public ::testing::TestWithParam<NoRoomCase> {};

TEST_P(NoRoomLine, NamesEachThingThatAloneWouldMakeRoom)
{
    const NoRoomCase& c = GetParam();
    EXPECT_EQ(noRoomText(c.panel, c.help, c.legend, c.clockLine), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, NoRoomLine,
    ::testing::Values(
        NoRoomCase{"help", false, false, false, "No room for the help here: enlarge the window."},
        NoRoomCase{"help", false, false, true, "No room for the help here: hide the clock line (I) or enlarge the window."},
        NoRoomCase{"graph", true, false, false, "No room for the graph here: hide the help (H) or enlarge the window."},
        NoRoomCase{"graph", true, true, false,
                   "No room for the graph here: hide the help (H) or the legend (L), or enlarge the window."},
        NoRoomCase{"graph", true, true, true,
                   "No room for the graph here: hide the help (H), the legend (L) or the clock line (I), or enlarge "
                   "the window."}));

// A monospaced font of 5 units a character, as the overlay's is.
float fiveUnits(std::uint32_t, std::uint32_t) { return 5.0f; }

std::vector<std::string> rowsOf(const std::string& text, float width, std::size_t maxRows)
{
    std::vector<std::string> rows;
    for (const sf::String& row : wrapRows(sf::String::fromUtf8(text.begin(), text.end()), width, maxRows, fiveUnits)) {
        const std::basic_string<sf::Uint8> bytes = row.toUtf8();
        rows.emplace_back(bytes.begin(), bytes.end());
    }
    return rows;
}

struct WrapCase {
    const char* name;
    const char* text;
    float width;  // 5 units a character: 50 holds 10
    std::size_t maxRows;
    std::vector<std::string> rows;
};

void PrintTo(const WrapCase& c, std::ostream* out) { *out << c.name; }

class MessageWrap : public ::testing::TestWithParam<WrapCase> {};

TEST_P(MessageWrap, SplitsIntoRowsThatFitTheWidth)
{
    const WrapCase& c = GetParam();
    EXPECT_EQ(rowsOf(c.text, c.width, c.maxRows), c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, MessageWrap,
    ::testing::Values(
        WrapCase{"fits", "Saved it.", 50.0f, 3, {"Saved it."}},
        WrapCase{"exactly ten", "0123456789", 50.0f, 3, {"0123456789"}},
        // The space at a break is dropped, wherever it falls.
        WrapCase{"at the last space that fits", "one two three four", 50.0f, 3, {"one two", "three four"}},
        WrapCase{"a space at the edge", "0123456789 next", 50.0f, 3, {"0123456789", "next"}},
        WrapCase{"a word longer than a row", "see abcdefghijklmnop.", 50.0f, 3, {"see", "abcdefghij", "klmnop."}},
        // Beyond the rows there is room for, the end is kept behind "…".
        WrapCase{"its end kept", "Could not open x.json: bad cell.", 50.0f, 2, {"… x.json:", "bad cell."}},
        WrapCase{"one row", "Could not open x.json: bad cell.", 50.0f, 1, {"… cell."}},
        WrapCase{"a long last word in one row", "see abcdefghijklmnop.", 50.0f, 1, {"…ijklmnop."}},
        WrapCase{"empty", "", 50.0f, 3, {}}),
    [](const ::testing::TestParamInfo<WrapCase>& info) {
        std::string name = info.param.name;
        for (char& c : name) {
            c = c == ' ' ? '_' : c;
        }
        return name;
    });

} // namespace
