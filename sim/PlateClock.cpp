#include "PlateClock.h"

#include <limits>

void PlateClock::restart()
{
    inverseSums = {};
    steps = 0;
}

void PlateClock::recordStep(float timeStep)
{
    double& sum = inverseSums[steps % 2];
    sum += timeStep == 0.0f ? std::numeric_limits<double>::infinity() : 1.0 / static_cast<double>(timeStep);
    ++steps;
}

double PlateClock::seconds(double cellSizeMetres) const
{
    if (steps == 0) {
        return 0.0;
    }
    return 250.0 * cellSizeMetres * cellSizeMetres * inverseSums[(steps - 1) % 2];
}

bool PlateClock::steady() const
{
    return steps > 0 && inverseSums[(steps - 1) % 2] == std::numeric_limits<double>::infinity();
}

double PlateClock::stepSeconds(double cellSizeMetres, float timeStep)
{
    if (timeStep == 0.0f) {
        return std::numeric_limits<double>::infinity();
    }
    return 250.0 * cellSizeMetres * cellSizeMetres / static_cast<double>(timeStep);
}
