#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <Eigen/Dense>
#include <Eigen/Sparse>
#include <Eigen/SparseLU>

#include "FinestOperator.h"

struct MultigridSettings {
    // A level of at most this many unknowns is the coarsest, solved by
    // sparse LU.
    Eigen::Index coarsestSize = 400;
    // The most levels, the finest included.
    int maximumLevels = 24;
    // Coarsening stops where the coarser level would keep more than this
    // share of a level's unknowns (isolated cells far apart merge too few).
    double leastReduction = 0.9;
    // Gauss-Seidel sweeps before the coarse correction, and as many back
    // after it.
    int sweeps = 1;
    // The least unknowns a level needs for its passes to be shared out among
    // threads and its sweeps split (below, the threads' meeting costs more
    // than the pass). The split is part of the result's rounding; the thread
    // count is not.
    Eigen::Index threadedFrom = 20000;
};

// One multigrid V-cycle on the cell grid, as the preconditioner of the
// fallback's iterations: its cost is proportional to the unknowns, where a
// factorisation's grows faster than the grid.
//
// Each coarser level merges the cells of 2 x 2 blocks; a coarse cell exists
// where its block holds an unknown. Interpolation to a fine cell is bilinear
// from its own coarse cell and the three nearest ones, each taken only where
// the fine cell's neighbour towards it is an unknown too, so that nothing is
// interpolated across a fixed wall (weights renormalised to sum to 1). The
// coarse operators are Galerkin products P^T A P, so fixed cells, insulating
// edges and differing conductivities need no rule of their own: the
// assembled matrix carries them. Smoothing is Gauss-Seidel sweeps forward
// before the coarse correction and as many backward after, which keeps the
// cycle symmetric for a symmetric matrix (conjugate gradients need that).
//
// The finest operator is the step's matrix as a FinestOperator, a view the
// caller passes to build() and to every apply(). The interpolations and
// coarse operators are kept in single precision, which halves the memory a
// cycle reads and holds; they only precondition, and the iterations around
// them run in double. The coarse operators are refilled in place, so a
// rebuild allocates nothing once the first has made the patterns.
class GridMultigrid {
public:
    explicit GridMultigrid(const MultigridSettings& settings = {}) : settings(settings) {}

    // Where each unknown's cell lies: its column and row, unknowns in the
    // order of the matrix, column after column. Makes the levels and their
    // interpolations, which depend on the layout alone.
    void setLayout(const std::vector<std::int32_t>& column, const std::vector<std::int32_t>& row);
    std::int32_t unknowns() const { return levels.empty() ? 0 : static_cast<std::int32_t>(levels.front().size); }

    // The finest operator of this frame: row r of `matrix` (the layout's
    // unknowns, compressed) times rowScale[r], with this frame's values
    // copied into the rows of five. Nothing where the matrix does not fit
    // the layout.
    std::optional<FinestOperator> finest(const Eigen::SparseMatrix<float>& matrix, const Eigen::VectorXd& rowScale);
    // The coarse operators of every level from the finest; false when a
    // level has a diagonal that is not positive or the coarsest cannot be
    // factorised (a singular system).
    bool build(const FinestOperator& finest);
    bool built() const { return isBuilt; }
    void forget() { isBuilt = false; }
    // Forgets the coarse patterns too: the next build's matrix has a new one.
    void forgetPattern()
    {
        isBuilt = false;
        patternsMade = false;
        five.forgetShape();
    }

    // z = B r, B one V-cycle from a zero guess, on the finest operator of
    // the last build's pattern. It works in vectors held per level, so two
    // applies on one multigrid must not run at once.
    void apply(const FinestOperator& finest, const Eigen::VectorXd& r, Eigen::VectorXd& z) const;

    int levelCount() const { return static_cast<int>(levels.size()); }

    // Threads for the passes of the finest and the larger coarse levels:
    // the finest level's red-black sweeps, the transfers, and the coarse
    // sweeps' two halves (see findBand()). The result is the same on any
    // count.
    void setThreads(int count) { threads = count > 1 ? count : 1; }
    // The count a pass over `unknowns` rows runs on.
    int threadsFor(Eigen::Index unknowns) const { return unknowns >= settings.threadedFrom ? threads : 1; }

    // Compressed rows.
    struct Rows {
        std::vector<int> outer;
        std::vector<int> inner;
        std::vector<float> values;
    };

private:
    struct Level {
        Eigen::Index size = 0;
        Rows own;  // the operator of every level but the finest
        RowsView a;  // own's view
        std::vector<double> inverseDiagonal;
        // To the next coarser level: interpolation (this level's rows) and
        // its transpose (the coarser level's rows).
        Rows interpolation;
        Rows restriction;
        // The cycle's work vectors.
        mutable Eigen::VectorXd x;
        mutable Eigen::VectorXd b;
        mutable Eigen::VectorXd residual;
        // A coarse level's cells' columns (rows of the unknowns' order are
        // column after column), and the band of rows [bandFrom, bandTo)
        // between its two halves of columns; bandTo 0: not split.
        std::vector<std::int32_t> column;
        Eigen::Index bandFrom = 0;
        Eigen::Index bandTo = 0;
    };

    RowsView rowsOf(std::size_t index, const FinestOperator& finest) const
    {
        return index == 0 ? finest.transposedRows() : levels[index].a;
    }
    void makeCoarsePattern(std::size_t index, const RowsView& fine);
    void fillCoarseValues(std::size_t index, const RowsView& fine);
    void findBand(Level& level) const;
    void cycle(std::size_t index, const FinestOperator& finest, const Eigen::VectorXd& b, Eigen::VectorXd& x) const;
    void smoothFromZero(std::size_t index, const FinestOperator& finest, const Eigen::VectorXd& b, Eigen::VectorXd& x,
                        Eigen::VectorXd& residual) const;
    void smoothBack(std::size_t index, const FinestOperator& finest, const Eigen::VectorXd& b,
                    Eigen::VectorXd& x) const;

    MultigridSettings settings;
    std::vector<Level> levels;
    FiveRows five;
    std::vector<std::uint8_t> colour;  // of the finest level's unknowns
    int threads = 1;
    Eigen::SparseLU<Eigen::SparseMatrix<double>> coarsest;
    // The Galerkin products' work space: a dense row and its marks.
    std::vector<double> accumulator;
    std::vector<int> mark;
    bool patternsMade = false;
    bool isBuilt = false;
};
