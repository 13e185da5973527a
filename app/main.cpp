#include <iostream>
#include <memory>

#include <SFML/System/Sleep.hpp>
#include <SFML/System/Time.hpp>

#include "Application.h"

int main()
{
    std::cout << "Simulation console starting up." << std::endl;

    auto application = std::make_unique<Application>();
    bool success = false;
    if (application->init()) {
        application->run();
        success = true;
    }

    std::cout << "Simulation console terminating." << std::endl;
    sf::sleep(sf::milliseconds(1000));
    return success ? 0 : -1;
}
