#include "Application.h"

#include <filesystem>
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

Application::FrameLoop::FrameLoop(const sf::Font& font, sf::Vector2u windowSize)
    : input(windowSize), legend(font), help(font, helpLines()), markers(font), graph(font)
{
}

void Application::run()
{
    sf::RenderWindow window(sf::VideoMode(settings.width / nominalPixelsPerCell, settings.height / nominalPixelsPerCell, 32),
                            settings.title,
                            sf::Style::Default, sf::ContextSettings());
    window.setFramerateLimit(settings.frameRateLimit);
    // The key-event keys act once per press, like the polled ones.
    window.setKeyRepeatEnabled(false);

    FrameLoop loop(font, window.getSize());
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
        display(window, request);
    }
}

// Takes every pending window event, then the real-time key state.
FrameRequest Application::events(sf::RenderWindow& window, FrameInput& input)
{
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
        if (request.load[static_cast<std::size_t>(index)]) {
            loadInitialCondition(index, loop.ui.nominalSize);
        }
    }
    if (request.resetViewAndSolver) {
        resetView(window, loop.ui.nominalSize);
        solver.restart();
    }

    loop.ui.apply(request);
    loop.ui.chooseMaterial(request.nextMaterial, materials.size(), frameTime.asSeconds());
    if (loop.ui.stroke) {
        paintAlong(window, *loop.ui.stroke, grid, loop.ui.brushMaterial);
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
        loop.thermometers.recordStep(grid, solver.timeStep());
    }
    if (request.exportThermometers) {
        Message() << exportThermometers(loop.thermometers, std::filesystem::path()).line();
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
        Message() << "Thermometers removed: the new plate has another size.";
    }
    if (request.removeThermometers) {
        loop.thermometers.clear();
    }
    if (request.toggleThermometer && loop.ui.pointer) {
        if (const std::optional<GridCell> cell = cellUnder(window, *loop.ui.pointer, grid)) {
            const auto result = loop.thermometers.toggle(cell->column, cell->row, grid);
            if (result.outcome == Thermometers::Outcome::AllInUse) {
                Message() << "All " << Thermometers::count
                          << " thermometers are in use: press K on one of them to remove it.";
            }
        }
    }
}

// The field with the thermometers on it, the overlay lines and the panels
// that are shown, in that order.
void Application::draw(sf::RenderWindow& window, FrameLoop& loop, float timeStepShown)
{
    const ColourScale scale = loop.ui.colourScale();
    renderer.draw(window, grid, scale, loop.severalMaterials && !loop.ui.materialBoundariesHidden);
    loop.markers.draw(window, loop.thermometers, grid);
    drawLine(window, frameRateMeter.labelText(), 10.0f, scale);
    drawLine(window, timeStepText(timeStepShown, loop.ui.paused), 20.0f, scale);
    if (loop.ui.pointer) {
        if (const std::optional<GridCell> cell = cellUnder(window, *loop.ui.pointer, grid)) {
            const Cell& probed = grid[cell->column][cell->row];
            // The material is named only where there is more than one.
            drawLine(window,
                     loop.severalMaterials
                         ? probeText(cell->column, cell->row, probed.temperature, materials[probed.materialIndex].name)
                         : probeText(cell->column, cell->row, probed.temperature),
                     30.0f, scale);
        }
    }
    if (loop.ui.graphVisible) {
        loop.graph.draw(window, loop.thermometers);
    }
    if (loop.ui.brushNameSeconds > 0.0f) {
        drawLine(window, brushText(materials[loop.ui.brushMaterial].name), 40.0f, scale);
    }
    if (loop.ui.legendVisible) {
        loop.legend.draw(window, scale);
    }
    if (loop.ui.helpVisible) {
        loop.help.draw(window);
    }
}

// Saves the picture when asked (the back buffer holds the finished frame
// until display), then presents the frame.
void Application::display(sf::RenderWindow& window, const FrameRequest& request)
{
    if (request.savePicture) {
        saveWindowPicture(window);
    }
    window.display();
}

void Application::resetView(sf::RenderWindow& window, sf::Vector2u nominalSize)
{
    const float viewWidth = static_cast<float>(nominalSize.x) / static_cast<float>(nominalPixelsPerCell);
    const float viewHeight = static_cast<float>(nominalSize.y) / static_cast<float>(nominalPixelsPerCell);
    window.setView(sf::View(sf::FloatRect(0.0f, 0.0f, viewWidth, viewHeight)));
}

void Application::drawLine(sf::RenderWindow& window, const std::string& line, float y, ColourScale scale)
{
    sf::Text text = makeText(sf::Color::Black);
    text.setPosition(sf::Vector2f(10.0f, y));
    text.setString(line);
    setOverlayOutline(text, scale);
    window.draw(text, sf::RenderStates::Default);
}
