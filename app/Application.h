#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <SFML/Graphics/CircleShape.hpp>
#include <SFML/Graphics/Color.hpp>
#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/Text.hpp>
#include <SFML/Graphics/View.hpp>
#include <SFML/System/Time.hpp>

#include "AppSettings.h"
#include "FrameInput.h"
#include "MaterialChoice.h"
#include "PlateInteraction.h"
#include "SceneExchange.h"
#include "UiState.h"
#include "render/ColourLegend.h"
#include "render/FieldRenderer.h"
#include "render/FrameRateMeter.h"
#include "render/HelpPanel.h"
#include "render/MessageRows.h"
#include "render/OverlayLayout.h"
#include "render/ThermometerGraph.h"
#include "render/ThermometerMarkers.h"
#include "sim/CellGrid.h"
#include "sim/PlateClock.h"
#include "solver/ConductionSolver.h"
#include "sim/Thermometers.h"

// The one top-level object: owns every piece of state of the program.
class Application {
public:
    // `startScene`: the scene file run opens in place of the default plate,
    // if any; when it cannot be opened, run says why and starts with the
    // default plate.
    explicit Application(std::filesystem::path startScene = std::filesystem::path());

    // Loads the font and the material library and fills the settings.
    // False when anything the frame loop needs is missing.
    bool init();

    // Opens the window and runs frames until it is closed or Q is pressed.
    void run();

private:
    std::filesystem::path startScene;
    sf::Font font;
    AppSettings settings;
    FrameRateMeter frameRateMeter;
    // The materials the steps use: the machine's own, or a scene's.
    MaterialChoice materials;
    CellGrid grid;
    ConductionSolver solver;
    FieldRenderer renderer;

    // What the frame loop keeps from one frame to the next, besides the
    // members above. Like the window, run makes it before the first frame
    // and drops it when the loop ends.
    struct FrameLoop {
        // The input takes the window's opening size and focus, and the
        // plate is shown through the window's opening view.
        FrameLoop(const sf::Font& font, const sf::RenderWindow& window);

        FrameInput input;
        UiState ui;
        // The window's size as this frame's events left it, and the view the
        // plate is shown through: update sets it, draw applies it to the
        // window.
        sf::Vector2u windowSize;
        sf::View plateView;
        // The cell under the pointer, mapped once a frame after the frame's
        // loads and before it paints.
        std::optional<GridCell> pointerCell;
        // The grid size last said, 0 x 0 before the first: an empty grid
        // has nothing to say.
        GridSize announcedSize;
        // Whether the plate holds several materials, found for the grid
        // structure the revision names.
        bool severalMaterials = false;
        std::uint64_t materialsRevision = 0;
        ColourLegend legend;
        HelpPanel help;
        Thermometers thermometers;
        ThermometerMarkers markers;
        ThermometerGraph graph;
        PlateClock clock;
        // The brush's outline at the pointer while a button is down, once
        // the brush has been chosen.
        sf::CircleShape brushOutline;
        bool brushChosen = false;
        // The file name in scenes/ that O opened last; the next O opens the
        // one after it.
        std::string lastSceneName;

        // The overlay lines, kept from frame to frame: the message in as
        // many rows as it needs.
        sf::Text frameRateLine;
        sf::Text timeStepLine;
        sf::Text probeLine;
        std::vector<sf::Text> messageLines;
        sf::Text clockLine;
        MessageRows messageRows;
        // The cells under the lines, where no boundary line is drawn.
        std::vector<CellRange> cellsUnderLines;
        // The panels this frame's H, L or G asked to show: each says so when
        // it finds no room.
        bool helpAsked = false;
        bool legendAsked = false;
        bool graphAsked = false;
        // Whether the window has said that the hue ramp repeats beyond its
        // scale: once a run.
        bool hueRampRepeatsSaid = false;
        // The title and question of the scene opened last.
        SceneLabel sceneLabel;
    };

    // The overlay lines of a frame: their boxes in window pixels and the
    // bottom of their rows, with the clock line and without it (the same
    // while it is hidden); whether the probe line shows, and the message's
    // rows.
    struct LineBoxes {
        TakenBoxes all;
        TakenBoxes withoutClock;
        float bottom = 0.0f;
        float bottomWithoutClock = 0.0f;
        bool probe = false;
        std::size_t messageRows = 0;
    };

    // Replaces the grid with built-in initial condition `index` (0 to 5),
    // sized from `nominalSize`. Any other index leaves the grid as it is.
    void loadInitialCondition(int index, sf::Vector2u nominalSize);

    // The four stages of a frame, in the order run calls them.
    FrameRequest events(sf::RenderWindow& window, FrameLoop& loop);
    void update(FrameLoop& loop, const FrameRequest& request, sf::Time frameTime);
    void draw(sf::RenderWindow& window, FrameLoop& loop, float timeStepShown);
    void display(sf::RenderWindow& window, FrameLoop& loop, const FrameRequest& request);

    // After the frame's loads and before its step: K and Shift + K, and the
    // thermometers a plate of another size leaves without cells.
    void updateThermometers(FrameLoop& loop, const FrameRequest& request);

    // What a scene holds of the program (app/SceneExchange.h).
    SceneParts sceneParts(FrameLoop& loop);
    // Says how a scene's opening went and, when it opened, shows its plate
    // as a number key shows one. True when it opened.
    bool showScene(FrameLoop& loop, const SceneOpening& opening);
    // The opened scene's title and question as the message, for
    // titleFrames: on one row when they fit in the plate's view, else the
    // question on the row under the title.
    void showTitle(FrameLoop& loop);
    // An overlay text in the application's font, size 9, regular style.
    sf::Text makeText(sf::Color colour) const;

    // Says the grid's size when it is not the one last said.
    void announceGridSize(FrameLoop& loop);

    // The brush's outline round the cell under the pointer.
    void drawBrushOutline(sf::RenderWindow& window, FrameLoop& loop);
    // Sets up the frame's overlay lines without drawing them: the frame
    // rate's and the time step's through the window's view (the plate's),
    // the probe line, the message and the clock line through `linesView`.
    LineBoxes layLines(const sf::RenderWindow& window, FrameLoop& loop, float timeStepShown,
                       const sf::View& linesView);
    // Sets up `text` as the black overlay line `line` at (10, y) of `view`,
    // outlined where `scale` is dark; gives its box in window pixels.
    sf::FloatRect layLine(sf::Text& text, const sf::String& line, float y, ColourScale scale, const sf::View& view,
                          sf::Vector2f pixels);
    // The panels and the thermometers' labels, in window pixels, clear of
    // the overlay lines and of each other. A panel that this frame's key
    // asked for and that finds no room says so.
    void drawPanels(sf::RenderWindow& window, FrameLoop& loop, const LineBoxes& lines);

    // Every line a user's action says: to the message sink, and for a few
    // seconds in the window.
    void say(UiState& ui, const std::string& line);

    // Frames a message stays in the window: 3 seconds at the frame-rate limit.
    std::uint32_t messageFrames() const { return 3 * settings.frameRateLimit; }
    // Frames a scene's title stays: 5 seconds.
    std::uint32_t titleFrames() const { return 5 * settings.frameRateLimit; }
};
