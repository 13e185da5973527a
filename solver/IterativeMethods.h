#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <Eigen/Core>

// The fallback's iterative methods in double precision, each written once
// and shared by every solve that uses it. Each takes:
// - `a`, the operator: residual(b, x, r) sets r = b - A x, and
//   multiply(x, y) sets y = A x; multiplyWithDot(x, y) does too and returns
//   x . y. Each operator keeps its own order of sums.
// - `m`, the preconditioner: m(r, z) sets z = M^-1 r.
// - `passes`, the vector passes (see VectorPasses.h).
// - `x`: the start going in (finite, of b's size); the solution coming out
//   where the outcome says converged, else whatever the last iteration left.
// - `work`: the work vectors, kept by the caller so that a solve allocates
//   nothing once they have their size.

// When an iteration stops (see FallbackSettings for the fallback's). A solve
// fails after maxIterations.
struct StoppingRule {
    int maxIterations;
    // The residual's norm relative to the right-hand side's.
    double relativeResidual;
    // The largest change an iteration makes to any unknown (kelvin).
    double correctionLimit;
};

struct IterationOutcome {
    bool converged = false;
    int iterations = 0;
};

struct IterationWork {
    Eigen::VectorXd residual;
    Eigen::VectorXd preconditioned;
    Eigen::VectorXd direction;
    Eigen::VectorXd product;
    Eigen::VectorXd shadow;
    Eigen::VectorXd second;
};

// Preconditioned conjugate gradients, for symmetric positive definite A and
// M. At least one iteration is made, so that a field that changes little per
// solve is not held at its start by a residual that already looks small; it
// converges once an iteration changes no unknown by more than
// rule.correctionLimit, or at once where r . z is exactly zero (the start
// solves the system). The last change bounds the error left where each
// iteration reduces the error several times over: with M a V-cycle of
// convergence factor rho, the reduction per iteration is at most
// (sqrt(k) - 1) / (sqrt(k) + 1), k = (1 + rho) / (1 - rho); with M a factor
// of a nearby matrix, far more. A non-finite change fails. The first r . z
// is Eigen's dot on this thread, the later ones the passes'. `iterations`
// counts the iteration that stopped it.
template <class Operator, class Preconditioner, class Passes>
IterationOutcome conjugateGradients(const Operator& a, const Preconditioner& m, const Eigen::VectorXd& b,
                                    Eigen::VectorXd& x, const StoppingRule& rule, IterationWork& work,
                                    const Passes& passes)
{
    Eigen::VectorXd& r = work.residual;
    Eigen::VectorXd& z = work.preconditioned;
    Eigen::VectorXd& p = work.direction;
    Eigen::VectorXd& q = work.product;
    a.residual(b, x, r);
    m(r, z);
    p = z;
    double rho = r.dot(z);
    for (int k = 1; k <= rule.maxIterations; ++k) {
        if (rho == 0.0) {
            return {x.allFinite(), k};
        }
        const double alpha = rho / a.multiplyWithDot(p, q);
        const double largest = passes.addScaled(x, alpha, p);
        if (!std::isfinite(largest)) {
            return {false, k};
        }
        if (largest <= rule.correctionLimit) {
            return {true, k};
        }
        passes.subtractScaled(r, alpha, q);
        m(r, z);
        const double nextRho = passes.dot(r, z);
        passes.updateDirection(p, z, nextRho / rho);
        rho = nextRho;
    }
    return {false, rule.maxIterations + 1};
}

// Where BiCGSTAB starts: from the x given, or from M^-1 b.
enum class Start { Given, Preconditioned };

// BiCGSTAB, right-preconditioned: converges once the residual's norm is at
// most rule.relativeResidual times b's. From a given start (an earlier
// solution) the residual can look small at a tiny time step while the field
// still changes (the step's system is then close to singular), so there the
// last iteration's change must also be at most rule.correctionLimit, and at
// least one iteration is made. A breakdown (r0 . r zero or not finite, or
// omega zero) fails. `iterations` counts the iterations made, a half
// iteration that converges as one.
template <class Operator, class Preconditioner, class Passes>
IterationOutcome bicgstab(const Operator& a, const Preconditioner& m, const Eigen::VectorXd& b, Eigen::VectorXd& x,
                          Start start, const StoppingRule& rule, IterationWork& work, const Passes& passes)
{
    Eigen::VectorXd& r = work.residual;
    Eigen::VectorXd& y = work.preconditioned;
    Eigen::VectorXd& p = work.direction;
    Eigen::VectorXd& v = work.product;
    Eigen::VectorXd& shadow = work.shadow;
    Eigen::VectorXd& t = work.second;
    const double target = rule.relativeResidual * b.norm();
    const bool given = start == Start::Given;
    if (!given) {
        m(b, x);
    }
    a.residual(b, x, r);
    shadow = r;
    p.setZero(r.size());
    v.setZero(r.size());
    double rho = 1.0;
    double alpha = 1.0;
    double omega = 1.0;
    // r . r and shadow . r, kept up to date as r changes (the shadow is r
    // now).
    const double startSquares = passes.dot(r, r);
    std::array<double, 2> residualSums{startSquares, startSquares};
    const auto converged = [&](double lastChange) {
        return !(std::sqrt(residualSums[0]) > target) && (!given || lastChange <= rule.correctionLimit);
    };
    double lastChange = given ? std::numeric_limits<double>::infinity() : 0.0;
    for (int k = 0; k < rule.maxIterations; ++k) {
        if (converged(lastChange)) {
            return {x.allFinite(), k};
        }
        const double nextRho = residualSums[1];
        if (nextRho == 0.0 || omega == 0.0 || !std::isfinite(nextRho)) {
            return {false, k};
        }
        const double beta = (nextRho / rho) * (alpha / omega);
        rho = nextRho;
        passes.updateDirection(p, r, beta, omega, v);
        m(p, y);
        a.multiply(y, v);
        alpha = rho / passes.dot(shadow, v);
        lastChange = passes.addScaled(x, alpha, y);
        residualSums = passes.subtractScaledWithSums(r, alpha, v, shadow);
        if (converged(lastChange)) {
            return {x.allFinite(), k + 1};
        }
        m(r, y);
        a.multiply(y, t);
        const std::array<double, 2> ts = passes.dotAndSquares(t, r);
        omega = ts[0] / ts[1];
        lastChange = std::max(lastChange, passes.addScaled(x, omega, y));
        residualSums = passes.subtractScaledWithSums(r, omega, t, shadow);
    }
    return {false, rule.maxIterations};
}

// Iterative refinement, x += M^-1 (b - A x), for an M close to A (a
// factorisation of a nearby matrix): stops as the conjugate gradients do,
// once an iteration changes no unknown by more than rule.correctionLimit,
// after at least one.
template <class Operator, class Preconditioner, class Passes>
IterationOutcome refine(const Operator& a, const Preconditioner& m, const Eigen::VectorXd& b, Eigen::VectorXd& x,
                        const StoppingRule& rule, IterationWork& work, const Passes& passes)
{
    for (int k = 1; k <= rule.maxIterations; ++k) {
        a.residual(b, x, work.residual);
        m(work.residual, work.preconditioned);
        const double largest = passes.addScaled(x, 1.0, work.preconditioned);
        if (!std::isfinite(largest)) {
            return {false, k};
        }
        if (largest <= rule.correctionLimit) {
            return {true, k};
        }
    }
    return {false, rule.maxIterations + 1};
}
