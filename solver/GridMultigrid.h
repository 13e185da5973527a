#pragma once

#include <cstdint>
#include <vector>

#include <Eigen/Dense>
#include <Eigen/Sparse>
#include <Eigen/SparseLU>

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
// assembled matrix carries them. Smoothing is one Gauss-Seidel sweep forward
// before the coarse correction and one backward after, which keeps the cycle
// symmetric for a symmetric matrix (conjugate gradients need that). The
// coarsest level is solved by sparse LU. Rows must list their columns in
// ascending order, as Eigen's compressed matrices do.
//
// The finest operator is read in place from the step's single-precision,
// column-major matrix and the row scale (as rows of the scaled matrix's
// transpose: the same matrix where it is symmetric, and a preconditioner as
// good where it is nearly so). The interpolations and coarse operators are
// kept in single precision, which halves the memory a cycle reads and holds;
// they only precondition, and the iterations around them run in double. The
// coarse operators are refilled in place, so a rebuild allocates nothing once
// the first has made the patterns.
class GridMultigrid {
public:
    // Where each unknown's cell lies: its column and row, unknowns in the
    // order of the matrix. Makes the levels and their interpolations, which
    // depend on the layout alone.
    void setLayout(const std::vector<std::int32_t>& column, const std::vector<std::int32_t>& row);
    std::int32_t unknowns() const { return levels.empty() ? 0 : static_cast<std::int32_t>(levels.front().size); }

    // The finest operator: row r of `matrix` (the layout's unknowns) times
    // rowScale[r]. Both must stay in place, with the matrix's pattern, until
    // the next call; the caller gives them before every build and apply.
    bool setFinest(const Eigen::SparseMatrix<float>& matrix, const Eigen::VectorXd& rowScale);
    // The coarse operators of every level from the finest; false when a
    // level has a diagonal that is not positive or the coarsest cannot be
    // factorised (a singular system).
    bool build();
    bool built() const { return isBuilt; }
    void forget() { isBuilt = false; }
    // Forgets the coarse patterns too: the next build's matrix has a new one.
    void forgetPattern()
    {
        isBuilt = false;
        patternsMade = false;
        fiveShapeKnown = false;
    }

    // correction = B residual, B one V-cycle from a zero guess.
    void apply(const Eigen::VectorXd& residual, Eigen::VectorXd& correction);

    // Whether every row of the finest operator given last has at most two
    // entries left of the diagonal and two right of it, as a five-point
    // stencil's has: the cycle then reads its rows of five (see FiveEntries).
    bool fivePoint() const { return finestFive; }
    // y = the scaled matrix (row r of the matrix times rowScale[r]) times
    // x, summed in double from the matrix's own floats; returns x . y. Only
    // where fivePoint().
    double multiplyFinest(const Eigen::VectorXd& x, Eigen::VectorXd& y) const;

    int levelCount() const { return static_cast<int>(levels.size()); }

    // Threads for the passes of the finest and the larger coarse levels:
    // the finest level's red-black sweeps (rows of one colour never read
    // each other), the transfers, and the coarse sweeps' two halves (see
    // findBand()). The result is the same on any count.
    void setThreads(int count) { threads = count > 1 ? count : 1; }
    // The least unknowns a level needs for its passes to be shared out and
    // its sweeps split (below, the threads' meeting costs more than the
    // pass). The split depends on it, so it changes the result's rounding;
    // set it before the first build.
    static constexpr Eigen::Index defaultThreadedFrom = 20000;
    void setThreadedFrom(Eigen::Index unknowns) { threadedLeast = unknowns; }
    // The count a pass over `unknowns` rows runs on.
    int threadsFor(Eigen::Index unknowns) const { return unknowns >= threadedLeast ? threads : 1; }

    // Compressed rows.
    struct Rows {
        std::vector<int> outer;
        std::vector<int> inner;
        std::vector<float> values;
    };
    // Read-only compressed rows, owned elsewhere; each entry times the
    // weight of its column, where there are weights.
    struct RowsView {
        const int* outer = nullptr;
        const int* inner = nullptr;
        const float* values = nullptr;
        const double* weight = nullptr;
    };

private:
    // One row of the step's matrix: its diagonal, its cell's colour, and the
    // values and distances (in unknowns) of the two
    // entries on either side; a missing entry has value 0 and distance 1 (0
    // for the first row's lower ones and the last row's upper ones), so every
    // read stays within the vector. The row scale is applied as each row is
    // read. 32 bytes a row where compressed rows and the scale read through
    // their columns take 52, three times a cycle and once more by a product;
    // and these are the scaled matrix's own rows, where the compressed rows
    // read as rows are its transpose's.
    struct FiveEntries {
        float diagonal;
        std::uint8_t colour;  // (column + row) mod 2: the red-black order
        float lower[2];
        float upper[2];
        std::uint16_t below[2];
        std::uint16_t above[2];
    };

    struct Level {
        Eigen::Index size = 0;
        RowsView a;
        Rows own;  // a's storage on every level but the finest
        std::vector<double> inverseDiagonal;
        // To the next coarser level: interpolation (this level's rows) and
        // its transpose (the coarser level's rows).
        Rows interpolation;
        Rows restriction;
        Eigen::VectorXd x;
        Eigen::VectorXd b;
        Eigen::VectorXd residual;
        // A coarse level's cells' columns (rows of the unknowns' order are
        // column after column), and the band of rows [bandFrom, bandTo)
        // between its two halves of columns; bandTo 0: not split.
        std::vector<std::int32_t> column;
        Eigen::Index bandFrom = 0;
        Eigen::Index bandTo = 0;
    };

    bool makeCoarseOperator(std::size_t index);
    void findBand(Level& level) const;
    void cycle(std::size_t index, const Eigen::VectorXd& b, Eigen::VectorXd& x);

    void makeFiveEntries();
    void makeFiveShape();
    void sweepFiveFromZero(const Eigen::VectorXd& b, Eigen::VectorXd& x, Eigen::VectorXd& residual) const;
    void smoothFiveBackward(const Eigen::VectorXd& b, Eigen::VectorXd& x) const;
    // Rows of one colour solved for their own unknowns, the others as they stand.
    void relaxColour(std::uint8_t which, const Eigen::VectorXd& b, Eigen::VectorXd& x) const;

    std::vector<Level> levels;
    std::vector<FiveEntries> five;
    // Per entry of the finest matrix, the slot of its row it fills: 0 the
    // diagonal, 1 and 2 lower, 3 and 4 upper. Made with the pattern.
    std::vector<std::uint8_t> fiveSlot;
    bool fiveShapeKnown = false;
    bool fiveFits = false;
    std::vector<std::uint8_t> colour;  // of the finest level's unknowns
    bool finestFive = false;
    int threads = 1;
    Eigen::Index threadedLeast = defaultThreadedFrom;
    Eigen::SparseLU<Eigen::SparseMatrix<double>> coarsest;
    // The Galerkin products' work space: a dense row and its marks.
    std::vector<double> accumulator;
    std::vector<int> mark;
    bool patternsMade = false;
    bool isBuilt = false;
};
