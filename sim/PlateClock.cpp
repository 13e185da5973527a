#include "PlateClock.h"

#include <limits>

namespace {
// s = ρ·c·Δt/k with ρ in g/cm³ equals ρ_SI·c·h²/(4·k·τ) with ρ_SI = 1000·ρ.
constexpr double secondsPerSquareMetreStep = 1000.0 / 4.0;
}

void PlateClock::restart()
{
    stepUnits_ = {};
    shown_ = 0;
    steady_ = false;
}

void PlateClock::recordStep(float timeStep)
{
    // The new field advances the one shown two frames ago: the sequence not
    // shown now.
    shown_ = 1 - shown_;
    if (timeStep == 0.0f) {
        steady_ = true;
        return;
    }
    stepUnits_[shown_] += 1.0 / static_cast<double>(timeStep);
}

double PlateClock::seconds(double cellSizeMetres) const
{
    if (steady_)
        return std::numeric_limits<double>::infinity();
    return secondsPerSquareMetreStep * cellSizeMetres * cellSizeMetres * stepUnits_[shown_];
}

double PlateClock::stepSeconds(double cellSizeMetres, float timeStep)
{
    if (timeStep == 0.0f)
        return std::numeric_limits<double>::infinity();
    return secondsPerSquareMetreStep * cellSizeMetres * cellSizeMetres / static_cast<double>(timeStep);
}
