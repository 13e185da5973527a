#include "FrameInput.h"

#include <cmath>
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

// What each command asks of the frame; `notches` is the wheel's turn for the
// wheel's rows.
void askFor(FrameRequest& request, const KeyRow& row, float notches = 0.0f)
{
    switch (row.command) {
    case Command::Quit:
        request.quit = true;
        break;
    case Command::TimeStepUp:
        ++request.timeStepUps;
        break;
    case Command::TimeStepDown:
        ++request.timeStepDowns;
        break;
    case Command::FlipColourMode:
        request.flipColourMode = !request.flipColourMode;
        break;
    case Command::LoadInitialCondition:
        ++request.load[static_cast<std::size_t>(row.initialCondition)];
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
    case Command::SaveScene:
        request.saveScene = true;
        break;
    case Command::OpenNextScene:
        ++request.openNextScene;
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
    case Command::ToggleClock:
        request.toggleClock = !request.toggleClock;
        break;
    case Command::NextCellSize:
        ++request.nextCellSize;
        break;
    case Command::BrushWarmer:
        request.brushKelvins += 5.0f * notches;
        break;
    case Command::BrushWarmerFine:
        request.brushKelvins += notches;
        break;
    case Command::BrushRadiusUp:
        ++request.brushRadiusSteps;
        break;
    case Command::BrushRadiusDown:
        --request.brushRadiusSteps;
        break;
    }
}

} // namespace

float FrameRequest::timeStepAfter(float timeStep) const
{
    for (int up = 0; up < timeStepUps; ++up) {
        timeStep *= 10.0f;
    }
    for (int down = 0; down < timeStepDowns; ++down) {
        timeStep *= 0.1f;
    }
    return timeStep;
}

FrameInput::FrameInput(sf::Vector2u openingSize, IsKeyDown isKeyDown, bool focused)
    : isKeyDown(std::move(isKeyDown)), knownSize(openingSize), focused(focused)
{
    if (!focused) {
        latch.fill(Latch::Blocked);
    }
    // Room for the positions of a fast drag in a slow frame; it only grows.
    strokePath.reserve(256);
}

bool FrameInput::modifierDown(Modifier modifier) const
{
    // Another window's Shift or Ctrl is not this window's.
    if (modifier != Modifier::None && !focused) {
        return false;
    }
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

// A press or release event of a polled key. The window only gets them while
// the keyboard is its own, so a press always counts, unless the real-time
// state already showed this press down.
void FrameInput::takePolledKey(sf::Keyboard::Key code, bool pressed)
{
    for (std::size_t index = 0; index < keyRowCount; ++index) {
        const KeyRow& row = keyTable[index];
        if ((row.trigger != Trigger::WhileDown && row.trigger != Trigger::OncePerPress) || row.key != code) {
            continue;
        }
        eventSinceRead[index] = true;
        if (!pressed) {
            latch[index] = Latch::Up;
        } else if (latch[index] == Latch::SeenDown) {
            latch[index] = Latch::Pressed;
        } else {
            askFor(pending, row);
            latch[index] = Latch::Pressed;
        }
    }
}

// A position of the drag in progress, unless its button is already up.
void FrameInput::addToStroke()
{
    if (!strokeActive || strokeEnding) {
        return;
    }
    const sf::Vector2i last = strokePath.empty() ? strokeFrom : strokePath.back();
    if (pointer != last) {
        strokePath.push_back(pointer);
    }
}

void FrameInput::takeButton(const sf::Event::MouseButtonEvent& press)
{
    if (!isDragButton(press.button)) {
        addToStroke();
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
    addToStroke();
}

// The last request's stroke points into strokePath until the next frame
// begins.
void FrameInput::startFrame()
{
    if (strokeHandedOut) {
        strokePath.clear();
        strokeHandedOut = false;
    }
}

void FrameInput::takeWheel(const sf::Event::MouseWheelScrollEvent& scroll)
{
    if (scroll.wheel != sf::Mouse::VerticalWheel || !std::isfinite(scroll.delta)) {
        return;
    }
    const KeyRow* row = findRow([](const KeyRow& r) { return r.trigger == Trigger::Wheel; },
                                [this](Modifier m) { return modifierDown(m); });
    if (row != nullptr) {
        // Whole notches: a smooth-scrolling wheel's fractions would give
        // temperatures off the 1 K grid.
        askFor(pending, *row, std::round(scroll.delta));
    }
}

void FrameInput::take(const sf::Event& event, sf::Vector2u windowSize)
{
    startFrame();
    switch (event.type) {
    case sf::Event::LostFocus:
        focused = false;
        latch.fill(Latch::Blocked);
        break;
    case sf::Event::GainedFocus:
        // Keys down now stay blocked until they are seen up.
        focused = true;
        break;
    case sf::Event::KeyReleased:
        takePolledKey(event.key.code, false);
        break;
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
        takePolledKey(key.code, true);
        break;
    }
    case sf::Event::MouseMoved:
        movePointer(event.mouseMove.x, event.mouseMove.y, windowSize);
        addToStroke();
        break;
    case sf::Event::MouseWheelScrolled:
        takeWheel(event.mouseWheelScroll);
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
        addToStroke();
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
    const sf::Vector2i to = strokePath.empty() ? strokeFrom : strokePath.back();
    if (row != nullptr) {
        StrokeRequest stroke{strokeFrom, to};
        if (strokePath.size() > 1) {
            stroke.through = strokePath.data();
            stroke.throughCount = strokePath.size() - 1;
            strokeHandedOut = true;
        }
        request.stroke = stroke;
        askFor(request, *row);
    }
    strokeFrom = to;
    if (!strokeHandedOut) {
        strokePath.clear();
    }
    if (strokeEnding) {
        strokeActive = false;
        strokeEnding = false;
    }
}

void FrameInput::readKeyboard()
{
    for (std::size_t index = 0; index < keyRowCount; ++index) {
        const KeyRow& row = keyTable[index];
        keyDown[index] = (row.trigger == Trigger::WhileDown || row.trigger == Trigger::OncePerPress) && isKeyDown(row.key);
    }
    eventSinceRead.fill(false);
    keyboardRead = true;
}

FrameRequest FrameInput::read()
{
    startFrame();
    if (!keyboardRead) {
        readKeyboard();
    }
    keyboardRead = false;
    FrameRequest request = std::exchange(pending, FrameRequest());
    // Without the focus the real-time state is another window's keys.
    if (focused) {
        for (std::size_t index = 0; index < keyRowCount; ++index) {
            const KeyRow& row = keyTable[index];
            if (row.trigger == Trigger::WhileDown && latch[index] != Latch::Blocked && keyDown[index] &&
                !eventSinceRead[index]) {
                askFor(request, row);
            }
        }
    }
    if (request.quit) {
        return request;
    }

    // The latch: a key acts in the first frame in which it is seen down (or
    // pressed), and again only once it has been seen up (or released).
    for (std::size_t index = 0; index < keyRowCount && focused; ++index) {
        const KeyRow& row = keyTable[index];
        if (row.trigger != Trigger::OncePerPress && row.trigger != Trigger::WhileDown) {
            continue;
        }
        // The key's own events came after the state was read and say where
        // its press stands now: a "down" read before its release event is a
        // press that has acted already, or one from before the focus came
        // back.
        if (eventSinceRead[index]) {
            continue;
        }
        if (!keyDown[index]) {
            // A press event taken after the state was read is still down: the
            // next frame sees it held, and it must not act again there. Its
            // release event sets the latch up.
            if (latch[index] != Latch::Pressed) {
                latch[index] = Latch::Up;
            }
        } else if (latch[index] == Latch::Up) {
            if (row.trigger == Trigger::OncePerPress) {
                askFor(request, row);
            }
            latch[index] = Latch::SeenDown;
        }
    }

    readStroke(request);
    if (pointerInWindow) {
        request.pointer = pointer;
    }
    return request;
}
