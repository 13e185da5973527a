// Where the panels and the thermometers' labels go: inside the window, clear
// of the overlay lines and of one another, at every window size; a panel that
// finds no room is left out, a label under a panel becomes a number at its
// edge.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "render/OverlayLayout.h"

namespace {

// The sizes the program's panels have (legend, help of 20 lines 10 or,
// compact, 9 apart, graph) and its labels' ("8: 251.4" and "8" on their
// outlined backings).
const sf::Vector2f legendSize(44.0f, 107.0f);
const sf::Vector2f helpSize(342.0f, 203.0f);
const sf::Vector2f helpCompactSize(342.0f, 183.0f);
const sf::Vector2f graphSize(220.0f, 110.0f);
const sf::Vector2f labelSize(47.0f, 13.0f);
const sf::Vector2f tagSize(12.0f, 13.0f);

// The four overlay lines at (10, 10), (10, 20), (10, 30) and (10, 40) of a
// view `scale` pixels per unit: glyph boxes a pixel larger all round, the
// probe line naming a material, the message line the longest one printed.
TakenBoxes overlayLines(float scale)
{
    TakenBoxes lines;
    const float widths[] = {45.0f, 71.0f, 165.0f, 335.0f};
    for (int line = 0; line < 4; ++line) {
        const float top = 10.0f * static_cast<float>(line + 1) + 2.0f;
        lines.add(sf::FloatRect(10.0f * scale - 1.0f, top * scale - 1.0f, widths[line] * scale + 2.0f,
                                9.0f * scale + 2.0f));
    }
    return lines;
}

struct Placed {
    std::string name;
    sf::FloatRect box;
};

std::string describeBox(const sf::FloatRect& box)
{
    return "(" + std::to_string(box.left) + ", " + std::to_string(box.top) + ", " + std::to_string(box.width) +
           " x " + std::to_string(box.height) + ")";
}

// Every placed box inside the window and clear of the lines, of the squares
// left visible and of every other placed box.
::testing::AssertionResult clearOfEachOther(sf::Vector2f window, const TakenBoxes& lines,
                                            const std::vector<Placed>& placed,
                                            const std::vector<sf::FloatRect>& visibleSquares)
{
    for (std::size_t a = 0; a < placed.size(); ++a) {
        const sf::FloatRect& box = placed[a].box;
        if (box.left < 0 || box.top < 0 || box.left + box.width > window.x || box.top + box.height > window.y) {
            return ::testing::AssertionFailure() << placed[a].name << " " << describeBox(box) << " leaves the window";
        }
        for (std::size_t line = 0; line < lines.size(); ++line) {
            if (box.intersects(lines[line]) && box.left + box.width > lines[line].left &&
                lines[line].left + lines[line].width > box.left) {
                sf::FloatRect common;
                if (box.intersects(lines[line], common) && common.width > 0 && common.height > 0) {
                    return ::testing::AssertionFailure() << placed[a].name << " covers line " << line + 1;
                }
            }
        }
        for (std::size_t b = a + 1; b < placed.size(); ++b) {
            sf::FloatRect common;
            if (box.intersects(placed[b].box, common) && common.width > 0 && common.height > 0) {
                return ::testing::AssertionFailure() << placed[a].name << " " << describeBox(box) << " and "
                                                     << placed[b].name << " " << describeBox(placed[b].box)
                                                     << " overlap";
            }
        }
        if (placed[a].name.rfind("label", 0) == 0) {
            for (const sf::FloatRect& square : visibleSquares) {
                sf::FloatRect common;
                if (box.intersects(square, common) && common.width > 0 && common.height > 0) {
                    return ::testing::AssertionFailure() << placed[a].name << " covers a square";
                }
            }
        }
    }
    return ::testing::AssertionSuccess() << placed.size() << " boxes";
}

struct WindowCase {
    const char* name;
    sf::Vector2f window;
    float scale;  // pixels per view unit
    bool legend, help, graph;  // which panels find room, worked out by hand
};

void PrintTo(const WindowCase& c, std::ostream* out)
{
    *out << c.name;
}

class LayoutAtWindowSize : public ::testing::TestWithParam<WindowCase> {};

// Every panel asked for, eight thermometers in a row across the middle of the
// window and two at the top-left under the lines.
TEST_P(LayoutAtWindowSize, PanelsAndLabelsFitWithoutCoveringAnything)
{
    const WindowCase& c = GetParam();
    const TakenBoxes lines = overlayLines(c.scale);
    PanelRequest request;
    request.legend = request.help = request.graph = true;
    request.legendSize = legendSize;
    request.helpSize = helpSize;
    request.helpCompactSize = helpCompactSize;
    request.graphSize = graphSize;
    const PanelPlaces panels = placePanels(c.window, lines, 52.0f * c.scale, request);
    EXPECT_EQ(panels.legend.has_value(), c.legend) << "legend";
    EXPECT_EQ(panels.help.has_value(), c.help) << "help";
    EXPECT_EQ(panels.graph.has_value(), c.graph) << "graph";

    MarkerRequests markers;
    for (std::size_t index = 0; index < markers.size(); ++index) {
        const float x = index < 2 ? 12.0f + 20.0f * static_cast<float>(index)
                                  : c.window.x * static_cast<float>(index - 1) / 8.0f;
        const float y = index < 2 ? 22.0f : c.window.y / 2.0f;
        markers[index].square = sf::FloatRect(x, y, 5.0f * c.scale, 5.0f * c.scale);
        markers[index].labelSize = labelSize;
        markers[index].tagSize = tagSize;
    }
    const MarkerPlaces places = placeMarkers(c.window, lines, panels, markers);

    std::vector<Placed> placed;
    for (const auto& [name, panel] : {std::pair{"legend", panels.legend}, {"help", panels.help}, {"graph", panels.graph}}) {
        if (panel) {
            placed.push_back({name, *panel});
        }
    }
    std::vector<sf::FloatRect> visibleSquares;
    unsigned labelled = 0;
    unsigned withReading = 0;
    for (std::size_t index = 0; index < places.size(); ++index) {
        const sf::FloatRect& square = *markers[index].square;
        const bool underPanel = std::any_of(placed.begin(), placed.begin() + static_cast<long>(placed.size()),
                                            [&](const Placed& p) {
                                                sf::FloatRect common;
                                                return p.box.intersects(square, common) && common.width > 0 &&
                                                       common.height > 0;
                                            });
        if (!underPanel) {
            visibleSquares.push_back(square);
        }
        if (places[index].kind != MarkerPlace::Kind::None) {
            ++labelled;
            const bool label = places[index].kind == MarkerPlace::Kind::Label;
            withReading += label ? 1 : 0;
            placed.push_back({(label ? "label " : "number ") + std::to_string(index + 1), places[index].box});
        }
    }
    EXPECT_TRUE(clearOfEachOther(c.window, lines, placed, visibleSquares));
    // Each square but one beside another, two under the lines: wide windows
    // have room for every reading.
    if (c.window.x >= 455.0f) {
        EXPECT_EQ(labelled, markers.size());
        EXPECT_EQ(withReading, markers.size()) << "a number shown without its reading";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, LayoutAtWindowSize,
    ::testing::Values(
        // The help (203 high from row 52) fills the opening window's height:
        // the graph finds no room beside it.
        WindowCase{"opening", {455.0f, 256.0f}, 1.0f, true, true, false},
        // Three pixels a unit after a resize and a number key: the lines end
        // at row 156, room for everything.
        WindowCase{"resized and reset", {1366.0f, 768.0f}, 3.0f, true, true, true},
        // Stretched, not reset: the lines tall, the panels in pixels.
        WindowCase{"stretched", {1200.0f, 600.0f}, 600.0f / 256.0f, true, true, true},
        // Too low for the help below the lines, wide enough for the legend
        // beside them and the graph below them.
        WindowCase{"wide and low", {900.0f, 200.0f}, 1.0f, true, false, true},
        // Smaller than any panel: every one left out.
        WindowCase{"tiny", {60.0f, 40.0f}, 1.0f, false, false, false},
        WindowCase{"a pixel", {1.0f, 1.0f}, 1.0f, false, false, false},
        // The lines take the width the legend would need: it goes below them.
        WindowCase{"narrow", {180.0f, 400.0f}, 1.0f, true, false, false}),
    [](const ::testing::TestParamInfo<WindowCase>& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// A square under the help panel shows its label just outside the panel's
// nearest edge, level with the square; two such labels do not cover each
// other.
TEST(OverlayLayout, SquaresUnderAPanelShowTheirLabelsAtItsNearestEdge)
{
    const sf::Vector2f window(455.0f, 256.0f);
    const TakenBoxes lines = overlayLines(1.0f);
    PanelRequest request;
    request.help = true;
    request.helpSize = helpSize;
    request.helpCompactSize = helpCompactSize;
    const PanelPlaces panels = placePanels(window, lines, 52.0f, request);
    ASSERT_TRUE(panels.help.has_value());
    const sf::FloatRect help = *panels.help;
    const float right = help.left + help.width;

    MarkerRequests markers;
    for (std::size_t index = 0; index < 2; ++index) {
        markers[index].square = sf::FloatRect(right - 20.0f, 150.0f, 5.0f, 5.0f);  // both near the right edge
        markers[index].labelSize = labelSize;
        markers[index].tagSize = tagSize;
    }
    const MarkerPlaces places = placeMarkers(window, lines, panels, markers);
    for (std::size_t index = 0; index < 2; ++index) {
        SCOPED_TRACE(index + 1);
        ASSERT_EQ(places[index].kind, MarkerPlace::Kind::Label);
        EXPECT_GT(places[index].box.left, right) << "outside the panel's right edge";
        EXPECT_LE(places[index].box.left, right + 3.0f) << "at the edge";
        EXPECT_NEAR(places[index].box.top, 150.0f + 2.5f - labelSize.y / 2.0f, labelSize.y + 1.0f) << "level with it";
    }
    EXPECT_FALSE(places[0].box.intersects(places[1].box));
    EXPECT_EQ(places[2].kind, MarkerPlace::Kind::None) << "an unpinned thermometer";
}

// A square at the top edge between the frame-rate line's end and the
// time-step line's: every one of the eight places beside it leaves the window
// or touches a line. Its label goes further down beside it, never its
// number alone.
TEST(OverlayLayout, ALabelHemmedInByTheLinesMovesRatherThanDropItsReading)
{
    const sf::Vector2f window(455.0f, 256.0f);
    const TakenBoxes lines = overlayLines(1.0f);  // rows 11 to 52, up to x = 346
    MarkerRequests markers;
    markers[0].square = sf::FloatRect(60.0f, 0.0f, 5.0f, 5.0f);
    markers[0].labelSize = labelSize;
    markers[0].tagSize = tagSize;
    const MarkerPlaces places = placeMarkers(window, lines, PanelPlaces(), markers);
    ASSERT_EQ(places[0].kind, MarkerPlace::Kind::Label);
    const sf::FloatRect& box = places[0].box;
    EXPECT_TRUE(lines.free(box) && boxInside(box, window)) << describeBox(box);
    EXPECT_TRUE(box.left <= 60.0f + 5.0f + 2.0f && box.left + box.width >= 60.0f - 2.0f)
        << "beside, above or below its square: " << describeBox(box);
}

struct HelpRoomCase {
    const char* name;
    sf::Vector2f window;
    float linesBottom;  // 52 without the clock line, 62 with it
    bool legend, graph;  // shown besides the help
    // Where the help goes, compact or not, and what else finds room.
    sf::Vector2f helpAt;
    bool compact;
    bool legendPlaced, graphPlaced;
};

void PrintTo(const HelpRoomCase& c, std::ostream* out)
{
    *out << c.name;
}

class HelpRoom : public ::testing::TestWithParam<HelpRoomCase> {};

// The help wins: it goes first, compact where its full size finds no room,
// and the legend and the graph take what is left.
TEST_P(HelpRoom, TheHelpShowsAndTheOthersTakeWhatIsLeft)
{
    const HelpRoomCase& c = GetParam();
    PanelRequest request;
    request.help = true;
    request.legend = c.legend;
    request.graph = c.graph;
    request.helpSize = helpSize;
    request.helpCompactSize = helpCompactSize;
    request.legendSize = legendSize;
    request.graphSize = graphSize;
    const PanelPlaces panels = placePanels(c.window, overlayLines(1.0f), c.linesBottom, request);
    ASSERT_TRUE(panels.help.has_value());
    EXPECT_EQ(topLeftOf(*panels.help), c.helpAt);
    EXPECT_EQ(panels.helpCompact, c.compact);
    EXPECT_EQ(panels.help->height, c.compact ? helpCompactSize.y : helpSize.y);
    EXPECT_EQ(panels.legend.has_value(), c.legendPlaced);
    EXPECT_EQ(panels.graph.has_value(), c.graphPlaced);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, HelpRoom,
    ::testing::Values(
        // 52 + 203 = 255 rows: the full help, below the lines; the graph has
        // no room beside it, the legend at the top-right has.
        HelpRoomCase{"opening", {455.0f, 256.0f}, 52.0f, true, true, {10.0f, 52.0f}, false, true, false},
        // Under the clock line, 62 + 203 rows are more than the window's
        // 256, 62 + 20 lines of 9 (183) fewer.
        HelpRoomCase{"opening with the clock", {455.0f, 256.0f}, 62.0f, true, true, {10.0f, 62.0f}, true, true, false},
        // 380 wide: the legend at the top-right would cover the help's right
        // end, and below the lines too.
        HelpRoomCase{"narrow", {380.0f, 400.0f}, 52.0f, true, false, {10.0f, 52.0f}, false, false, false}),
    [](const ::testing::TestParamInfo<HelpRoomCase>& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

struct RoomCase {
    const char* name;
    Panel panel;
    sf::Vector2f window;
    bool help, legend, graph, clockLine;  // shown
    PanelRoom expected;
};

void PrintTo(const RoomCase& c, std::ostream* out)
{
    *out << c.name;
}

class MakingRoom : public ::testing::TestWithParam<RoomCase> {};

// What, hidden alone, would let a panel left out show; the clock line adds
// the fifth row, below the four of overlayLines.
TEST_P(MakingRoom, NamesWhatAloneWouldMakeRoom)
{
    const RoomCase& c = GetParam();
    PanelRequest request;
    request.help = c.help;
    request.legend = c.legend;
    request.graph = c.graph;
    request.helpSize = helpSize;
    request.helpCompactSize = helpCompactSize;
    request.legendSize = legendSize;
    request.graphSize = graphSize;
    const TakenBoxes withoutClock = overlayLines(1.0f);
    TakenBoxes lines = withoutClock;
    float bottom = 52.0f;
    if (c.clockLine) {
        lines.add(sf::FloatRect(9.0f, 51.0f, 287.0f, 11.0f));
        bottom = 62.0f;
    }
    const PanelRoom room = roomFor(c.panel, c.window, lines, bottom, withoutClock, 52.0f, request);
    EXPECT_EQ(room.hideHelp, c.expected.hideHelp);
    EXPECT_EQ(room.hideLegend, c.expected.hideLegend);
    EXPECT_EQ(room.hideClockLine, c.expected.hideClockLine);
}

INSTANTIATE_TEST_SUITE_P(
    Panels, MakingRoom,
    ::testing::Values(
        RoomCase{"graph under the help", Panel::Graph, {455.0f, 256.0f}, true, true, true, false, {true, false, false}},
        // 240 rows: the compact help fits below 52, not below 62.
        RoomCase{"help under the clock", Panel::Help, {455.0f, 240.0f}, true, false, false, true, {false, false, true}},
        // 380 wide: the legend has room only without the help.
        RoomCase{"legend beside the help", Panel::Legend, {380.0f, 400.0f}, true, true, false, true,
                 {true, false, false}},
        // The legend and the graph do not meet; the help is in its way.
        RoomCase{"graph beside the legend", Panel::Graph, {455.0f, 256.0f}, true, true, true, true,
                 {true, false, false}},
        RoomCase{"help in a tiny window", Panel::Help, {300.0f, 150.0f}, true, true, true, true,
                 {false, false, false}}),
    [](const ::testing::TestParamInfo<RoomCase>& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// The plate's view to window pixels, stretched unevenly after a resize.
TEST(OverlayLayout, ViewBoxesMapToWindowPixels)
{
    const sf::View view(sf::FloatRect(0.0f, 0.0f, 455.0f, 256.0f));
    const sf::FloatRect box = viewBoxToPixels(view, sf::Vector2f(910.0f, 768.0f), sf::FloatRect(10, 20, 5, 4));
    EXPECT_EQ(box, sf::FloatRect(20.0f, 60.0f, 10.0f, 12.0f));
}

// The window's own lines: through the plate's view while it shows a unit in
// a pixel or less; past that, a unit a pixel, their glyphs beginning where
// the plate's view would put (10, 32): three pixels a unit after a resize
// and a number key put it at (30, 96).
TEST(OverlayLayout, TheWindowsOwnLinesKeepTheirSizeWhenTheViewGrows)
{
    const sf::View opening(sf::FloatRect(0.0f, 0.0f, 1366.0f / 3.0f, 256.0f));
    EXPECT_EQ(ownLinesView(opening, sf::Vector2f(455.0f, 256.0f)).getSize(), opening.getSize());
    EXPECT_EQ(ownLinesView(opening, sf::Vector2f(455.0f, 256.0f)).getCenter(), opening.getCenter());

    const sf::View grown(sf::FloatRect(0.0f, 0.0f, 910.0f / 3.0f, 512.0f / 3.0f));
    const sf::Vector2f window(910.0f, 512.0f);
    const sf::View lines = ownLinesView(grown, window);
    EXPECT_EQ(viewBoxToPixels(lines, window, sf::FloatRect(10.0f, 32.0f, 100.0f, 9.0f)),
              sf::FloatRect(30.0f, 96.0f, 100.0f, 9.0f));
    // Stretched unevenly, 2 pixels a unit across and 0.5 down: the rows keep
    // the plate's scale, the columns one pixel a unit from (20, 16) on.
    const sf::View stretched(sf::FloatRect(0.0f, 0.0f, 455.0f, 256.0f));
    const sf::View uneven = ownLinesView(stretched, sf::Vector2f(910.0f, 128.0f));
    EXPECT_EQ(viewBoxToPixels(uneven, sf::Vector2f(910.0f, 128.0f), sf::FloatRect(10.0f, 32.0f, 100.0f, 10.0f)),
              sf::FloatRect(20.0f, 16.0f, 100.0f, 5.0f));
}

} // namespace
