/*
 * Draws the recent thermometer readings as coloured lines in a small panel with a temperature axis
 * and a time axis. A draw first finds the temperature range, then lays out axis, lines and number
 * labels against that same range and the same plot edges, and only then draws, from back to front.
 * The layout steps leave their results in vertex buffers, text positions and shown flags that the
 * drawing reads, so they must run first. Value and time labels are kept between draws and set
 * again only when their string changes. Readings that are not finite are left out of the range,
 * the lines and the numbers.
 */
#include "ThermometerGraph.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include <SFML/Graphics/PrimitiveType.hpp>

#include "OverlayLines.h"
#include "OverlayStyle.h"

namespace {

const sf::Color plotColour = sf::Color::White;
const sf::Color gridColour(192, 192, 192);
constexpr float padding = 4.0f;
constexpr float valueColumn = 28.0f;   // left of the plot: "300 K" and a tick
constexpr float numberColumn = 10.0f;  // right of the plot: the line numbers
constexpr float frameRow = 12.0f;      // below the plot: the frame labels
constexpr float tickLength = 3.0f;
constexpr float labelHeight = 8.0f;    // the least distance between two labels
// Where glyphs of the overlay font at size 9 sit below a text's position.
constexpr float glyphTop = 2.0f;
constexpr float glyphHeight = 7.0f;

// 600 readings have 599 steps between them, and it is the steps that share the plot's width.
constexpr std::size_t frameSpan = Thermometers::graphFrames - 1;  // frames from the oldest reading to now

void setUpText(sf::Text& text, const sf::Font& font, const char* string, sf::Color colour = sf::Color::Black)
{
    text.setFont(font);
    text.setCharacterSize(9);
    text.setStyle(sf::Text::Regular);
    text.setFillColor(colour);
    text.setString(string);
}

float textWidth(const sf::Text& text)
{
    // The bounds may start right of the text's origin, so left is added to measure from the
    // position a caller sets.
    const sf::FloatRect bounds = text.getLocalBounds();
    return std::ceil(bounds.left + bounds.width);
}

// Places `text` with its glyphs centred on height y, its right side at x.
void placeRightAligned(sf::Text& text, float x, float y)
{
    // The middle of the glyphs lies 2 + 3.5 = 5.5 below the position: for y = 50.5 the text goes
    // to 45.
    text.setPosition(std::round(x - textWidth(text)), std::round(y - glyphTop - glyphHeight / 2.0f));
}

// True when the row was recorded under the present pin. The slot's temperature in a row older than
// firstFrame does not count, so range, lines and numbers all ask here first.
bool pinnedAt(const Thermometers::Thermometer& thermometer, const Thermometers::Row& row)
{
    return thermometer.pinned && row.frame >= thermometer.firstFrame;
}

} // namespace

ThermometerGraph::ThermometerGraph(const sf::Font& font)
{
    panel.setFillColor(overlayPanelColour);
    panel.setSize(sf::Vector2f(width, height));
    plot.setFillColor(plotColour);
    plot.setOutlineColor(sf::Color::Black);
    plot.setOutlineThickness(1.0f);
    setUpText(valueLabels[0], font, "300 K");
    setUpText(valueLabels[1], font, "250 K");
    setUpText(valueLabels[2], font, "200 K");
    for (sf::Text& label : boundLabels) {
        setUpText(label, font, "");
    }
    setUpText(frameLabels[0], font, "");
    setUpText(frameLabels[1], font, "");
    setUpText(frameLabels[2], font, "now");
    // Room up front, so that storing a label of up to 32 characters needs no new memory.
    for (std::string& text : frameTexts) {
        text.reserve(32);
    }
    // A one-character string whose digit is replaced on each pass; '1' + index is a digit only up
    // to index 8, so this holds for nine thermometers at most.
    char number[2] = {'1', '\0'};
    for (std::size_t index = 0; index < numbers.size(); ++index) {
        number[0] = static_cast<char>('1' + index);
        setUpText(numbers[index], font, number, thermometerColour(index + 1));
    }
    // Grid lines and ticks of five marks, ticks every 100 frames; segments of
    // every thermometer across the whole window.
    axisVertices.reserve(2 * (2 * 5 + 7));
    lineVertices.reserve(2 * frameSpan * Thermometers::count);
}

ThermometerGraph::Range ThermometerGraph::rangeOf(const Thermometers& thermometers)
{
    // Starting from 200 to 300 keeps high - low at 100 or more, so the layout methods never divide
    // by zero, even with no rows or no pins.
    Range range{200.0, 300.0};
    const std::size_t rows = thermometers.rowCount();
    // Only the recent rows, the same ones layOutLines draws; older kept rows would stretch the
    // axis for readings that no line shows.
    for (std::size_t index = rows - thermometers.recentRowCount(); index < rows; ++index) {
        const Thermometers::Row& row = thermometers.rowFromOldest(index);
        for (std::size_t number = 1; number <= Thermometers::count; ++number) {
            const double value = row.temperatures[number - 1];
            // One infinite reading would make the range infinite and the plotted heights useless.
            if (pinnedAt(thermometers.thermometer(number), row) && std::isfinite(value)) {
                range.low = std::min(range.low, value);
                range.high = std::max(range.high, value);
            }
        }
    }
    return range;
}

void ThermometerGraph::setBoundLabel(sf::Text& text, std::array<char, 32>& shown, double value)
{
    std::array<char, 32> buffer{};
    // 312.46 reads "312.5 K". Comparing the written text, not the value, leaves the label alone
    // while small changes round to the same digits.
    std::snprintf(buffer.data(), buffer.size(), "%.4g K", value);
    if (std::strcmp(buffer.data(), shown.data()) != 0) {
        shown = buffer;
        text.setString(buffer.data());
    }
}

std::optional<double> ThermometerGraph::secondsBack(const Thermometers& thermometers, std::size_t framesBack,
                                                    double cellSizeMetres)
{
    const std::size_t rows = thermometers.rowCount();
    // This also catches an empty history, for which rows - 1 below would wrap around.
    if (framesBack >= rows) {
        return std::nullopt;
    }
    // Kept rows are one per stepped frame, without gaps.
    const Thermometers::Row& newest = thermometers.rowFromOldest(rows - 1);
    // With 600 rows kept, 598 frames back is index 1.
    const Thermometers::Row& then = thermometers.rowFromOldest(rows - 1 - framesBack);
    // The recorded times are for a cell of size one and scale with the square of the cell size: a
    // span of 2,000,000 is 2 s for cells of 0.001 m. An infinite time at one end only makes the
    // span infinite, with either sign.
    const double span = newest.unitCellSeconds - then.unitCellSeconds;
    // inf - inf: a steady state at both ends.
    return std::isnan(span) ? std::numeric_limits<double>::infinity() : span * cellSizeMetres * cellSizeMetres;
}

void ThermometerGraph::setTimeLabel(std::size_t index, const std::string& text)
{
    if (text != frameTexts[index]) {
        frameTexts[index] = text;
        frameLabels[index].setString(text);
    }
}

void ThermometerGraph::layOutAxis(float plotLeft, float plotTop, float plotRight, float plotBottom,
                                  const Range& range)
{
    // Higher values get a smaller y: for a range of 200 to 300 and a plot from 7.5 down to 94, 250
    // falls at 50.75.
    const auto yOf = [&](double value) {
        return static_cast<float>(plotBottom - (value - range.low) / (range.high - range.low) * (plotBottom - plotTop));
    };
    // Clearing keeps the capacity, so the buffer is refilled in place.
    axisVertices.clear();
    const auto addLine = [this](float x0, float y0, float x1, float y1, sf::Color colour) {
        axisVertices.emplace_back(sf::Vector2f(x0, y0), colour);
        axisVertices.emplace_back(sf::Vector2f(x1, y1), colour);
    };

    // Labels from the top down; one too close to the last one drawn is left
    // out (the widened ends first give way to the marks).
    setBoundLabel(boundLabels[0], boundTexts[0], range.high);
    setBoundLabel(boundLabels[1], boundTexts[1], range.low);
    // Ordered from top to bottom, which the distance test below relies on. An end has a label only
    // when a reading has widened it; otherwise it coincides with 300 or 200, which has its own.
    const std::array<Mark, 5> marks = {{{range.high, range.high > 300.0 ? &boundLabels[0] : nullptr},
                                        {300.0, &valueLabels[0]},
                                        {250.0, &valueLabels[1]},
                                        {200.0, &valueLabels[2]},
                                        {range.low, range.low < 200.0 ? &boundLabels[1] : nullptr}}};
    // Parallel to marks: entry m tells draw whether the label of mark m has been given a place.
    const std::array<bool*, 5> shown = {&boundShown[0], &valueShown[0], &valueShown[1], &valueShown[2],
                                        &boundShown[1]};
    for (bool* flag : shown) {
        *flag = false;
    }
    // Far above the panel, so that the first label cannot be too close to a previous one.
    float lastLabelY = -1e30f;
    for (std::size_t m = 0; m < marks.size(); ++m) {
        // 50.75 becomes 51.5: the half puts the line in the middle of a pixel row when a unit is a
        // pixel.
        const float y = std::round(yOf(marks[m].value)) + 0.5f;
        if (marks[m].value >= 200.0 && marks[m].value <= 300.0) {
            addLine(plotLeft, y, plotRight, y, gridColour);
        }
        if (marks[m].label == nullptr) {
            continue;
        }
        // The tick stays even when its label is dropped below.
        addLine(plotLeft - tickLength, y, plotLeft, y, sf::Color::Black);
        // The widened top gives way to the 300 below it.
        const bool crowdsTheTopMark = m == 0 && std::abs(yOf(300.0) - y) < labelHeight;
        // With a top of 305, 300 lies about 4 below it, so the 305 label is skipped and lastLabelY
        // stays as it was, leaving 300 free to show. With a bottom of 195, the 200 label is
        // already placed and the 195 one is dropped.
        if (y - lastLabelY < labelHeight || crowdsTheTopMark) {
            continue;
        }
        placeRightAligned(*marks[m].label, plotLeft - tickLength - 1.0f, y);
        *shown[m] = true;
        lastLabelY = y;
    }

    // Ticks every 100 frames below the plot.
    for (std::size_t back = 0; back <= frameSpan + 1; back += 100) {
        // The last step, 600, is clamped to 599, which puts its tick on the plot's left edge
        // instead of past it.
        const float x = std::round(plotRight - static_cast<float>(std::min(back, frameSpan)) *
                                                   (plotRight - plotLeft) / static_cast<float>(frameSpan)) + 0.5f;
        addLine(x, plotBottom, x, plotBottom + tickLength, sf::Color::Black);
    }
}

void ThermometerGraph::layOutLines(float plotLeft, float plotTop, float plotRight, float plotBottom,
                                   const Range& range, const Thermometers& thermometers)
{
    lineVertices.clear();
    const std::size_t rows = thermometers.rowCount();
    const std::size_t first = rows - thermometers.recentRowCount();
    // Ages are counted back from this frame. The subtraction in pointOf is unsigned, so no row may
    // have a later frame than this.
    const std::uint64_t now = thermometers.steppedFrames();
    const double xPerFrame = static_cast<double>(plotRight - plotLeft) / static_cast<double>(frameSpan);
    const double yPerKelvin = static_cast<double>(plotBottom - plotTop) / (range.high - range.low);
    // Placed by frame number, not by row index; at 174 units for 599 frames, a frame is about 0.29
    // wide.
    const auto pointOf = [&](const Thermometers::Row& row, float value) {
        return sf::Vector2f(static_cast<float>(plotRight - static_cast<double>(now - row.frame) * xPerFrame),
                            static_cast<float>(plotBottom - (value - range.low) * yPerKelvin));
    };
    for (std::size_t number = 1; number <= Thermometers::count; ++number) {
        const Thermometers::Thermometer& thermometer = thermometers.thermometer(number);
        if (!thermometer.pinned) {
            continue;
        }
        const sf::Color colour = thermometerColour(number);
        // A segment joins a row to the one before it, so the loop starts at the second recent row,
        // and fewer than two rows give no segment.
        for (std::size_t index = first + 1; index < rows; ++index) {
            const Thermometers::Row& from = thermometers.rowFromOldest(index - 1);
            const Thermometers::Row& to = thermometers.rowFromOldest(index);
            const float a = from.temperatures[number - 1];
            const float b = to.temperatures[number - 1];
            // Testing the pin on the older row is enough, since the newer one has a later frame. A
            // single reading that is not finite drops the segments on both its sides and leaves a
            // gap.
            if (!pinnedAt(thermometer, from) || !std::isfinite(a) || !std::isfinite(b)) {
                continue;
            }
            lineVertices.emplace_back(pointOf(from, a), colour);
            lineVertices.emplace_back(pointOf(to, b), colour);
        }
    }
}

void ThermometerGraph::layOutNumbers(float plotRight, float plotTop, float plotBottom, const Range& range,
                                     const Thermometers& thermometers)
{
    // Each number beside its newest reading, pushed down as far as needed
    // to clear the one above it, then the whole column up to stay in the plot.
    std::array<float, Thermometers::count> y{};
    // Indices into y, sorted by height below; only the first shownCount entries are meaningful.
    std::array<std::size_t, Thermometers::count> order{};
    std::size_t shownCount = 0;
    // Without this, a thermometer unpinned since the last draw would keep its number.
    numberShown.fill(false);
    if (thermometers.rowCount() > 0) {
        const Thermometers::Row& newest = thermometers.rowFromOldest(thermometers.rowCount() - 1);
        for (std::size_t number = 1; number <= Thermometers::count; ++number) {
            const float value = newest.temperatures[number - 1];
            if (pinnedAt(thermometers.thermometer(number), newest) && std::isfinite(value)) {
                y[number - 1] = static_cast<float>(plotBottom - (value - range.low) / (range.high - range.low) *
                                                                    (plotBottom - plotTop));
                order[shownCount++] = number - 1;
                numberShown[number - 1] = true;
            }
        }
    }
    // Top to bottom, by insertion: at most eight.
    for (std::size_t k = 1; k < shownCount; ++k) {
        // The strict comparison leaves the lower number first when two heights are equal.
        for (std::size_t j = k; j > 0 && y[order[j]] < y[order[j - 1]]; --j) {
            std::swap(order[j], order[j - 1]);
        }
    }
    for (std::size_t k = 1; k < shownCount; ++k) {
        // Heights 50, 52 and 70 become 50, 58 and 70. Going downwards matters: the neighbour above
        // must already have its final distance.
        y[order[k]] = std::max(y[order[k]], y[order[k - 1]] + labelHeight);
    }
    if (shownCount > 0) {
        const float overflow = y[order[shownCount - 1]] - plotBottom;
        for (std::size_t k = 0; k < shownCount && overflow > 0.0f; ++k) {
            y[order[k]] -= overflow;
        }
    }
    for (std::size_t k = 0; k < shownCount; ++k) {
        sf::Text& label = numbers[order[k]];
        label.setPosition(std::round(plotRight + 3.0f), std::round(y[order[k]] - glyphTop - glyphHeight / 2.0f));
    }
}

void ThermometerGraph::draw(sf::RenderTarget& target, const Thermometers& thermometers, sf::Vector2f topLeft,
                             double cellSizeMetres)
{
    const float left = std::round(topLeft.x);
    const float top = std::round(topLeft.y);
    const float plotLeft = left + padding + valueColumn;
    const float plotRight = left + width - padding - numberColumn;
    // Half a glyph is left free above the plot for a label centred on its top edge. With the
    // panel's corner at (0, 0), the plot spans 32 to 206 across and 7.5 to 94 down.
    const float plotTop = top + padding + glyphHeight / 2.0f;
    const float plotBottom = top + height - padding - frameRow;

    const Range range = rangeOf(thermometers);
    layOutAxis(plotLeft, plotTop, plotRight, plotBottom, range);
    layOutLines(plotLeft, plotTop, plotRight, plotBottom, range, thermometers);
    layOutNumbers(plotRight, plotTop, plotBottom, range, thermometers);

    panel.setPosition(left, top);
    target.draw(panel, sf::RenderStates::Default);
    plot.setPosition(plotLeft, plotTop);
    plot.setSize(sf::Vector2f(plotRight - plotLeft, plotBottom - plotTop));
    target.draw(plot, sf::RenderStates::Default);
    target.draw(axisVertices.data(), axisVertices.size(), sf::Lines, sf::RenderStates::Default);
    if (!lineVertices.empty()) {
        target.draw(lineVertices.data(), lineVertices.size(), sf::Lines, sf::RenderStates::Default);
    }

    for (std::size_t m = 0; m < valueLabels.size(); ++m) {
        if (valueShown[m]) {
            target.draw(valueLabels[m], sf::RenderStates::Default);
        }
    }
    for (std::size_t m = 0; m < boundLabels.size(); ++m) {
        if (boundShown[m]) {
            target.draw(boundLabels[m], sf::RenderStates::Default);
        }
    }
    // Frame n advances frame n - 2, so the field alternates between two
    // sequences of times; reading each label an even number of frames back
    // keeps it on the newest frame's sequence, so it stays still while the
    // time step does (598 frames is a pixel short of the left end at most).
    const std::optional<double> oldest = secondsBack(thermometers, frameSpan - 1, cellSizeMetres);
    // Both distances are even only while graphFrames is a multiple of 4: 600 gives 598 and 300.
    const std::optional<double> middle = secondsBack(thermometers, (frameSpan + 1) / 2, cellSizeMetres);
    // Too short a history gives an empty label, so the middle one appears before the left one.
    setTimeLabel(0, oldest ? secondsAgoText(*oldest) : std::string());
    setTimeLabel(1, middle ? secondsAgoText(*middle) : std::string());
    const float frameLabelTop = std::round(plotBottom + tickLength + 1.0f - glyphTop);
    frameLabels[0].setPosition(plotLeft, frameLabelTop);
    // Positioned after its string is set, because the width is that of the present text.
    frameLabels[1].setPosition(std::round((plotLeft + plotRight) / 2.0f - textWidth(frameLabels[1]) / 2.0f),
                               frameLabelTop);
    frameLabels[2].setPosition(plotRight - textWidth(frameLabels[2]), frameLabelTop);
    for (const sf::Text& label : frameLabels) {
        target.draw(label, sf::RenderStates::Default);
    }
    for (std::size_t index = 0; index < numbers.size(); ++index) {
        if (numberShown[index]) {
            target.draw(numbers[index], sf::RenderStates::Default);
        }
    }
}
