#pragma once

#include <algorithm>
#include <array>
#include <cmath>

#include <Eigen/Core>

#include "ThreadShares.h"

// The vector passes of the fallback's iterations, each fused so that it reads
// its vectors once, on `threads` with the same result on any count (see
// ThreadShares.h): elementwise updates split anywhere, sums over two fixed
// halves added in order. The iterative methods take them as a parameter (see
// IterativeMethods.h).
class VectorPasses {
public:
    explicit VectorPasses(int threads = 1) : threads(threads) {}

    // x += factor v; returns the largest change, NaN where a change is NaN.
    double addScaled(Eigen::VectorXd& x, double factor, const Eigen::VectorXd& v) const
    {
        double* to = x.data();
        const double* from = v.data();
        const Eigen::Index n = x.size();
        std::array<double, 2> largest{};
        bothHalves(threads, [=, &largest](int half) {
            double most = 0.0;
            for (Eigen::Index i = half == 0 ? 0 : n / 2; i < (half == 0 ? n / 2 : n); ++i) {
                const double change = factor * from[i];
                to[i] += change;
                const double size = std::fabs(change);
                most = size <= most || std::isnan(most) ? most : size;
            }
            largest[static_cast<std::size_t>(half)] = most;
        });
        return largest[0] >= largest[1] || std::isnan(largest[0]) ? largest[0] : largest[1];
    }

    // r -= factor v.
    void subtractScaled(Eigen::VectorXd& r, double factor, const Eigen::VectorXd& v) const
    {
        double* to = r.data();
        const double* from = v.data();
        shareRows(r.size(), threads, [=](Eigen::Index begin, Eigen::Index end) {
            for (Eigen::Index i = begin; i < end; ++i) {
                to[i] -= factor * from[i];
            }
        });
    }

    // r -= factor v; returns r . r and r . s.
    std::array<double, 2> subtractScaledWithSums(Eigen::VectorXd& r, double factor, const Eigen::VectorXd& v,
                                                 const Eigen::VectorXd& s) const
    {
        double* to = r.data();
        const double* from = v.data();
        const double* shadow = s.data();
        return sumsInHalves<2>(r.size(), threads, [=](Eigen::Index begin, Eigen::Index end) {
            double squares = 0.0;
            double dot = 0.0;
            for (Eigen::Index i = begin; i < end; ++i) {
                to[i] -= factor * from[i];
                squares += to[i] * to[i];
                dot += to[i] * shadow[i];
            }
            return std::array<double, 2>{squares, dot};
        });
    }

    // a . b.
    double dot(const Eigen::VectorXd& a, const Eigen::VectorXd& b) const
    {
        const double* x = a.data();
        const double* y = b.data();
        return sumsInHalves<1>(a.size(), threads, [=](Eigen::Index begin, Eigen::Index end) {
            double sum = 0.0;
            for (Eigen::Index i = begin; i < end; ++i) {
                sum += x[i] * y[i];
            }
            return std::array<double, 1>{sum};
        })[0];
    }

    // a . b and a . a.
    std::array<double, 2> dotAndSquares(const Eigen::VectorXd& a, const Eigen::VectorXd& b) const
    {
        const double* x = a.data();
        const double* y = b.data();
        return sumsInHalves<2>(a.size(), threads, [=](Eigen::Index begin, Eigen::Index end) {
            double dot = 0.0;
            double squares = 0.0;
            for (Eigen::Index i = begin; i < end; ++i) {
                dot += x[i] * y[i];
                squares += x[i] * x[i];
            }
            return std::array<double, 2>{dot, squares};
        });
    }

    // The conjugate gradients' direction: p = z + beta p.
    void updateDirection(Eigen::VectorXd& p, const Eigen::VectorXd& z, double beta) const
    {
        double* to = p.data();
        const double* from = z.data();
        shareRows(p.size(), threads, [=](Eigen::Index begin, Eigen::Index end) {
            for (Eigen::Index i = begin; i < end; ++i) {
                to[i] = from[i] + beta * to[i];
            }
        });
    }

    // BiCGSTAB's direction: p = r + beta (p - omega v).
    void updateDirection(Eigen::VectorXd& p, const Eigen::VectorXd& r, double beta, double omega,
                         const Eigen::VectorXd& v) const
    {
        double* to = p.data();
        const double* residual = r.data();
        const double* product = v.data();
        shareRows(p.size(), threads, [=](Eigen::Index begin, Eigen::Index end) {
            for (Eigen::Index i = begin; i < end; ++i) {
                to[i] = residual[i] + beta * (to[i] - omega * product[i]);
            }
        });
    }

private:
    int threads;
};
