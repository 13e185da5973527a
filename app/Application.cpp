#include "Application.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>

#include <SFML/Graphics/View.hpp>
#include <SFML/System/Clock.hpp>
#include <SFML/Window/Event.hpp>

#include "KeyTable.h"
#include "WindowPicture.h"
#include "materials/MaterialFolder.h"
#include "messages/MessageSink.h"
#include "render/OverlayLines.h"
#include "render/OverlayStyle.h"
#include "sim/InitialConditions.h"
#include "io/ThermometerExport.h"

namespace {

const char* const fontPath = "assets/Minecraftia.ttf";
const char* const materialPath = "assets/AluminumData.txt";
// More materials to paint with; optional, read after aluminium.
const char* const materialFolder = "assets/materials";

// An overlay line: the application's font, size 9, regular style, black.
void setUpLine(sf::Text& text, const sf::Font& font)
{
    text.setFont(font);
    text.setCharacterSize(9);
    text.setStyle(sf::Text::Regular);
    text.setFillColor(sf::Color::Black);
}

// The lines in units hold UTF-8 (tau, the times sign).
sf::String utf8(const std::string& line)
{
    return sf::String::fromUtf8(line.begin(), line.end());
}

// Where the window's own lines begin, in the view they are drawn through:
// the probe line, the message's first row, and, below the message's last,
// the clock line. The rows are as far apart as the two lines above them.
constexpr float probeRow = 30.0f;
constexpr float messageRow = 40.0f;
constexpr float rowHeight = 10.0f;
// A line's glyphs and outline end this far below its place.
constexpr float lineDepth = 12.0f;

} // namespace

Application::Application(std::filesystem::path startScene) : startScene(std::move(startScene)) {}

bool Application::init()
{
    if (!font.loadFromFile(fontPath)) {
        Message() << "Error loading simulation font!";
        return false;
    }

    MaterialLibrary own;
    own.push_back(Material(materialPath));
    for (const Material& material : own) {
        if (!material.valid) {
            return false;
        }
    }
    loadMaterialFolder(own, materialFolder);
    materials = MaterialChoice(std::move(own));

    settings.width = 1366;
    settings.height = 768;
    settings.frameRateLimit = 60;
    settings.title = "Pelmora";
    return true;
}

void Application::loadInitialCondition(int index, sf::Vector2u nominalSize)
{
    fillInitialCondition(grid, index, nominalSize.x, nominalSize.y);
}

Application::FrameLoop::FrameLoop(const sf::Font& font, const sf::RenderWindow& window)
    : input(window.getSize(), &sf::Keyboard::isKeyPressed, window.hasFocus()), windowSize(window.getSize()),
      plateView(window.getView()), legend(font), help(font, helpLines()), markers(font), graph(font),
      messageRows(font)
{
    brushOutline.setFillColor(sf::Color::Transparent);
    brushOutline.setOutlineColor(sf::Color::Black);
    brushOutline.setPointCount(48);
    for (sf::Text* line : {&frameRateLine, &timeStepLine, &probeLine, &clockLine}) {
        setUpLine(*line, font);
    }
}

void Application::run()
{
    sf::RenderWindow window(sf::VideoMode(settings.width / nominalPixelsPerCell, settings.height / nominalPixelsPerCell, 32),
                            settings.title,
                            sf::Style::Default, sf::ContextSettings());
    window.setFramerateLimit(settings.frameRateLimit);
    // The key-event keys act once per press, like the polled ones.
    window.setKeyRepeatEnabled(false);

    FrameLoop loop(font, window);
    loop.ui.nominalSize = sf::Vector2u(settings.width, settings.height);
    if (startScene.empty() || !showScene(loop, openScene(startScene, sceneParts(loop)))) {
        if (!startScene.empty()) {
            Message() << "Starting with the default plate instead.";
        }
        loadInitialCondition(static_cast<int>(InitialCondition::FixedBorder), loop.ui.nominalSize);
    }

    sf::Clock frameClock;
    while (window.isOpen()) {
        const FrameRequest request = events(window, loop);
        const sf::Time frameTime = frameClock.restart();
        if (request.quit) {
            window.close();
            break;
        }
        // The overlay shows the time step the frame began with: a change made
        // by this frame's keys shows from the next frame on, although this
        // frame's step already uses it. The tests depend on that one-frame
        // lag.
        const float timeStepShown = solver.timeStep();

        update(loop, request, frameTime);
        draw(window, loop, timeStepShown);
        display(window, loop, request);
    }
}

// Reads the real-time key state, then takes every pending window event; the
// window's size stays as they leave it until the next frame's events.
FrameRequest Application::events(sf::RenderWindow& window, FrameLoop& loop)
{
    loop.input.readKeyboard();
    sf::Event event;
    while (window.pollEvent(event)) {
        if (event.type == sf::Event::Closed) {
            window.close();  // the rest of this frame still runs
        }
        loop.input.take(event, window.getSize());
    }
    loop.windowSize = window.getSize();
    return loop.input.read();
}

// Applies what the frame asks for, then steps the field and measures the frame.
void Application::update(FrameLoop& loop, const FrameRequest& request, sf::Time frameTime)
{
    if (request.newWindowSize) {
        loop.ui.nominalSize = *request.newWindowSize;
    }
    solver.setTimeStep(request.timeStepAfter(solver.timeStep()));
    for (int index = 0; index < initialConditionCount; ++index) {
        for (int times = 0; times < request.load[static_cast<std::size_t>(index)]; ++times) {
            loop.ui.brushMaterial = materials.useOwn(loop.ui.brushMaterial);
            loadInitialCondition(index, loop.ui.nominalSize);
            loop.clock.restart();
            loop.sceneLabel = SceneLabel();
        }
    }
    if (request.resetViewAndSolver) {
        loop.plateView = nominalView(loop.ui.nominalSize);
        solver.restart();
    }
    for (int times = 0; times < request.openNextScene; ++times) {
        showScene(loop, openNextScene(loop.lastSceneName, sceneParts(loop)));
    }

    loop.ui.apply(request);
    // The grid's size and the view stay as they are from here to the draw.
    loop.pointerCell =
        loop.ui.pointer ? cellUnder(loop.plateView, loop.windowSize, *loop.ui.pointer, grid) : std::nullopt;
    loop.helpAsked = request.toggleHelp && loop.ui.helpVisible;
    loop.legendAsked = request.toggleLegend && loop.ui.legendVisible;
    loop.graphAsked = request.toggleGraph && loop.ui.graphVisible;
    if (loop.ui.chooseMaterial(request.nextMaterial, materials.inUse().size())) {
        // Shown, not printed.
        loop.ui.showMessage(brushText(materials.inUse()[loop.ui.brushMaterial].name), messageFrames());
    }
    if (loop.ui.cycleCellSize(request.nextCellSize)) {
        const GridSize size = gridSize(grid);
        loop.ui.showMessage(cellSizeText(loop.ui.cellSizeMetres(), size.columns, size.rows), messageFrames());
    }
    if (request.brushKelvins != 0.0f || request.brushRadiusSteps != 0) {
        const auto [lowest, highest] = materials.brushRange();
        loop.ui.changeBrush(request.brushKelvins, request.brushRadiusSteps, lowest, highest);
        loop.ui.showMessage(brushText(loop.ui.brush.temperature, loop.ui.brush.radius), messageFrames());
        loop.brushChosen = true;
    }
    if (loop.ui.stroke) {
        paintAlong(loop.plateView, loop.windowSize, *loop.ui.stroke, grid, loop.ui.brushMaterial, loop.ui.brush);
    }
    if (grid.structureRevision() != loop.materialsRevision) {
        loop.severalMaterials = holdsSeveralMaterials(grid);
        loop.materialsRevision = grid.structureRevision();
    }
    updateThermometers(loop, request);
    // A load, stroke or reset made while paused is rebuilt for at the next
    // step that really runs.
    if (!loop.ui.paused) {
        solver.step(grid, materials.inUse());
        loop.clock.recordStep(solver.timeStep());
        loop.thermometers.recordStep(grid, solver.timeStep(), loop.clock.seconds(1.0));
    }
    if (request.exportThermometers) {
        say(loop.ui, exportThermometers(loop.thermometers, std::filesystem::path(), loop.ui.cellSizeMetres()).line());
    }
    if (request.saveScene) {
        say(loop.ui, saveTheScene(sceneParts(loop)).line);
    }

    frameRateMeter.addSample(frameRateSample(frameTime.asMicroseconds()));
    announceGridSize(loop);
}

SceneParts Application::sceneParts(FrameLoop& loop)
{
    return SceneParts{grid, materials, solver, loop.clock, loop.ui, loop.thermometers, loop.sceneLabel};
}

bool Application::showScene(FrameLoop& loop, const SceneOpening& opening)
{
    if (opening.opened) {
        loop.plateView = sceneView(gridSize(grid), loop.ui.nominalSize);
    }
    say(loop.ui, opening.line);
    if (opening.opened && (!loop.sceneLabel.title.empty() || !loop.sceneLabel.question.empty())) {
        showTitle(loop);
    }
    return opening.opened;
}

void Application::showTitle(FrameLoop& loop)
{
    const SceneLabel& label = loop.sceneLabel;
    if (label.title.empty() || label.question.empty()) {
        loop.ui.showMessage(label.title + label.question, titleFrames());
        return;
    }
    const std::string line = label.title + ": " + label.question;
    sf::Text text = makeText(sf::Color::Black);
    text.setString(sf::String::fromUtf8(line.begin(), line.end()));
    const sf::FloatRect box = text.getLocalBounds();
    if (10.0f + box.left + box.width <= loop.plateView.getSize().x) {
        loop.ui.showMessage(line, titleFrames());
    } else {
        loop.ui.showMessage(label.title, label.question, titleFrames());
    }
}

sf::Text Application::makeText(sf::Color colour) const
{
    sf::Text text;
    setUpLine(text, font);
    text.setFillColor(colour);
    return text;
}

// The last line of a frame's update, so it comes right before the draw that
// shows a grid of the new size.
void Application::announceGridSize(FrameLoop& loop)
{
    const GridSize size = gridSize(grid);
    if (size.columns != loop.announcedSize.columns || size.rows != loop.announcedSize.rows) {
        Message() << "(x, y): " << size.columns << ", " << size.rows;
        loop.announcedSize = size;
    }
}

void Application::updateThermometers(FrameLoop& loop, const FrameRequest& request)
{
    if (loop.thermometers.removeIfGridResized(grid)) {
        say(loop.ui, "Thermometers removed: the new plate has another size.");
    }
    if (request.removeThermometers) {
        loop.thermometers.clear();
    }
    if (request.toggleThermometer && loop.pointerCell) {
        const auto result = loop.thermometers.toggle(loop.pointerCell->column, loop.pointerCell->row, grid);
        if (result.outcome == Thermometers::Outcome::AllInUse) {
            say(loop.ui, "All " + std::to_string(Thermometers::count) +
                             " thermometers are in use: press K on one of them to remove it.");
        }
    }
}

// The field with the thermometers' squares on it, the overlay lines, then in
// window pixels the panels that are shown and the thermometers' labels. The
// lines are laid out first: the material boundaries stop at their boxes.
void Application::draw(sf::RenderWindow& window, FrameLoop& loop, float timeStepShown)
{
    window.setView(loop.plateView);
    const sf::View& plateView = loop.plateView;
    const sf::Vector2f pixels(window.getSize());
    const sf::View linesView = ownLinesView(plateView, pixels);
    const ColourScale scale = loop.ui.colourScale();
    const LineBoxes lines = layLines(window, loop, timeStepShown, linesView);

    const bool boundaries = loop.severalMaterials && !loop.ui.materialBoundariesHidden;
    loop.cellsUnderLines.clear();
    if (boundaries) {
        const GridSize size = gridSize(grid);
        for (std::size_t line = 0; line < lines.all.size(); ++line) {
            loop.cellsUnderLines.push_back(cellsUnder(plateView, pixels, lines.all[line], size));
        }
    }
    if (viewReachesPastGrid(plateView, grid)) {
        window.clear(outsidePlateColour);
    }
    renderer.draw(window, grid, scale, boundaries, loop.cellsUnderLines);
    // Shown, not printed, once the message line is free.
    if (scale == ColourScale::Hue && renderer.beyondScale() && !loop.hueRampRepeatsSaid &&
        loop.ui.messageFrames == 0) {
        loop.ui.showMessage(hueRampRepeatsText(), messageFrames());
        loop.hueRampRepeatsSaid = true;
    }
    loop.markers.drawSquares(window);
    if (loop.brushChosen && loop.ui.stroke) {
        drawBrushOutline(window, loop);
    }

    window.draw(loop.frameRateLine, sf::RenderStates::Default);
    window.draw(loop.timeStepLine, sf::RenderStates::Default);
    window.setView(linesView);
    if (lines.probe) {
        window.draw(loop.probeLine, sf::RenderStates::Default);
    }
    for (std::size_t row = 0; row < lines.messageRows; ++row) {
        window.draw(loop.messageLines[row], sf::RenderStates::Default);
    }
    if (loop.ui.clockVisible) {
        window.draw(loop.clockLine, sf::RenderStates::Default);
    }
    window.setView(plateView);
    drawPanels(window, loop, lines);
}

Application::LineBoxes Application::layLines(const sf::RenderWindow& window, FrameLoop& loop, float timeStepShown,
                                             const sf::View& linesView)
{
    const sf::View& plateView = window.getView();
    const sf::Vector2f pixels(window.getSize());
    const ColourScale scale = loop.ui.colourScale();
    LineBoxes lines;
    const auto take = [&lines](const sf::FloatRect& box) {
        lines.all.add(box);
        lines.withoutClock.add(box);
    };
    take(layLine(loop.frameRateLine, utf8(frameRateMeter.labelText()), 10.0f, scale, plateView, pixels));
    take(layLine(loop.timeStepLine, utf8(timeStepText(timeStepShown, loop.ui.paused)), 20.0f, scale, plateView,
                 pixels));
    if (const std::optional<GridCell>& cell = loop.pointerCell) {
        const Cell& probed = grid[cell->column][cell->row];
        // The material is named only where there is more than one.
        const double h = loop.ui.cellSizeMetres();
        const std::string line = loop.severalMaterials
                                     ? probeText(cell->column, cell->row, h, probed.temperature,
                                                 materials.inUse()[probed.materialIndex].name)
                                     : probeText(cell->column, cell->row, h, probed.temperature);
        take(layLine(loop.probeLine, utf8(line), probeRow, scale, linesView, pixels));
        lines.probe = true;
    }
    // The message's rows, as wide as the window leaves them (a margin of 10
    // on either side) and no lower than its bottom.
    if (loop.ui.drawsMessage()) {
        const sf::Vector2f viewSize = linesView.getSize();
        const sf::Vector2f viewTopLeft = linesView.getCenter() - viewSize / 2.0f;
        const float width = viewTopLeft.x + viewSize.x - 2.0f * 10.0f;
        const float fit = (viewTopLeft.y + viewSize.y - lineDepth - messageRow) / rowHeight;
        const std::size_t maxRows = fit > 0.0f ? static_cast<std::size_t>(fit) + 1 : 1;
        const std::vector<sf::String>& rows =
            loop.messageRows.split(loop.ui.message, loop.ui.messageBelow, width, maxRows);
        lines.messageRows = rows.size();
        if (loop.messageLines.size() < rows.size()) {
            loop.messageLines.resize(rows.size());
            for (sf::Text& line : loop.messageLines) {
                setUpLine(line, font);
            }
        }
        std::optional<sf::FloatRect> block;
        for (std::size_t row = 0; row < rows.size(); ++row) {
            const sf::FloatRect box = layLine(loop.messageLines[row], rows[row],
                                              messageRow + rowHeight * static_cast<float>(row), scale, linesView,
                                              pixels);
            if (!block) {
                block = box;
            } else {
                const float right = std::max(block->left + block->width, box.left + box.width);
                block->left = std::min(block->left, box.left);
                block->width = right - block->left;
                block->height = box.top + box.height - block->top;
            }
        }
        if (block) {
            take(*block);
        }
    }
    // The message's last row: its first while none shows, so the rows below
    // stay put.
    const float lastMessageRow =
        messageRow + rowHeight * static_cast<float>(std::max<std::size_t>(lines.messageRows, 1) - 1);
    const float clockRow = lastMessageRow + rowHeight;
    if (loop.ui.clockVisible) {
        const GridSize size = gridSize(grid);
        const double h = loop.ui.cellSizeMetres();
        const std::string line = clockText(loop.clock.seconds(h), PlateClock::stepSeconds(h, solver.timeStep()), h,
                                           size.columns, size.rows);
        lines.all.add(layLine(loop.clockLine, utf8(line), clockRow, scale, linesView, pixels));
    }
    // Below the last line's row: its glyphs and outline end lineDepth below
    // its place. The clock's row counts only while it is shown, so the help
    // panel stays where it was without it.
    const auto pixelRow = [&](float row) {
        return viewBoxToPixels(linesView, pixels, sf::FloatRect(0.0f, row + lineDepth, 0.0f, 0.0f)).top;
    };
    lines.bottomWithoutClock = pixelRow(lastMessageRow);
    lines.bottom = loop.ui.clockVisible ? pixelRow(clockRow) : lines.bottomWithoutClock;
    return lines;
}

void Application::drawPanels(sf::RenderWindow& window, FrameLoop& loop, const LineBoxes& lines)
{
    const sf::View plateView = window.getView();
    const sf::Vector2f pixels(window.getSize());

    PanelRequest request;
    request.legend = loop.ui.legendVisible;
    request.help = loop.ui.helpVisible;
    request.graph = loop.ui.graphVisible;
    request.legendSize = loop.legend.size();
    request.helpSize = loop.help.size();
    request.helpCompactSize = loop.help.size(true);
    request.graphSize = sf::Vector2f(ThermometerGraph::width, ThermometerGraph::height);
    const PanelPlaces panels = placePanels(pixels, lines.all, lines.bottom, request);
    const struct {
        bool asked;
        bool placed;
        Panel panel;
        const char* name;
    } asked[] = {{loop.helpAsked, panels.help.has_value(), Panel::Help, "help"},
                 {loop.legendAsked, panels.legend.has_value(), Panel::Legend, "legend"},
                 {loop.graphAsked, panels.graph.has_value(), Panel::Graph, "graph"}};
    for (const auto& panel : asked) {
        if (panel.asked && !panel.placed) {
            const PanelRoom room = roomFor(panel.panel, pixels, lines.all, lines.bottom, lines.withoutClock,
                                           lines.bottomWithoutClock, request);
            say(loop.ui, noRoomText(panel.name, room.hideHelp, room.hideLegend, room.hideClockLine));
        }
    }
    loop.helpAsked = loop.legendAsked = loop.graphAsked = false;
    const MarkerRequests& markers = loop.markers.measure(plateView, pixels, loop.thermometers, grid);
    const MarkerPlaces labels = placeMarkers(pixels, lines.all, panels, markers);

    window.setView(sf::View(sf::FloatRect(0.0f, 0.0f, pixels.x, pixels.y)));
    loop.markers.drawLabels(window, labels);
    if (panels.graph) {
        loop.graph.draw(window, loop.thermometers, topLeftOf(*panels.graph), loop.ui.cellSizeMetres());
    }
    if (panels.legend) {
        loop.legend.draw(window, loop.ui.colourScale(), topLeftOf(*panels.legend));
    }
    if (panels.help) {
        loop.help.draw(window, topLeftOf(*panels.help), panels.helpCompact);
    }
    window.setView(plateView);
}

// Saves the picture when asked (the back buffer holds the finished frame
// until display), then presents the frame.
void Application::display(sf::RenderWindow& window, FrameLoop& loop, const FrameRequest& request)
{
    if (request.savePicture) {
        say(loop.ui, saveWindowPicture(window));
    }
    window.display();
}

void Application::drawBrushOutline(sf::RenderWindow& window, FrameLoop& loop)
{
    if (!loop.pointerCell) {
        return;
    }
    const GridCell cell = *loop.pointerCell;
    // Round the cells the brush paints: their centres lie within the radius
    // of the centre of the cell under the pointer.
    const float radius = static_cast<float>(loop.ui.brush.radius) + 0.5f;
    sf::CircleShape& outline = loop.brushOutline;
    outline.setRadius(radius);
    outline.setOrigin(radius, radius);
    outline.setOutlineThickness(loop.plateView.getSize().x / static_cast<float>(window.getSize().x));
    outline.setPosition(static_cast<float>(cell.column) + 0.5f, static_cast<float>(cell.row) + 0.5f);
    window.draw(outline, sf::RenderStates::Default);
}

sf::FloatRect Application::layLine(sf::Text& text, const sf::String& line, float y, ColourScale scale,
                                   const sf::View& view, sf::Vector2f pixels)
{
    text.setPosition(sf::Vector2f(10.0f, y));
    text.setString(line);
    setOverlayOutline(text, scale);
    // A pixel more on every side for the glyphs' smoothed edges.
    const sf::FloatRect box = viewBoxToPixels(view, pixels, text.getGlobalBounds());
    return sf::FloatRect(box.left - 1.0f, box.top - 1.0f, box.width + 2.0f, box.height + 2.0f);
}

void Application::say(UiState& ui, const std::string& line)
{
    Message() << line;
    ui.showMessage(line, messageFrames());
}
