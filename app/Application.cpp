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
#include "io/SceneFile.h"
#include "io/ThermometerExport.h"

namespace {

const char* const fontPath = "assets/Minecraftia.ttf";
const char* const materialPath = "assets/AluminumData.txt";
// More materials to paint with; optional, read after aluminium.
const char* const materialFolder = "assets/materials";
// The scenes O steps through.
const char* const sceneFolder = "scenes";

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

Application::FrameLoop::FrameLoop(const sf::Font& font, const sf::Window& window)
    : input(window.getSize(), &sf::Keyboard::isKeyPressed, window.hasFocus()), legend(font), help(font, helpLines()),
      markers(font), graph(font), messageRows(font)
{
    brushOutline.setFillColor(sf::Color::Transparent);
    brushOutline.setOutlineColor(sf::Color::Black);
    brushOutline.setPointCount(48);
    for (sf::Text* line : {&frameRateLine, &timeStepLine, &probeLine, &clockLine}) {
        setUpLine(*line, font);
    }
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
    if (startScene.empty() || !openScene(window, loop, startScene)) {
        if (!startScene.empty()) {
            Message() << "Starting with the default plate instead.";
        }
        loadInitialCondition(static_cast<int>(InitialCondition::FixedBorder), loop.ui.nominalSize);
    }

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
        // frame's step already uses it: the line is written before the keys
        // are read, and the tests depend on that one-frame lag.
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
            restoreOwnMaterials(loop);
            loadInitialCondition(index, loop.ui.nominalSize);
            loop.clock.restart();
            loop.sceneTitle.clear();
            loop.sceneQuestion.clear();
        }
    }
    if (request.resetViewAndSolver) {
        resetView(window, loop.ui.nominalSize);
        solver.restart();
    }
    for (int times = 0; times < request.openNextScene; ++times) {
        openNextScene(window, loop);
    }

    loop.ui.apply(request);
    loop.helpAsked = request.toggleHelp && loop.ui.helpVisible;
    loop.legendAsked = request.toggleLegend && loop.ui.legendVisible;
    loop.graphAsked = request.toggleGraph && loop.ui.graphVisible;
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
    if (request.saveScene) {
        saveTheScene(loop);
    }

    frameRateMeter.addSample(frameRateSample(frameTime.asMicroseconds()));
    announceGridSize(loop);
}

void Application::saveTheScene(FrameLoop& loop)
{
    const SceneSaving saving = saveScene(currentScene(loop), std::filesystem::path());
    say(loop.ui, saving.line);
    if (saving.saved) {
        // The solver carries state from frame to frame (the held fallback,
        // its factor); a process that opens the scene starts without it.
        solver.restart();
    }
}

Scene Application::currentScene(const FrameLoop& loop) const
{
    Scene scene;
    scene.title = loop.sceneTitle;
    scene.question = loop.sceneQuestion;
    const GridSize size = gridSize(grid);
    scene.columns = size.columns;
    scene.rows = size.rows;
    scene.cells.reserve(scene.columns * scene.rows);
    for (const CellGrid::Column& column : grid) {
        scene.cells.insert(scene.cells.end(), column.begin(), column.end());
    }
    for (const Material& material : materials) {
        scene.materials.push_back(SceneMaterial{material.name, material.rows});
    }
    scene.timeStep = solver.timeStep();
    scene.cellSizeIndex = loop.ui.cellSizeIndex;
    scene.clock = loop.clock.state();
    scene.hueMode = loop.ui.hueMode;
    scene.heatScale = loop.ui.heatScale;
    scene.brushMaterial = loop.ui.brushMaterial;
    scene.brush = loop.ui.brush;
    scene.paused = loop.ui.paused;
    scene.legendVisible = loop.ui.legendVisible;
    scene.graphVisible = loop.ui.graphVisible;
    scene.helpVisible = loop.ui.helpVisible;
    scene.clockVisible = loop.ui.clockVisible;
    scene.materialBoundariesHidden = loop.ui.materialBoundariesHidden;
    for (std::size_t number = 1; number <= Thermometers::count; ++number) {
        const Thermometers::Thermometer& thermometer = loop.thermometers.thermometer(number);
        if (thermometer.pinned) {
            scene.thermometers.push_back(SceneThermometer{number, thermometer.column, thermometer.row});
        }
    }
    return scene;
}

bool Application::openScene(sf::RenderWindow& window, FrameLoop& loop, const std::filesystem::path& path)
{
    const SceneReading reading = readSceneFile(path);
    if (!reading.scene) {
        say(loop.ui, "Could not open the scene " + path.string() + ": " + reading.fault + ".");
        return false;
    }
    applyScene(window, loop, *reading.scene);
    say(loop.ui, "Opened the scene " + path.string() + ".");
    if (!reading.scene->title.empty() || !reading.scene->question.empty()) {
        showTitle(window, loop.ui, *reading.scene);
    }
    return true;
}

sf::Text Application::makeText(sf::Color colour) const
{
    sf::Text text;
    setUpLine(text, font);
    text.setFillColor(colour);
    return text;
}

void Application::showTitle(const sf::RenderWindow& window, UiState& ui, const Scene& scene)
{
    if (scene.title.empty() || scene.question.empty()) {
        ui.showMessage(scene.title + scene.question, titleFrames());
        return;
    }
    const std::string line = scene.title + ": " + scene.question;
    sf::Text text = makeText(sf::Color::Black);
    text.setString(sf::String::fromUtf8(line.begin(), line.end()));
    const sf::FloatRect box = text.getLocalBounds();
    if (10.0f + box.left + box.width <= window.getView().getSize().x) {
        ui.showMessage(line, titleFrames());
    } else {
        ui.showMessage(scene.title, scene.question, titleFrames());
    }
}

void Application::openNextScene(sf::RenderWindow& window, FrameLoop& loop)
{
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(sceneFolder, error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code ignored;
        if (entry->path().extension() == ".json" && entry->is_regular_file(ignored)) {
            names.push_back(entry->path().filename().string());
        }
    }
    if (names.empty()) {
        say(loop.ui, std::string("No scenes to open in ") + sceneFolder + "/.");
        return;
    }
    std::sort(names.begin(), names.end());
    const auto next = std::upper_bound(names.begin(), names.end(), loop.lastSceneName);
    loop.lastSceneName = next == names.end() ? names.front() : *next;
    openScene(window, loop, std::filesystem::path(sceneFolder) / loop.lastSceneName);
}

void Application::applyScene(sf::RenderWindow& window, FrameLoop& loop, const Scene& scene)
{
    if (!sceneMaterialsInUse) {
        ownMaterials = materials;
    }
    // The scene's materials in its order, so its cells' indices hold; then
    // the machine's own that it does not name, for M to reach.
    MaterialLibrary library;
    for (const SceneMaterial& material : scene.materials) {
        library.emplace_back(material.name, material.rows);
    }
    for (const Material& own : ownMaterials) {
        const bool named = std::any_of(scene.materials.begin(), scene.materials.end(),
                                       [&own](const SceneMaterial& material) { return material.name == own.name; });
        if (!named) {
            library.push_back(own);
        }
    }
    materials = std::move(library);
    sceneMaterialsInUse = true;

    grid.assign(scene.columns, CellGrid::Column(scene.rows));
    for (std::size_t i = 0; i < scene.columns; ++i) {
        for (std::size_t j = 0; j < scene.rows; ++j) {
            grid.setCell(i, j, scene.cell(i, j));
        }
    }
    solver.setTimeStep(scene.timeStep);
    solver.restart();
    loop.clock.setState(scene.clock);

    UiState& ui = loop.ui;
    ui.cellSizeIndex = scene.cellSizeIndex;
    ui.hueMode = scene.hueMode;
    ui.heatScale = scene.heatScale;
    ui.brushMaterial = scene.brushMaterial;
    ui.brush = scene.brush;
    ui.paused = scene.paused;
    ui.legendVisible = scene.legendVisible;
    ui.graphVisible = scene.graphVisible;
    ui.helpVisible = scene.helpVisible;
    ui.clockVisible = scene.clockVisible;
    ui.materialBoundariesHidden = scene.materialBoundariesHidden;

    loop.sceneTitle = scene.title;
    loop.sceneQuestion = scene.question;
    loop.thermometers.clear();
    for (const SceneThermometer& thermometer : scene.thermometers) {
        loop.thermometers.pinAs(thermometer.number, thermometer.column, thermometer.row, grid);
    }

    // As a number key shows its plate; a grid of another size than the
    // window's fills the view.
    const GridSize size = gridSize(grid);
    if (size.columns == loop.ui.nominalSize.x / nominalPixelsPerCell &&
        size.rows == loop.ui.nominalSize.y / nominalPixelsPerCell) {
        resetView(window, loop.ui.nominalSize);
    } else {
        window.setView(sf::View(sf::FloatRect(0.0f, 0.0f, static_cast<float>(size.columns),
                                              static_cast<float>(size.rows))));
    }
}

void Application::restoreOwnMaterials(FrameLoop& loop)
{
    if (!sceneMaterialsInUse) {
        return;
    }
    const std::string brushName = materials[static_cast<std::size_t>(loop.ui.brushMaterial)].name;
    materials = std::move(ownMaterials);
    ownMaterials.clear();
    sceneMaterialsInUse = false;
    loop.ui.brushMaterial = 0;
    for (std::size_t index = 0; index < materials.size(); ++index) {
        if (materials[index].name == brushName) {
            loop.ui.brushMaterial = static_cast<std::int32_t>(index);
            break;
        }
    }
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
// window pixels the panels that are shown and the thermometers' labels. The
// lines are laid out first: the material boundaries stop at their boxes.
void Application::draw(sf::RenderWindow& window, FrameLoop& loop, float timeStepShown)
{
    const sf::View plateView = window.getView();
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
    if (loop.ui.pointer) {
        if (const std::optional<GridCell> cell = cellUnder(window, *loop.ui.pointer, grid)) {
            const Cell& probed = grid[cell->column][cell->row];
            // The material is named only where there is more than one.
            const double h = loop.ui.cellSizeMetres();
            const std::string line = loop.severalMaterials
                                         ? probeText(cell->column, cell->row, h, probed.temperature,
                                                     materials[probed.materialIndex].name)
                                         : probeText(cell->column, cell->row, h, probed.temperature);
            take(layLine(loop.probeLine, utf8(line), probeRow, scale, linesView, pixels));
            lines.probe = true;
        }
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
