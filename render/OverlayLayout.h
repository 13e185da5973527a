#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include <SFML/Graphics/Rect.hpp>
#include <SFML/Graphics/View.hpp>
#include <SFML/System/Vector2.hpp>

#include "sim/Thermometers.h"

// Where the panels and the thermometers' labels go in one frame, in window
// pixels, whatever view the plate is drawn through: they cover neither the
// overlay lines nor one another. What finds no free place is left out.

// Whether two boxes share more than an edge.
bool boxesOverlap(const sf::FloatRect& a, const sf::FloatRect& b);
// Whether `box` lies wholly in a window of `window` pixels.
bool boxInside(const sf::FloatRect& box, sf::Vector2f window);
inline sf::Vector2f topLeftOf(const sf::FloatRect& box) { return sf::Vector2f(box.left, box.top); }
// `box`, in the coordinates of `view`, in pixels of a window of `window`
// pixels that the view fills.

sf::FloatRect viewBoxToPixels(const sf::View& view, sf::Vector2f window, const sf::FloatRect& box);

// The view the window's own lines (the probe line, the message and the clock
// line) are drawn through, in a window of `window` pixels: the plate's view
// while that shows a unit in at most a pixel; on a larger scale (a window
// grown, with or without a number key after it) one unit a pixel, anchored
// so that their glyphs begin where they would in the plate's view, at
// (10, 32), to a whole pixel. So they keep the size they have in the opening
// window, below the two lines above them, which grow with the plate.
sf::View ownLinesView(const sf::View& plateView, sf::Vector2f window);

// The boxes on screen so far; a new one may go where it covers none of them.
class TakenBoxes {
public:
    // The five overlay lines, three panels, and a square and a label or tag for
    // every thermometer.
    static constexpr std::size_t capacity = 5 + 3 + 2 * Thermometers::count;

    void add(const sf::FloatRect& box);
    bool free(const sf::FloatRect& box) const;
    std::size_t size() const { return count; }
    const sf::FloatRect& operator[](std::size_t index) const { return boxes[index]; }

private:
    std::array<sf::FloatRect, capacity> boxes{};
    std::size_t count = 0;
};

struct PanelRequest {
    bool legend = false;
    bool help = false;
    bool graph = false;
    sf::Vector2f legendSize;
    sf::Vector2f helpSize;
    // The help with its lines closer, tried where helpSize finds no room.
    sf::Vector2f helpCompactSize;
    sf::Vector2f graphSize;
};

struct PanelPlaces {
    std::optional<sf::FloatRect> legend;
    std::optional<sf::FloatRect> help;
    bool helpCompact = false;  // the help placed at helpCompactSize
    std::optional<sf::FloatRect> graph;
};

// The help under the lines' rows (`linesBottom`, kept free even while a line
// is hidden, so the panel stays put), at the left, else at the right, at its
// size, else compact; then the legend at the top-right, else under the lines;
// then the graph at the bottom-right, else at the bottom-left. In that order,
// each clear of the lines and of the panels placed before it: while shown,
// the help takes the room the legend and the graph would have had, and they
// come back when it is hidden.
PanelPlaces placePanels(sf::Vector2f window, const TakenBoxes& lines, float linesBottom, const PanelRequest& request);

enum class Panel { Help, Legend, Graph };

// What, hidden alone, would make room for a panel that placePanels left out:
// the help or the legend (each only for a panel placed after it), or the
// clock line (`linesWithoutClock` and `bottomWithoutClock` are the lines and
// their rows' bottom without it; the same as `lines` and `linesBottom` while
// it is hidden). None: only a larger window would.
struct PanelRoom {
    bool hideHelp = false;
    bool hideLegend = false;
    bool hideClockLine = false;
};
PanelRoom roomFor(Panel panel, sf::Vector2f window, const TakenBoxes& lines, float linesBottom,
                  const TakenBoxes& linesWithoutClock, float bottomWithoutClock, const PanelRequest& request);

// A pinned thermometer's square on screen and the sizes of its two texts.
struct MarkerRequest {
    std::optional<sf::FloatRect> square;  // none while unpinned
    sf::Vector2f labelSize;               // "2: 251.4" on its backing
    sf::Vector2f tagSize;                 // "2" alone
};

struct MarkerPlace {
    enum class Kind { None, Label, Tag };
    Kind kind = Kind::None;
    sf::FloatRect box;
};

using MarkerRequests = std::array<MarkerRequest, Thermometers::count>;
using MarkerPlaces = std::array<MarkerPlace, Thermometers::count>;

// Each label beside its square (right, left, above, below, then shifted a
// row), clear of the lines, the panels, the squares and the labels placed
// before it; a square under a panel or an overlay line shows its label just
// outside that box's nearest edge. Where a label finds no such place, its
// number alone goes there first; then each number becomes its label
// wherever that finds room: at the same edge, or further up or down beside
// its square. Only where none does is the number shown alone.
MarkerPlaces placeMarkers(sf::Vector2f window, const TakenBoxes& lines, const PanelPlaces& panels,
                          const MarkerRequests& requests);
