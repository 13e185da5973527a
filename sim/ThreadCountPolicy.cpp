/*
 * Picks a thread count by timing: record averages the reported seconds over windows, and now and
 * then runs a trial whose mean decide compares with the window just before it. Restarting begins
 * at the highest count, and with fewer than two threads nothing is measured.
 */
#include "ThreadCountPolicy.h"

#include <algorithm>

ThreadCountPolicy::ThreadCountPolicy(int most) : ThreadCountPolicy(most, Settings{}) {}

ThreadCountPolicy::ThreadCountPolicy(int most, const Settings& given) : settings(given)
{
    restart(most);
}

void ThreadCountPolicy::restart(int most)
{
    mostThreads = std::max(most, 1);
    // Many threads first: on a quiet machine the first trial keeps them.
    current = mostThreads;
    forgetMeasurements();
}

// A zero recheckAfter makes the first full window start a trial; a zero reference turns the
// slowdown test off until a trial has ended. The current count is kept.
void ThreadCountPolicy::forgetMeasurements()
{
    trying = false;
    windowCount = 0;
    windowSum = 0.0;
    settledSeconds = 0.0;
    recheckAfter = 0.0;
    reference = 0.0;
    trialCount = 0;
    trialSum = 0.0;
}

void ThreadCountPolicy::record(double seconds)
{
    if (mostThreads < 2) {
        return;
    }
    if (trying) {
        ++trialCount;
        // With 2 warm-up and 3 trial products, the 3rd to 5th are summed and the 5th decides.
        if (trialCount <= settings.warmUpProducts) {
            return;
        }
        trialSum += seconds;
        if (trialCount == settings.warmUpProducts + settings.trialProducts) {
            decide(trialSum / settings.trialProducts);
        }
        return;
    }

    windowSum += seconds;
    settledSeconds += seconds;
    if (++windowCount < settings.windowProducts) {
        return;
    }
    const double mean = windowSum / windowCount;
    windowCount = 0;
    windowSum = 0.0;
    const bool slowedDown = current > 1 && reference > 0.0 && mean > settings.slowdownFactor * reference;
    if (slowedDown || settledSeconds >= recheckAfter) {
        trying = true;
        trialCount = 0;
        trialSum = 0.0;
        baseline = mean;
    }
}

void ThreadCountPolicy::decide(double otherMean)
{
    trying = false;
    settledSeconds = 0.0;
    // With a margin of 0.1 and a baseline of 10 ms, the other count must average under 9 ms.
    if (otherMean < (1.0 - settings.switchMargin) * baseline) {
        current = otherCount();
        reference = otherMean;
        recheckAfter = settings.shortestInterval;
    } else {
        reference = baseline;
        // Each lost trial doubles the wait, within the two limits; a won one resets it to the
        // shortest.
        recheckAfter = std::clamp(2.0 * recheckAfter, settings.shortestInterval, settings.longestInterval);
    }
}
