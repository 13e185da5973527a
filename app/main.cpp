#include <memory>

#include <SFML/System/Sleep.hpp>
#include <SFML/System/Time.hpp>

#include "Application.h"
#include "messages/MessageSink.h"

int main(int argc, char** argv)
{
    Message() << "Simulation console starting up.";

    auto application = std::make_unique<Application>(argc > 1 ? argv[1] : "");
    bool success = false;
    if (application->init()) {
        application->run();
        success = true;
    }

    Message() << "Simulation console terminating.";
    // The last line stays readable for a second in a console opened just for
    // the program, whichever way start-up went.
    sf::sleep(sf::milliseconds(1000));
    return success ? 0 : -1;
}
