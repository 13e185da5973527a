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
        // A trial ends as soon as the other count cannot win any more: on a
        // busy machine a single product on many threads can cost what the
        // whole trial would on one.
        const double budget = settings.trialProducts * baseline;
        ++trialCount;
        if (trialCount <= settings.warmUpProducts) {
            if (seconds >= budget) {
                keepCount();
            }
            return;
        }
        trialSum += seconds;
        if (trialSum >= (1.0 - settings.switchMargin) * budget) {
            keepCount();
        } else if (trialCount == settings.warmUpProducts + settings.trialProducts) {
            switchCount(trialSum / settings.trialProducts);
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

// Only reached with the other count faster by the margin: the trial's sum
// stayed below (1 - margin) times the current count's over the same products.
void ThreadCountPolicy::switchCount(double otherMean)
{
    trying = false;
    settledSeconds = 0.0;
    current = otherCount();
    reference = otherMean;
    recheckAfter = settings.shortestInterval;
}

void ThreadCountPolicy::keepCount()
{
    trying = false;
    settledSeconds = 0.0;
    reference = baseline;
    recheckAfter = std::clamp(2.0 * recheckAfter, settings.shortestInterval, settings.longestInterval);
}
