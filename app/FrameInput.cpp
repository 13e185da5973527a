#include "FrameInput.h"

#include <utility>

namespace {

constexpr bool loadsNameInitialConditions()
{
    for (const KeyRow& row : keyTable) {
        if (row.command == Command::LoadInitialCondition &&
            (row.initialCondition < 0 || row.initialCondition >= initialConditionCount)) {
            return false;
        }
    }
    return true;
}
static_assert(loadsNameInitialConditions(), "a load key names an initial condition that does not exist");

// The row a press or a drag acts by: the first row for it whose modifier is
// held, else the first for it without a modifier; none when neither exists.
template <typename Matches, typename Held>
const KeyRow* findRow(const Matches& matches, const Held& held)
{
    const KeyRow* plain = nullptr;
    for (const KeyRow& row : keyTable) {
        if (!matches(row)) {
            continue;
        }
        if (row.modifier == Modifier::None) {
            if (plain == nullptr) {
                plain = &row;
            }
        } else if (held(row.modifier)) {
            return &row;
        }
    }
    return plain;
}

bool isDragButton(sf::Mouse::Button button)
{
    for (const KeyRow& row : keyTable) {
        if (row.trigger == Trigger::Drag && row.button == button) {
            return true;
        }
    }
    return false;
}

void paintWith(FrameRequest& request, PaintKind kind)
{
    if (request.stroke) {
        request.stroke->kind = kind;
    }
}

// What each command asks of the frame.
void askFor(FrameRequest& request, const KeyRow& row)
{
    switch (row.command) {
    case Command::Quit:
        request.quit = true;
        break;
    case Command::TimeStepUp:
        request.timeStepUp = true;
        break;
    case Command::TimeStepDown:
        request.timeStepDown = true;
        break;
    case Command::FlipColourMode:
        request.flipColourMode = !request.flipColourMode;
        break;
    case Command::LoadInitialCondition:
        request.load[static_cast<std::size_t>(row.initialCondition)] = true;
        request.resetViewAndSolver = true;
        break;
    case Command::ResetViewAndSolver:
        request.resetViewAndSolver = true;
        break;
    case Command::TogglePause:
        request.togglePause = !request.togglePause;
        break;
    case Command::SavePicture:
        request.savePicture = true;
        break;
    case Command::ToggleLegend:
        request.toggleLegend = !request.toggleLegend;
        break;
    case Command::ToggleHelp:
        request.toggleHelp = !request.toggleHelp;
        break;
    case Command::PaintHot:
        paintWith(request, PaintKind::Hot);
        break;
    case Command::PaintCold:
        paintWith(request, PaintKind::Cold);
        break;
    case Command::PaintFree:
        paintWith(request, PaintKind::Free);
        break;
    case Command::ToggleThermometer:
        request.toggleThermometer = !request.toggleThermometer;
        break;
    case Command::RemoveThermometers:
        request.removeThermometers = true;
        break;
    case Command::ToggleGraph:
        request.toggleGraph = !request.toggleGraph;
        break;
    case Command::ExportThermometers:
        request.exportThermometers = true;
        break;
    case Command::ToggleHeatScale:
        request.toggleHeatScale = !request.toggleHeatScale;
        break;
    case Command::PaintMaterial:
        if (request.stroke) {
            request.stroke->material = true;
        }
        break;
    case Command::NextMaterial:
        ++request.nextMaterial;
        break;
    case Command::ToggleMaterialBoundaries:
        request.toggleMaterialBoundaries = !request.toggleMaterialBoundaries;
        break;
    }
}

} // namespace

float FrameRequest::timeStepAfter(float timeStep) const
{
    if (timeStepUp) {
        timeStep *= 10.0f;
    }
    if (timeStepDown) {
        timeStep *= 0.1f;
    }
    return timeStep;
}

FrameInput::FrameInput(sf::Vector2u openingSize, IsKeyDown isKeyDown)
    : isKeyDown(std::move(isKeyDown)), knownSize(openingSize)
{
}

bool FrameInput::modifierDown(Modifier modifier) const
{
    switch (modifier) {
    case Modifier::None:
        return true;
    case Modifier::Shift:
        return isKeyDown(sf::Keyboard::LShift) || isKeyDown(sf::Keyboard::RShift);
    case Modifier::Control:
        return isKeyDown(sf::Keyboard::LControl) || isKeyDown(sf::Keyboard::RControl);
    }
    return false;
}

void FrameInput::movePointer(int x, int y, sf::Vector2u windowSize)
{
    pointer = sf::Vector2i(x, y);
    // While a button is held the pointer is followed outside the window too.
    pointerInWindow =
        x >= 0 && y >= 0 && static_cast<unsigned>(x) < windowSize.x && static_cast<unsigned>(y) < windowSize.y;
}

void FrameInput::takeButton(const sf::Event::MouseButtonEvent& press)
{
    if (!isDragButton(press.button)) {
        return;
    }
    if (!strokeActive || strokeEnding) {
        // A stroke starts where the button went down, or, after a release
        // within the same frame, goes on from where it had got to.
        if (!strokeActive) {
            strokeFrom = pointer;
        }
        strokeActive = true;
        strokeEnding = false;
        strokeButton = press.button;
    }
}

void FrameInput::take(const sf::Event& event, sf::Vector2u windowSize)
{
    switch (event.type) {
    case sf::Event::Resized: {
        const sf::Vector2u size(event.size.width, event.size.height);
        if (size != knownSize) {
            knownSize = size;
            pending.newWindowSize = size;
        }
        break;
    }
    case sf::Event::KeyPressed: {
        const sf::Event::KeyEvent& key = event.key;
        const KeyRow* row = findRow(
            [&key](const KeyRow& r) { return r.trigger == Trigger::KeyEvent && r.key == key.code; },
            [&key](Modifier m) { return m == Modifier::Shift ? key.shift : m == Modifier::Control && key.control; });
        if (row != nullptr) {
            askFor(pending, *row);
        }
        break;
    }
    case sf::Event::MouseMoved:
        movePointer(event.mouseMove.x, event.mouseMove.y, windowSize);
        break;
    case sf::Event::MouseLeft:
        pointerInWindow = false;
        break;
    case sf::Event::MouseButtonPressed:
        movePointer(event.mouseButton.x, event.mouseButton.y, windowSize);
        takeButton(event.mouseButton);
        break;
    case sf::Event::MouseButtonReleased:
        movePointer(event.mouseButton.x, event.mouseButton.y, windowSize);
        if (strokeActive && event.mouseButton.button == strokeButton) {
            strokeEnding = true;
        }
        break;
    default:
        break;
    }
}

void FrameInput::readStroke(FrameRequest& request)
{
    if (!strokeActive) {
        return;
    }
    const KeyRow* row = findRow(
        [this](const KeyRow& r) { return r.trigger == Trigger::Drag && r.button == strokeButton; },
        [this](Modifier m) { return modifierDown(m); });
    if (row != nullptr) {
        request.stroke = StrokeRequest{strokeFrom, pointer};
        askFor(request, *row);
    }
    strokeFrom = pointer;
    if (strokeEnding) {
        strokeActive = false;
        strokeEnding = false;
    }
}

FrameRequest FrameInput::read()
{
    FrameRequest request = std::exchange(pending, FrameRequest());
    for (const KeyRow& row : keyTable) {
        if (row.trigger == Trigger::WhileDown && isKeyDown(row.key)) {
            askFor(request, row);
        }
    }
    if (request.quit) {
        return request;
    }

    // The latch: a key acts in the first frame in which it is seen down, and
    // again only after a later frame has seen it up.
    for (std::size_t index = 0; index < keyRowCount; ++index) {
        const KeyRow& row = keyTable[index];
        if (row.trigger != Trigger::OncePerPress) {
            continue;
        }
        const bool down = isKeyDown(row.key);
        if (down && !held[index]) {
            askFor(request, row);
        }
        held[index] = down;
    }

    readStroke(request);
    if (pointerInWindow) {
        request.pointer = pointer;
    }
    return request;
}
