#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <SFML/Graphics/CircleShape.hpp>
#include <SFML/Graphics/Color.hpp>
#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/Text.hpp>
#include <SFML/System/Time.hpp>

#include "AppSettings.h"
#include "FrameInput.h"
#include "UiState.h"
#include "io/Scene.h"
#include "materials/MaterialLibrary.h"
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
    // Loads the font and the material library and fills the settings.
    // False when anything the frame loop needs is missing.
    bool init();

    // Opens the window and runs frames until it is closed or Q is pressed.
    void run();

    // The scene file run opens in place of the default plate; when it cannot
    // be opened, run says why and starts with the default plate.
    std::filesystem::path startScene;

    // Replaces the grid with built-in initial condition `index` (0 to 5),
    // sized from `nominalSize`. Any other index leaves the grid as it is.
    void loadInitialCondition(int index, sf::Vector2u nominalSize);

    // An overlay text in the application's font, size 9, regular style.
    sf::Text makeText(sf::Color colour) const;

    sf::Font font;
    AppSettings settings;
    FrameRateMeter frameRateMeter;
    // The materials the steps use: the machine's own, read at start-up, or
    // after a scene its materials and then the machine's it does not name.
    MaterialLibrary materials;
    CellGrid grid;
    ConductionSolver solver;
    FieldRenderer renderer;

private:
    // What the frame loop keeps from one frame to the next, besides the
    // members above. Like the window, run makes it before the first frame
    // and drops it when the loop ends.
    struct FrameLoop {
        // The input takes the window's opening size and focus.
        FrameLoop(const sf::Font& font, const sf::Window& window);

        FrameInput input;
        UiState ui;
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
        // The title and question of the scene opened last, which S keeps,
        // until a number key replaces its plate.
        std::string sceneTitle;
        std::string sceneQuestion;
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

    // The four stages of a frame, in the order run calls them.
    FrameRequest events(sf::RenderWindow& window, FrameInput& input);
    void update(sf::RenderWindow& window, FrameLoop& loop, const FrameRequest& request, sf::Time frameTime);
    void draw(sf::RenderWindow& window, FrameLoop& loop, float timeStepShown);
    void display(sf::RenderWindow& window, FrameLoop& loop, const FrameRequest& request);

    // After the frame's loads and before its step: K and Shift + K, and the
    // thermometers a plate of another size leaves without cells.
    void updateThermometers(const sf::RenderWindow& window, FrameLoop& loop, const FrameRequest& request);

    // S: the scene as it stands after this frame's step, and a fresh start
    // of the solver, which the scene opened elsewhere makes too, so both go
    // on from the same state.
    void saveTheScene(FrameLoop& loop);
    // Reads the scene at `path` and, when the whole file is sound, shows it
    // as a number key shows a plate. Says one line either way; a fault
    // changes nothing.
    bool openScene(sf::RenderWindow& window, FrameLoop& loop, const std::filesystem::path& path);
    // O: the scene of scenes/ after the one opened last, in name order.
    void openNextScene(sf::RenderWindow& window, FrameLoop& loop);
    void applyScene(sf::RenderWindow& window, FrameLoop& loop, const Scene& scene);
    // A scene's title and question as the message, for titleFrames: on one
    // line when they fit in the view, else the question on the row under
    // the title.
    void showTitle(const sf::RenderWindow& window, UiState& ui, const Scene& scene);
    Scene currentScene(const FrameLoop& loop) const;
    // Before a number key's plate: the machine's own materials again, the
    // brush keeping its material where the machine has one of that name.
    void restoreOwnMaterials(FrameLoop& loop);

    // Says the grid's size when it is not the one last said.
    void announceGridSize(FrameLoop& loop);

    // The view that shows the whole grid of the nominal size, one unit per
    // cell.
    void resetView(sf::RenderWindow& window, sf::Vector2u nominalSize);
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
    // The temperatures every loaded table covers: the brush's range.
    std::pair<float, float> brushRange() const;
    // The materials read at start-up, while a scene's are in use.
    MaterialLibrary ownMaterials;
    bool sceneMaterialsInUse = false;

    // Frames a message stays in the window: 3 seconds at the frame-rate limit.
    std::uint32_t messageFrames() const { return 3 * settings.frameRateLimit; }
    // Frames a scene's title stays: 5 seconds.
    std::uint32_t titleFrames() const { return 5 * settings.frameRateLimit; }
};
