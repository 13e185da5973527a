#include <memory>

#include <SFML/System/Sleep.hpp>
#include <SFML/System/Time.hpp>

#include "Application.h"
#include "messages/MessageSink.h"

int main()
{
    Message() << "Simulation console starting up.";

    auto application = std::make_unique<Application>();
    bool success = false;
    if (application->init()) {
        application->run();
        success = true;
    }

    Message() << "Simulation console terminating.";
    sf::sleep(sf::milliseconds(1000));
    return success ? 0 : -1;
}
