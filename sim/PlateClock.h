#pragma once

#include <array>
#include <cstdint>

// The simulated time of the field shown. A step of time step dt on cells of
// side h metres stands for tau = 250 h^2 / dt seconds, and frame n advances
// the field of frame n - 2, so t(n) = t(n - 2) + tau(n): two interleaved
// sequences, both at 0 after a load.
class PlateClock {
public:
    // A load: both sequences start again at 0.
    void restart();
    // After each step that ran.
    void recordStep(float timeStep);
    // t of the field shown; +infinity once a step at dt = 0 (the steady
    // state) has reached it.
    double seconds(double cellSizeMetres) const;
    bool steady() const;
    // tau for one step; +infinity at dt = 0.
    static double stepSeconds(double cellSizeMetres, float timeStep);

private:
    // Sum of 1/dt per sequence: t = 250 h^2 times it.
    std::array<double, 2> inverseSums{};
    std::uint64_t steps = 0;
};
