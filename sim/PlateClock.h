#pragma once

#include <array>

// The simulated time of the field shown, in seconds.
//
// One step with time step Δt on square cells of side h metres is a backward
// Euler step of τ = 250·h²/Δt seconds (the tables give density in g/cm³,
// hence the 250 rather than 1/4), the same for every material; Δt = 0 is the
// steady state, τ = ∞.
//
// The right-hand side of a step holds the temperature from before the
// previous step, so the field of frame n is that of frame n − 2 advanced by
// τ(n): two interleaved sequences, t(n) = t(n − 2) + τ(n), both 0 after a
// load. Each sequence is kept as Σ 1/Δt ("step units"), so a change of h only
// rescales the reading and never the history.
class PlateClock {
public:
    // Everything the clock holds, for saving a scene and opening it again.
    struct State {
        std::array<double, 2> stepUnits{};  // Σ 1/Δt of each interleaved sequence
        int shown = 0;                      // the sequence of the field shown, 0 or 1
        bool steady = false;
    };

    // A load: both sequences start again at 0, and nothing is steady.
    void restart();

    // After each step that ran (a paused frame records nothing).
    void recordStep(float timeStep);

    // t of the field shown for cells of this size; +infinity once the field
    // is the steady state.
    double seconds(double cellSizeMetres) const;

    // A step at Δt = 0 has run since the last load. It stays so until the
    // next load.
    bool steady() const { return steady_; }

    // τ for one step: 250·h²/Δt seconds, +infinity at Δt = 0.
    static double stepSeconds(double cellSizeMetres, float timeStep);

    State state() const { return {stepUnits_, shown_, steady_}; }
    void setState(const State& state)
    {
        stepUnits_ = state.stepUnits;
        shown_ = state.shown;
        steady_ = state.steady;
    }

private:
    std::array<double, 2> stepUnits_{};  // Σ 1/Δt of each interleaved sequence
    int shown_ = 0;                      // the sequence of the frame shown
    bool steady_ = false;
};
