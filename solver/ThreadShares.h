#pragma once

#include <array>
#include <cstddef>

#include <Eigen/Core>
#include <omp.h>

// Loops shared out among threads so that no result depends on how many there
// are: rows that do not read each other's results, split anywhere, and sums
// over two fixed halves, added in order.

// Calls body(begin, end) over the rows [0, n): at once on this thread where
// `threads` is 1 (an OpenMP region, even of one thread, would cost the loop
// inside it its optimisation), else in consecutive shares on that many.
template <typename Body>
void shareRows(Eigen::Index n, int threads, const Body& body)
{
    if (threads <= 1) {
        body(Eigen::Index{0}, n);
        return;
    }
#pragma omp parallel num_threads(threads)
    {
        const Eigen::Index count = omp_get_num_threads();
        const Eigen::Index thread = omp_get_thread_num();
        body(n * thread / count, n * (thread + 1) / count);
    }
}

// Calls body(0) and body(1): side by side where there are two threads.
template <typename Body>
void bothHalves(int threads, const Body& body)
{
    if (threads <= 1) {
        body(0);
        body(1);
        return;
    }
#pragma omp parallel num_threads(2)
    for (int half = omp_get_thread_num(); half < 2; half += omp_get_num_threads()) {
        body(half);
    }
}

// body(begin, end) returns K sums over those rows; returns each sum over
// [0, n) as its first half's plus its second half's.
template <std::size_t K, typename Body>
std::array<double, K> sumsInHalves(Eigen::Index n, int threads, const Body& body)
{
    std::array<std::array<double, K>, 2> halves{};
    bothHalves(threads, [&](int half) { halves[half] = half == 0 ? body(Eigen::Index{0}, n / 2) : body(n / 2, n); });
    std::array<double, K> sums{};
    for (std::size_t k = 0; k < K; ++k) {
        sums[k] = halves[0][k] + halves[1][k];
    }
    return sums;
}
