/*
 * Finds room for panels and thermometer labels by trying candidate boxes in order of preference
 * and taking the first that lies in the window and overlaps nothing in a TakenBoxes. placePanels
 * comes first, since placeMarkers needs its result to keep labels off the panels; roomFor runs
 * placePanels again with one thing hidden to see whether that helps. Each call records what it
 * places in its own copy of the boxes, so earlier items take precedence and the caller's boxes
 * stay as they were. Nothing is remembered from one call to the next.
 */
#include "OverlayLayout.h"

#include <algorithm>
#include <cmath>

namespace {

// Between a square and its label, and between a panel and a number at its edge.
constexpr float gap = 2.0f;
constexpr float margin = 10.0f;

// Rounds the corner alone, to start the box on a whole pixel; the size is kept as given.
sf::FloatRect boxAt(float left, float top, sf::Vector2f size)
{
    return sf::FloatRect(std::round(left), std::round(top), size.x, size.y);
}

bool fits(const sf::FloatRect& box, sf::Vector2f window, const TakenBoxes& taken)
{
    return boxInside(box, window) && taken.free(box);
}

template <std::size_t N>
std::optional<sf::FloatRect> firstFitting(const std::array<sf::FloatRect, N>& candidates, sf::Vector2f window,
                                          const TakenBoxes& taken)
{
    for (const sf::FloatRect& box : candidates) {
        if (fits(box, window, taken)) {
            return box;
        }
    }
    return std::nullopt;
}

// For a 10 by 10 square at (100, 100) and a label of 40 by 12, right is 112, left is 58, middle is
// 99 and centre is 85. The order of the candidates is the order of preference. The last four are
// shifted by exactly one label height, so labels of equal height can stack edge to edge, which
// boxesOverlap counts as free.
std::optional<sf::FloatRect> besideSquare(const sf::FloatRect& square, sf::Vector2f size, sf::Vector2f window,
                                          const TakenBoxes& taken)
{
    const float middle = square.top + square.height / 2.0f - size.y / 2.0f;
    const float right = square.left + square.width + gap;
    const float left = square.left - gap - size.x;
    const float centre = square.left + square.width / 2.0f - size.x / 2.0f;
    const std::array<sf::FloatRect, 8> candidates = {
        boxAt(right, middle, size),
        boxAt(left, middle, size),
        boxAt(centre, square.top - gap - size.y, size),
        boxAt(centre, square.top + square.height + gap, size),
        boxAt(right, middle + size.y, size),
        boxAt(left, middle + size.y, size),
        boxAt(right, middle - size.y, size),
        boxAt(left, middle - size.y, size),
    };
    return firstFitting(candidates, window, taken);
}

// Further from the square than besideSquare looks: beside it a row further
// up or down at a time, then above or below it a row further away, until a
// place is free.
std::optional<sf::FloatRect> awayFromSquare(const sf::FloatRect& square, sf::Vector2f size, sf::Vector2f window,
                                            const TakenBoxes& taken)
{
    const float middle = square.top + square.height / 2.0f - size.y / 2.0f;
    const float right = square.left + square.width + gap;
    const float left = square.left - gap - size.x;
    const float centre = square.left + square.width / 2.0f - size.x / 2.0f;
    // Guards the division below. Written as a negation, it turns away a NaN height as well as zero
    // or less.
    if (!(size.y > 0.0f)) {
        return std::nullopt;
    }
    // Starts at two rows because besideSquare covers none and one. The last shift is greater than
    // the window's height: a window 600 high and a label 12 high give 51 rows, a shift of 612.
    for (int rows = 2; rows <= static_cast<int>(window.y / size.y) + 1; ++rows) {
        const float shift = static_cast<float>(rows) * size.y;
        // One row less than shift, because besideSquare tries the places above and below the
        // square without any shift. At rows = 2 these therefore move by one row.
        const float further = static_cast<float>(rows - 1) * size.y;
        const std::array<sf::FloatRect, 6> candidates = {
            boxAt(right, middle + shift, size),
            boxAt(left, middle + shift, size),
            boxAt(right, middle - shift, size),
            boxAt(left, middle - shift, size),
            boxAt(centre, square.top + square.height + gap + further, size),
            boxAt(centre, square.top - gap - size.y - further, size),
        };
        if (const std::optional<sf::FloatRect> box = firstFitting(candidates, window, taken)) {
            return box;
        }
    }
    return std::nullopt;
}

// Just outside the edge of `panel` nearest to `square`, then the others, each
// slid along its edge until free.
std::optional<sf::FloatRect> atPanelEdge(const sf::FloatRect& panel, const sf::FloatRect& square, sf::Vector2f size,
                                         sf::Vector2f window, const TakenBoxes& taken)
{
    // Centres the box on the square, then pulls it back so that it does not pass the panel's ends.
    // std::clamp needs a lower bound no greater than the upper, so the panel must be at least as
    // wide and as high as `size`.
    const float x = std::clamp(square.left + square.width / 2.0f - size.x / 2.0f, panel.left,
                               panel.left + panel.width - size.x);
    const float y = std::clamp(square.top + square.height / 2.0f - size.y / 2.0f, panel.top,
                               panel.top + panel.height - size.y);
    // One side of the panel: how far the square's top-left corner is from it, where the box goes
    // first, and the step that slides it along that side.
    struct Edge {
        float distance;
        sf::Vector2f at;
        sf::Vector2f along;
    };
    std::array<Edge, 4> edges = {{
        {square.left - panel.left, {panel.left - gap - size.x, y}, {0.0f, size.y}},
        {panel.left + panel.width - square.left, {panel.left + panel.width + gap, y}, {0.0f, size.y}},
        {square.top - panel.top, {x, panel.top - gap - size.y}, {size.x, 0.0f}},
        {panel.top + panel.height - square.top, {x, panel.top + panel.height + gap}, {size.x, 0.0f}},
    }};
    // Nearest side first. In a panel 100 wide, a square whose left is 80 from the panel's left has
    // distances 80 and 20, so the right side is tried before the left.
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.distance < b.distance; });
    for (const Edge& edge : edges) {
        // Up to Thermometers::count steps each way, each as long as the box, so it can slide past
        // other labels at the same side. A slid box may pass the panel's end; fits still holds it
        // inside the window and off everything taken.
        for (int step = 0; step <= 2 * static_cast<int>(Thermometers::count); ++step) {
            // 0, 1, -1, 2, -2, ...
            const float k = static_cast<float>(step % 2 == 1 ? (step + 1) / 2 : -(step / 2));
            const sf::FloatRect box = boxAt(edge.at.x + k * edge.along.x, edge.at.y + k * edge.along.y, size);
            if (fits(box, window, taken)) {
                return box;
            }
        }
    }
    return std::nullopt;
}

} // namespace

// The comparisons are strict so that boxes placed edge to edge count as apart.
bool boxesOverlap(const sf::FloatRect& a, const sf::FloatRect& b)
{
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
           b.top < a.top + a.height;
}

bool boxInside(const sf::FloatRect& box, sf::Vector2f window)
{
    return box.left >= 0.0f && box.top >= 0.0f && box.left + box.width <= window.x &&
           box.top + box.height <= window.y;
}

// Scales each axis by pixels per unit after moving the view's top-left corner to zero. A view 400
// units wide in a window of 800 pixels has a scale of 2, so a box 10 units from the view's left
// lands at pixel 20. The view's rotation and viewport are not taken into account.
sf::FloatRect viewBoxToPixels(const sf::View& view, sf::Vector2f window, const sf::FloatRect& box)
{
    const sf::Vector2f size = view.getSize();
    const sf::Vector2f topLeft = view.getCenter() - size / 2.0f;
    const float x = window.x / size.x;
    const float y = window.y / size.y;
    return sf::FloatRect((box.left - topLeft.x) * x, (box.top - topLeft.y) * y, box.width * x, box.height * y);
}

sf::View ownLinesView(const sf::View& plateView, sf::Vector2f window)
{
    const sf::Vector2f size = plateView.getSize();
    const sf::Vector2f scale(window.x / size.x, window.y / size.y);
    if (scale.x <= 1.0f && scale.y <= 1.0f) {
        return plateView;
    }
    // Pixels per unit for the text, capped at one on each axis separately, so an axis on which the
    // plate is shrunk keeps the plate's scale.
    const sf::Vector2f text(std::min(scale.x, 1.0f), std::min(scale.y, 1.0f));
    const sf::Vector2f topLeft = plateView.getCenter() - size / 2.0f;
    // The pixel where (10, 32) falls in the plate's view; the returned view is shifted to put the
    // same point there. At scale 2 with the plate's corner at (0, 0) the anchor is (20, 64), so
    // the view starts at (-10, -32), and 10 - (-10) gives 20 again.
    const sf::Vector2f anchor(std::round((10.0f - topLeft.x) * scale.x), std::round((32.0f - topLeft.y) * scale.y));
    return sf::View(sf::FloatRect(10.0f - anchor.x / text.x, 32.0f - anchor.y / text.y, window.x / text.x,
                                  window.y / text.y));
}

// A box beyond capacity is ignored and blocks nothing, so capacity has to grow with whatever else
// is added in a frame.
void TakenBoxes::add(const sf::FloatRect& box)
{
    if (count < boxes.size()) {
        boxes[count++] = box;
    }
}

bool TakenBoxes::free(const sf::FloatRect& box) const
{
    for (std::size_t index = 0; index < count; ++index) {
        if (boxesOverlap(box, boxes[index])) {
            return false;
        }
    }
    return true;
}

PanelPlaces placePanels(sf::Vector2f window, const TakenBoxes& lines, float linesBottom, const PanelRequest& request)
{
    TakenBoxes taken = lines;
    PanelPlaces places;
    if (request.help) {
        // Rounded up, since rounding to the nearest pixel could put the panel over the lowest
        // line: a bottom of 52.3 gives 53.
        const float top = std::ceil(linesBottom);
        // Both sides are tried at full size before either is tried compact.
        for (const bool compact : {false, true}) {
            const sf::Vector2f size = compact ? request.helpCompactSize : request.helpSize;
            places.help = firstFitting(
                std::array<sf::FloatRect, 2>{boxAt(margin, top, size), boxAt(window.x - margin - size.x, top, size)},
                window, taken);
            if (places.help) {
                places.helpCompact = compact;
                taken.add(*places.help);
                break;
            }
        }
    }
    // The legend's panel reaches a pixel from the right edge and 7 from the top.
    if (request.legend) {
        const sf::Vector2f size = request.legendSize;
        const float left = window.x - 1.0f - size.x;
        places.legend = firstFitting(
            std::array<sf::FloatRect, 2>{boxAt(left, 7.0f, size), boxAt(left, std::ceil(linesBottom) + gap, size)},
            window, taken);
        if (places.legend) {
            taken.add(*places.legend);
        }
    }
    // Placed last, so its box need not be added to taken.
    if (request.graph) {
        const sf::Vector2f size = request.graphSize;
        const float top = window.y - margin - size.y;
        places.graph = firstFitting(
            std::array<sf::FloatRect, 2>{boxAt(window.x - margin - size.x, top, size), boxAt(margin, top, size)},
            window, taken);
    }
    return places;
}

// Each answer comes from a full trial placement with one thing hidden, so two things that would
// have to go together both give false. The panel asked about must be set in `request`, or it is
// never placed and the result is all false.
PanelRoom roomFor(Panel panel, sf::Vector2f window, const TakenBoxes& lines, float linesBottom,
                  const TakenBoxes& linesWithoutClock, float bottomWithoutClock, const PanelRequest& request)
{
    const auto placed = [panel](const PanelPlaces& places) {
        switch (panel) {
        case Panel::Help: return places.help.has_value();
        case Panel::Legend: return places.legend.has_value();
        default: return places.graph.has_value();
        }
    };
    PanelRoom room;
    if (panel != Panel::Help && request.help) {
        PanelRequest withoutHelp = request;
        withoutHelp.help = false;
        room.hideHelp = placed(placePanels(window, lines, linesBottom, withoutHelp));
    }
    if (panel == Panel::Graph && request.legend) {
        PanelRequest withoutLegend = request;
        withoutLegend.legend = false;
        room.hideLegend = placed(placePanels(window, lines, linesBottom, withoutLegend));
    }
    // The request stays whole here: a panel placed earlier may take the room the clock line frees,
    // and then hiding the line does not count as a help.
    room.hideClockLine = placed(placePanels(window, linesWithoutClock, bottomWithoutClock, request));
    return room;
}

// Works in two passes. The first gives each square on screen a place, settling for the number
// alone where the label does not fit or the square is covered; the second tries to turn those
// numbers into labels. Numbers take less room, so more squares get something before labels use up
// the space.
MarkerPlaces placeMarkers(sf::Vector2f window, const TakenBoxes& lines, const PanelPlaces& panels,
                          const MarkerRequests& requests)
{
    TakenBoxes taken = lines;
    for (const std::optional<sf::FloatRect>* panel : {&panels.legend, &panels.help, &panels.graph}) {
        if (*panel) {
            taken.add(**panel);
        }
    }
    // The lines and the panels, all drawn over the squares.
    const TakenBoxes covering = taken;
    const auto underPanel = [&covering](const sf::FloatRect& square) -> const sf::FloatRect* {
        for (std::size_t index = 0; index < covering.size(); ++index) {
            if (boxesOverlap(square, covering[index])) {
                return &covering[index];
            }
        }
        return nullptr;
    };
    // The squares nothing covers: no label covers them either.
    for (const MarkerRequest& request : requests) {
        if (request.square && !underPanel(*request.square)) {
            taken.add(*request.square);
        }
    }

    MarkerPlaces places;
    const sf::FloatRect screen(0.0f, 0.0f, window.x, window.y);
    for (std::size_t index = 0; index < requests.size(); ++index) {
        const MarkerRequest& request = requests[index];
        // Unpinned squares and those outside the window keep Kind::None from the default.
        if (!request.square || !boxesOverlap(*request.square, screen)) {
            continue;
        }
        MarkerPlace& place = places[index];
        std::optional<sf::FloatRect> box;
        // A covered square asks for its number alone here, even where its label would fit; the
        // second pass tries the label at the same panel.
        if (const sf::FloatRect* panel = underPanel(*request.square)) {
            box = atPanelEdge(*panel, *request.square, request.tagSize, window, taken);
            place.kind = MarkerPlace::Kind::Tag;
        } else if ((box = besideSquare(*request.square, request.labelSize, window, taken))) {
            place.kind = MarkerPlace::Kind::Label;
        } else {
            box = besideSquare(*request.square, request.tagSize, window, taken);
            place.kind = MarkerPlace::Kind::Tag;
        }
        if (!box) {
            // Undoes the kind set above, because the second pass takes any other kind to mean that
            // box is valid.
            place.kind = MarkerPlace::Kind::None;
            continue;
        }
        place.box = *box;
        taken.add(*box);
    }

    // A number alone becomes its label wherever that finds room, clear of
    // everything placed, its own number aside, and of every square no panel
    // hides: a line's text leaves the square under it in sight.
    const auto underAPanel = [&panels](const sf::FloatRect& square) {
        for (const std::optional<sf::FloatRect>* panel : {&panels.legend, &panels.help, &panels.graph}) {
            if (*panel && boxesOverlap(square, **panel)) {
                return true;
            }
        }
        return false;
    };
    for (std::size_t index = 0; index < requests.size(); ++index) {
        MarkerPlace& place = places[index];
        if (place.kind != MarkerPlace::Kind::Tag) {
            continue;
        }
        const MarkerRequest& request = requests[index];
        // Built anew for each number, since an earlier turn of this loop may have replaced a
        // number's box with a label's. It cannot start from taken, which holds this marker's own
        // number.
        TakenBoxes others = covering;
        for (const MarkerRequest& other : requests) {
            if (other.square && !underAPanel(*other.square)) {
                others.add(*other.square);
            }
        }
        for (std::size_t placed = 0; placed < places.size(); ++placed) {
            if (placed != index && places[placed].kind != MarkerPlace::Kind::None) {
                others.add(places[placed].box);
            }
        }
        // The square is set here, as a marker without one never becomes a Tag. An uncovered square
        // goes straight to awayFromSquare: its label was already refused at the nearer places in
        // the first pass.
        const sf::FloatRect* panel = underPanel(*request.square);
        const std::optional<sf::FloatRect> label =
            panel ? atPanelEdge(*panel, *request.square, request.labelSize, window, others)
                  : awayFromSquare(*request.square, request.labelSize, window, others);
        // Without room for the label, the number keeps the place it has.
        if (label) {
            place = MarkerPlace{MarkerPlace::Kind::Label, *label};
        }
    }
    return places;
}
