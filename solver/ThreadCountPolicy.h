#pragma once

// Chooses how many threads the next matrix-vector product runs on, one or
// all, from the wall times of the products already run. A second thread
// halves a product only while a core is free for it: when other processes
// keep every core busy, each product waits at its closing barrier for a
// thread the kernel has not scheduled, and one thread is many times faster.
// So the policy measures: it keeps the count in use (the current count) while
// the other one, tried now and then for a few products, is not clearly
// faster.
//
// - The current count's products are measured in windows. At the end of a
//   window, when enough product time has passed since the last decision, the
//   other count is tried. That interval doubles after every trial that keeps
//   the current count, up to a longest one, and starts again at the shortest
//   after a switch: a settled choice costs few trials, a changed machine is
//   noticed soon.
// - On many threads, a window much slower than the one the last decision
//   measured (another program started) asks for a trial at once. One thread
//   needs no such check: it loses no more than its share of a busy machine.
// - A trial's first products are not counted (a sleeping thread wakes up,
//   caches fill), the rest are compared with the window just before it. The
//   other count takes over only when it is faster by a margin, so that noise
//   does not make the choice flap. A trial stops early once the other count
//   can no longer win, or when its warm-up alone took as long as the whole
//   trial on the current count would: on a busy machine a trial of many
//   threads then costs a product or two.
//
// Pure bookkeeping: it reads no clock and starts no thread, so its choices
// follow from the times it is given.
class ThreadCountPolicy {
public:
    struct Settings {
        int windowProducts = 16;
        int trialProducts = 8;
        int warmUpProducts = 1;
        // The other count takes over when its mean is below (1 - margin)
        // times the current one's.
        double switchMargin = 0.1;
        // On many threads, a window this many times slower than the last
        // decision's measure asks for a trial at once.
        double slowdownFactor = 1.5;
        // Product time, in seconds, on the current count between trials.
        double shortestInterval = 0.25;
        double longestInterval = 8.0;
    };

    // `most`: the count besides one (below 2: always one thread).
    explicit ThreadCountPolicy(int most = 1);
    ThreadCountPolicy(int most, const Settings& settings);

    int most() const { return mostThreads; }
    // The count for the next product.
    int threads() const { return trying ? otherCount() : current; }
    bool inTrial() const { return trying; }
    // The product time on the current count that must pass before the next
    // trial (unless a slowdown asks for one earlier).
    double interval() const { return recheckAfter; }

    // The wall time of the product just run on threads().
    void record(double seconds);

    // Starts afresh on many threads with another `most`, as a new policy does.
    void restart(int most);
    // Products of another size follow: measures anew, keeping the current
    // count, with a trial after the first window.
    void forgetMeasurements();

private:
    int otherCount() const { return current == 1 ? mostThreads : 1; }
    void switchCount(double otherMean);
    void keepCount();

    Settings settings;
    int mostThreads = 1;
    int current = 1;
    bool trying = false;

    int windowCount = 0;
    double windowSum = 0.0;
    // The current count's product time since the last decision.
    double settledSeconds = 0.0;
    double recheckAfter = 0.0;
    // The current count's mean at the last decision; 0 before the first.
    double reference = 0.0;

    int trialCount = 0;
    double trialSum = 0.0;
    // The current count's window mean that the trial is compared with.
    double baseline = 0.0;
};
