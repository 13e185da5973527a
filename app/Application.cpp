#include "Application.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>

#include <SFML/Graphics/View.hpp>
#include <SFML/System/Clock.hpp>
#include <SFML/Window/Event.hpp>

#include "KeyTable.h"
#include "PlateInteraction.h"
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

} // namespace

bool Application::init()
{
    if (!font.loadFromFile(fontPath)) {
        Message() << "Error loading simulation font!";
        return false;
    }

    materials.push_back(Material(materialPath));
    for (const Material& material : materials) {
        if (!material.valid) {
            return false;
        }
    }
    loadMaterialFolder(materials, materialFolder);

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

sf::Text Application::makeText(sf::Color colour)
{
    sf::Text text;
    text.setFont(font);
    text.setCharacterSize(9);
    text.setStyle(sf::Text::Regular);
    text.setFillColor(colour);
    return text;
}

Application::FrameLoop::FrameLoop(const sf::Font& font, const sf::Window& window)
    : input(window.getSize(), &sf::Keyboard::isKeyPressed, window.hasFocus()), legend(font), help(font, helpLines()), markers(font), graph(font)
{
    brushOutline.setFillColor(sf::Color::Transparent);
    brushOutline.setOutlineColor(sf::Color::Black);
    brushOutline.setPointCount(48);
}

std::pair<float, float> Application::brushRange() const
{
    float lowest = -std::numeric_limits<float>::infinity();
    float highest = std::numeric_limits<float>::infinity();
    for (const Material& material : materials) {
        if (!material.rows.empty()) {
            lowest = std::max(lowest, material.rows.front().temperature);
            highest = std::min(highest, material.rows.back().temperature);
        }
    }
    return {lowest, highest};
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
    loadInitialCondition(static_cast<int>(InitialCondition::FixedBorder), loop.ui.nominalSize);

    sf::Clock frameClock;
    while (window.isOpen()) {
        const FrameRequest request = events(window, loop.input);
        const sf::Time frameTime = frameClock.restart();
        if (request.quit) {
            window.close();
            break;
        }
        // The overlay shows the time step the frame began with: a change made
        // by this frame's keys shows from the next frame on, although this
        // frame's step already uses it. That one-frame lag is specified (the
        // original drew the line before it read the keys), and the tests
        // depend on it.
        const float timeStepShown = solver.timeStep();

        update(window, loop, request, frameTime);
        draw(window, loop, timeStepShown);
        display(window, loop, request);
    }
}

// Reads the real-time key state, then takes every pending window event.
FrameRequest Application::events(sf::RenderWindow& window, FrameInput& input)
{
    input.readKeyboard();
    sf::Event event;
    while (window.pollEvent(event)) {
        if (event.type == sf::Event::Closed) {
            window.close();  // the rest of this frame still runs
        }
        input.take(event, window.getSize());
    }
    return input.read();
}

// Applies what the frame asks for, then steps the field and measures the frame.
void Application::update(sf::RenderWindow& window, FrameLoop& loop, const FrameRequest& request,
                         sf::Time frameTime)
{
    if (request.newWindowSize) {
        loop.ui.nominalSize = *request.newWindowSize;
    }
    solver.setTimeStep(request.timeStepAfter(solver.timeStep()));
    for (int index = 0; index < initialConditionCount; ++index) {
        for (int times = 0; times < request.load[static_cast<std::size_t>(index)]; ++times) {
            loadInitialCondition(index, loop.ui.nominalSize);
            loop.clock.restart();
        }
    }
    if (request.resetViewAndSolver) {
        resetView(window, loop.ui.nominalSize);
        solver.restart();
    }

    loop.ui.apply(request);
    if (loop.ui.chooseMaterial(request.nextMaterial, materials.size())) {
        // Shown, not printed.
        loop.ui.showMessage(brushText(materials[loop.ui.brushMaterial].name), messageFrames());
    }
    if (loop.ui.cycleCellSize(request.nextCellSize)) {
        const GridSize size = gridSize(grid);
        loop.ui.showMessage(cellSizeText(loop.ui.cellSizeMetres(), size.columns, size.rows), messageFrames());
    }
    if (request.brushKelvins != 0.0f || request.brushRadiusSteps != 0) {
        const auto [lowest, highest] = brushRange();
        loop.ui.changeBrush(request.brushKelvins, request.brushRadiusSteps, lowest, highest);
        loop.ui.showMessage(brushText(loop.ui.brush.temperature, loop.ui.brush.radius), messageFrames());
        loop.brushChosen = true;
    }
    if (loop.ui.stroke) {
        paintAlong(window, *loop.ui.stroke, grid, loop.ui.brushMaterial, loop.ui.brush);
    }
    if (grid.structureRevision() != loop.materialsRevision) {
        loop.severalMaterials = holdsSeveralMaterials(grid);
        loop.materialsRevision = grid.structureRevision();
    }
    updateThermometers(window, loop, request);
    // A load, stroke or reset made while paused is rebuilt for at the next
    // step that really runs.
    if (!loop.ui.paused) {
        solver.step(grid, materials);
        loop.clock.recordStep(solver.timeStep());
        loop.thermometers.recordStep(grid, solver.timeStep(), loop.clock.seconds(1.0));
    }
    if (request.exportThermometers) {
        say(loop.ui, exportThermometers(loop.thermometers, std::filesystem::path(), loop.ui.cellSizeMetres()).line());
    }

    frameRateMeter.addSample(frameRateSample(frameTime.asMicroseconds()));
    announceGridSize(loop);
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

void Application::updateThermometers(const sf::RenderWindow& window, FrameLoop& loop, const FrameRequest& request)
{
    if (loop.thermometers.removeIfGridResized(grid)) {
        say(loop.ui, "Thermometers removed: the new plate has another size.");
    }
    if (request.removeThermometers) {
        loop.thermometers.clear();
    }
    if (request.toggleThermometer && loop.ui.pointer) {
        if (const std::optional<GridCell> cell = cellUnder(window, *loop.ui.pointer, grid)) {
            const auto result = loop.thermometers.toggle(cell->column, cell->row, grid);
            if (result.outcome == Thermometers::Outcome::AllInUse) {
                say(loop.ui, "All " + std::to_string(Thermometers::count) +
                                 " thermometers are in use: press K on one of them to remove it.");
            }
        }
    }
}

// The field with the thermometers' squares on it, the overlay lines, then in
// window pixels the panels that are shown and the thermometers' labels.
void Application::draw(sf::RenderWindow& window, FrameLoop& loop, float timeStepShown)
{
    if (viewReachesPastGrid(window.getView(), grid)) {
        window.clear(outsidePlateColour);
    }
    const ColourScale scale = loop.ui.colourScale();
    renderer.draw(window, grid, scale, loop.severalMaterials && !loop.ui.materialBoundariesHidden);
    loop.markers.drawSquares(window);
    if (loop.brushChosen && loop.ui.stroke) {
        drawBrushOutline(window, loop);
    }

    TakenBoxes lines;
    drawLine(window, frameRateMeter.labelText(), 10.0f, scale, lines);
    drawLine(window, timeStepText(timeStepShown, loop.ui.paused), 20.0f, scale, lines);
    if (loop.ui.pointer) {
        if (const std::optional<GridCell> cell = cellUnder(window, *loop.ui.pointer, grid)) {
            const Cell& probed = grid[cell->column][cell->row];
            // The material is named only where there is more than one.
            const double h = loop.ui.cellSizeMetres();
            drawLine(window,
                     loop.severalMaterials ? probeText(cell->column, cell->row, h, probed.temperature,
                                                       materials[probed.materialIndex].name)
                                           : probeText(cell->column, cell->row, h, probed.temperature),
                     30.0f, scale, lines);
        }
    }
    if (loop.ui.drawsMessage()) {
        drawLine(window, loop.ui.message, 40.0f, scale, lines);
    }
    if (loop.ui.clockVisible) {
        const GridSize size = gridSize(grid);
        const double h = loop.ui.cellSizeMetres();
        drawLine(window,
                 clockText(loop.clock.seconds(h), PlateClock::stepSeconds(h, solver.timeStep()), h, size.columns,
                           size.rows),
                 50.0f, scale, lines);
    }
    drawPanels(window, loop, lines);
}

void Application::drawPanels(sf::RenderWindow& window, FrameLoop& loop, const TakenBoxes& lines)
{
    const sf::View plateView = window.getView();
    const sf::Vector2f pixels(window.getSize());
    // Below the last line's row: its glyphs and outline end 12 units below
    // its place. The clock's row counts only while it is shown, so the help
    // panel stays where it was without it.
    const float lastLine = loop.ui.clockVisible ? 50.0f : 40.0f;
    const float linesBottom =
        viewBoxToPixels(plateView, pixels, sf::FloatRect(0.0f, 0.0f, 0.0f, lastLine + 12.0f)).height;

    PanelRequest request;
    request.legend = loop.ui.legendVisible;
    request.help = loop.ui.helpVisible;
    request.graph = loop.ui.graphVisible;
    request.legendSize = loop.legend.size();
    request.helpSize = loop.help.size();
    request.graphSize = sf::Vector2f(ThermometerGraph::width, ThermometerGraph::height);
    const PanelPlaces panels = placePanels(pixels, lines, linesBottom, request);
    const MarkerRequests& markers = loop.markers.measure(plateView, pixels, loop.thermometers, grid);
    const MarkerPlaces labels = placeMarkers(pixels, lines, panels, markers);

    window.setView(sf::View(sf::FloatRect(0.0f, 0.0f, pixels.x, pixels.y)));
    loop.markers.drawLabels(window, labels);
    if (panels.graph) {
        loop.graph.draw(window, loop.thermometers, topLeftOf(*panels.graph), loop.ui.cellSizeMetres());
    }
    if (panels.legend) {
        loop.legend.draw(window, loop.ui.colourScale(), topLeftOf(*panels.legend));
    }
    if (panels.help) {
        loop.help.draw(window, topLeftOf(*panels.help));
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

void Application::resetView(sf::RenderWindow& window, sf::Vector2u nominalSize)
{
    const float viewWidth = static_cast<float>(nominalSize.x) / static_cast<float>(nominalPixelsPerCell);
    const float viewHeight = static_cast<float>(nominalSize.y) / static_cast<float>(nominalPixelsPerCell);
    window.setView(sf::View(sf::FloatRect(0.0f, 0.0f, viewWidth, viewHeight)));
}

void Application::drawBrushOutline(sf::RenderWindow& window, FrameLoop& loop)
{
    if (!loop.ui.pointer) {
        return;
    }
    const std::optional<GridCell> cell = cellUnder(window, *loop.ui.pointer, grid);
    if (!cell) {
        return;
    }
    // Round the cells the brush paints: their centres lie within the radius
    // of the centre of the cell under the pointer.
    const float radius = static_cast<float>(loop.ui.brush.radius) + 0.5f;
    sf::CircleShape& outline = loop.brushOutline;
    outline.setRadius(radius);
    outline.setOrigin(radius, radius);
    outline.setOutlineThickness(window.getView().getSize().x / static_cast<float>(window.getSize().x));
    outline.setPosition(static_cast<float>(cell->column) + 0.5f, static_cast<float>(cell->row) + 0.5f);
    window.draw(outline, sf::RenderStates::Default);
}

void Application::drawLine(sf::RenderWindow& window, const std::string& line, float y, ColourScale scale,
                           TakenBoxes& lines)
{
    sf::Text text = makeText(sf::Color::Black);
    text.setPosition(sf::Vector2f(10.0f, y));
    // The lines in units hold UTF-8 (tau, the times sign).
    text.setString(sf::String::fromUtf8(line.begin(), line.end()));
    setOverlayOutline(text, scale);
    window.draw(text, sf::RenderStates::Default);
    // A pixel more on every side for the glyphs' smoothed edges.
    const sf::FloatRect box =
        viewBoxToPixels(window.getView(), sf::Vector2f(window.getSize()), text.getGlobalBounds());
    lines.add(sf::FloatRect(box.left - 1.0f, box.top - 1.0f, box.width + 2.0f, box.height + 2.0f));
}

void Application::say(UiState& ui, const std::string& line)
{
    Message() << line;
    ui.showMessage(line, messageFrames());
}
