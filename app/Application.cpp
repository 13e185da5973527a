#include "Application.h"

#include <iostream>
#include <optional>
#include <sstream>

#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/View.hpp>
#include <SFML/System/Clock.hpp>
#include <SFML/Window/Event.hpp>
#include <SFML/Window/Keyboard.hpp>

#include "KeyControls.h"
#include "PlateInteraction.h"
#include "WindowPicture.h"
#include "render/ColourLegend.h"
#include "render/HelpPanel.h"
#include "render/ProbeText.h"
#include "sim/InitialConditions.h"

namespace {

const char* const fontPath = "assets/Minecraftia.ttf";
const char* const materialPath = "assets/AluminumData.txt";

} // namespace

bool Application::init()
{
    if (!font.loadFromFile(fontPath)) {
        std::cout << "Error loading simulation font!" << std::endl;
        return false;
    }

    materials.push_back(Material(materialPath));
    for (const Material& material : materials) {
        if (!material.valid) {
            return false;
        }
    }

    settings.width = 1366;
    settings.height = 768;
    settings.frameRateLimit = 60;
    settings.title = "Pelmora";
    return true;
}

void Application::loadInitialCondition(int index)
{
    fillInitialCondition(grid, index, settings.width, settings.height);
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

void Application::run()
{
    sf::RenderWindow window(sf::VideoMode(settings.width / 3, settings.height / 3, 32), settings.title,
                            sf::Style::Default, sf::ContextSettings());
    window.setFramerateLimit(settings.frameRateLimit);
    // Space, P, L and H act once per press, like the other keys.
    window.setKeyRepeatEnabled(false);

    bool resetSolver = true;
    loadInitialCondition(static_cast<int>(InitialCondition::FixedBorder));

    KeyControls keyControls;
    const KeyControls::IsKeyDown isKeyDown = &sf::Keyboard::isKeyPressed;

    // The size the window is known to have. X11 (and window managers) send a
    // Resized event with the opening size right after the window opens; only
    // a real change of size may overwrite the nominal settings.
    sf::Vector2u windowSize = window.getSize();

    PlateInteraction interaction;
    ColourLegend legend(font);
    HelpPanel help(font);

    sf::Clock frameClock;
    while (window.isOpen()) {
        sf::Event event;
        while (window.pollEvent(event)) {
            if (event.type == sf::Event::Closed) {
                window.close();
            } else if (event.type == sf::Event::Resized) {
                const sf::Vector2u newSize(event.size.width, event.size.height);
                if (newSize != windowSize) {
                    windowSize = newSize;
                    settings.width = newSize.x;
                    settings.height = newSize.y;
                }
            }
            interaction.handleEvent(event, window);
        }

        const sf::Time frameTime = frameClock.restart();

        const KeyActions keys = keyControls.read(isKeyDown, solver.timeStep);
        if (keys.quit) {
            window.close();
            break;
        }

        std::ostringstream timeStepText;
        timeStepText << keys.timeStepAtFrameStart;
        if (interaction.paused) {
            timeStepText << " (paused)";
        }

        solver.timeStep = keys.timeStep;
        if (keys.flipColourMode) {
            renderer.hueMode = !renderer.hueMode;
        }
        for (int index = 0; index < initialConditionCount; ++index) {
            if (keys.load[static_cast<std::size_t>(index)]) {
                loadInitialCondition(index);
            }
        }
        if (keys.resetViewAndSolver) {
            const float viewWidth = static_cast<float>(settings.width) / 3.0f;
            const float viewHeight = static_cast<float>(settings.height) / 3.0f;
            window.setView(sf::View(sf::FloatRect(0.0f, 0.0f, viewWidth, viewHeight)));
            resetSolver = true;
        }

        if (interaction.paint(window, grid)) {
            resetSolver = true;
        }

        // A pending reset waits for the next step that really runs.
        if (!interaction.paused) {
            solver.step(grid, materials, resetSolver);
            resetSolver = false;
        }

        frameRateMeter.addSample(frameRateSample(frameTime.asMicroseconds()));

        renderer.draw(window, grid);

        sf::Text frameRateText = makeText(sf::Color::Black);
        frameRateText.setPosition(sf::Vector2f(10.0f, 10.0f));
        frameRateText.setString(frameRateMeter.labelText());
        window.draw(frameRateText, sf::RenderStates::Default);

        sf::Text timeStepLabel = makeText(sf::Color::Black);
        timeStepLabel.setPosition(sf::Vector2f(10.0f, 20.0f));
        timeStepLabel.setString(timeStepText.str());
        window.draw(timeStepLabel, sf::RenderStates::Default);

        if (const std::optional<GridCell> cell = interaction.pointedCell(window, grid)) {
            sf::Text probeLabel = makeText(sf::Color::Black);
            probeLabel.setPosition(sf::Vector2f(10.0f, 30.0f));
            probeLabel.setString(probeText(cell->column, cell->row, grid[cell->column][cell->row].temperature));
            window.draw(probeLabel, sf::RenderStates::Default);
        }
        if (interaction.legendVisible) {
            legend.draw(window, renderer.hueMode);
        }
        if (interaction.helpVisible) {
            help.draw(window);
        }
        if (interaction.takeSaveRequest()) {
            saveWindowPicture(window);
        }

        window.display();
    }
}
