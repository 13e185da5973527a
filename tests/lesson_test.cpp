// The lessons in scenes/, opened in the real program as a user opens them
// (`pelmora scenes/NN-name.json`), run, and read through the thermometers'
// export: each shows the number the README promises, worked out here from
// the physics alone (closed forms and the tables' conductivities), never from
// the program's code.
//
// The geometry of each lesson is the one scripts/make-lessons.sh paints; the
// positions below are cell columns and rows (1 mm cells), a fixed cell's
// temperature holding at its centre.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CountedProgram.h"
#include "HeldDisplayConnection.h"
#include "ProgramFixture.h"
#include "ScratchDirectory.h"
#include "TextFiles.h"

namespace {

using namespace pelmora::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

[[maybe_unused]] const auto* const lessonDisplayConnection =
    ::testing::AddGlobalTestEnvironment(new HeldDisplayConnection);

// ---- The tables' conductivities, linear between their 200 K and 300 K rows
// (Incropera, Table A.1, as assets/materials/ ships them).

struct LinearConductivity {
    double at200;
    double at300;
    double operator()(double t) const { return at200 + (at300 - at200) * (t - 200.0) / 100.0; }
    // The integral of k from 200 K to t: the Kirchhoff transform, whose
    // difference across a layer is the heat flux times the layer's thickness.
    double integral(double t) const { return (at200 + (*this)(t)) / 2.0 * (t - 200.0); }
};

constexpr LinearConductivity copperK{413.0, 401.0};
constexpr LinearConductivity steelK{12.6, 14.9};

// The root of a function that rises through [low, high].
double rootOf(const std::function<double(double)>& f, double low, double high)
{
    for (int i = 0; i < 200; ++i) {
        const double middle = (low + high) / 2.0;
        (f(middle) < 0.0 ? low : high) = middle;
    }
    return (low + high) / 2.0;
}

class Lesson : public ::testing::Test {
protected:
    // Opens scenes/<name>.json as `pelmora <name>.json` from a scratch
    // directory holding the assets and a copy of the scene.
    void open(const std::string& name)
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "no X display: run under xvfb-run";
        directory.copyAssets();
        const fs::path scene = fs::path(PELMORA_SCENES) / (name + ".json");
        ASSERT_TRUE(fs::exists(scene)) << scene << ": run scripts/make-lessons.sh";
        fs::copy_file(scene, directory.path() / scene.filename());
        program.emplace(directory, std::vector<std::string>{scene.filename().string()});
        ASSERT_FALSE((*program)->findWindow(30s).empty()) << (*program)->standardError();
        ASSERT_TRUE((*program)->waitForOutput("Opened the scene " + scene.filename().string() + ".\n", 120s))
            << (*program)->standardOutput();
        ASSERT_TRUE(program->waitFrames(2));
    }

    void press(const std::string& key, int times = 1) { pressKey(*program, key, times); }

    // Every lesson opens paused: Space starts it.
    void run(std::uint64_t frames)
    {
        ASSERT_NO_FATAL_FAILURE(press("space"));
        ASSERT_TRUE(program->waitFrames(frames));
    }

    // The steady lessons are saved at a time step of 1e-4 (tau = 2.5 s),
    // settling in a few hundred frames for whoever watches; five Downs make
    // it 1e-9 (tau = 2.5e5 s), where each frame lands on the settled field
    // of the conductivities it read, and a few frames settle them too.
    void settle()
    {
        ASSERT_NO_FATAL_FAILURE(press("Down", 5));
        ASSERT_NO_FATAL_FAILURE(run(30));
    }

    ThermometerReadings exportReadings()
    {
        press("e");
        EXPECT_TRUE((*program)->waitForOutput("pelmora-thermometers-1.csv", 20s)) << (*program)->standardOutput();
        return readThermometerReadings(directory.path() / "pelmora-thermometers-1.csv");
    }

    // The last reading of the thermometer at (column, row) in each of the two
    // interleaved sequences, which must agree: the field has settled.
    std::vector<double> settledReadings(const ThermometerReadings& readings, const std::string& cell)
    {
        const std::size_t index = findThermometer(readings, cell);
        if (readings.rows.size() < 2 || index == 0) {
            ADD_FAILURE() << "no readings of the thermometer at " << cell;
            return {};
        }
        const double last = readings.rows[readings.rows.size() - 1][index];
        const double before = readings.rows[readings.rows.size() - 2][index];
        EXPECT_NEAR(last, before, 0.005) << "the thermometer at " << cell << " still moves";
        // For whoever quotes the lesson's readings.
        std::cout << "settled reading at " << cell << ": " << before << ", " << last << " K\n";
        return {before, last};
    }

    static std::size_t findThermometer(const ThermometerReadings& readings, const std::string& cell)
    {
        for (std::size_t i = 0; i < readings.header.size(); ++i) {
            const std::string& name = readings.header[i];
            if (name.size() > 1 && name[0] == 'T' && name.find("(" + cell + ")") != std::string::npos) {
                return i;
            }
        }
        return 0;
    }

    void TearDown() override
    {
        if (program && (*program)->running()) {
            std::system("xdotool keydown q");
            (*program)->waitForExit(20s);
            std::system("xdotool keyup q");
        }
    }

    ScratchDirectory directory;
    std::optional<CountedProgram> program;
};

// Copper (cold side, from the fixed cells ending at column 199 to the face
// between columns 349 and 350) and steel (to the cells fixed at 300 K from
// column 365) in series. With k linear in T the heat flux q is
// (K(Ti) - K(200 K)) / L_copper = (K(300 K) - K(Ti)) / L_steel, K the integral
// of k: the series-resistance formula with each layer's k at its mean
// temperature. The cells solve a discrete version of it: each cell's
// conductivity at its own temperature (the midpoint rule of the same
// integral, under 0.01 K off here), in single precision: BiCGSTAB stops at a
// residual of 2^-23 of the right-hand side, which on these nearly singular
// systems leaves a few hundredths of a kelvin. 0.1 K allows both and still
// tells the tables' k(T) from a k taken at 250 K for both layers (the
// interface 0.18 K lower).
TEST_F(Lesson, CompositeWallFollowsTheSeriesFormula)
{
    ASSERT_NO_FATAL_FAILURE(open("01-composite-wall"));
    ASSERT_NO_FATAL_FAILURE(settle());
    const ThermometerReadings readings = exportReadings();

    const double cold = 199.0, face = 349.5, hot = 365.0;
    const double copperLength = face - cold, steelLength = hot - face;
    const double interface = rootOf(
        [&](double t) {
            return copperK.integral(t) / copperLength - (steelK.integral(300.0) - steelK.integral(t)) / steelLength;
        },
        200.0, 300.0);
    const double flux = copperK.integral(interface) / copperLength;
    const auto expected = [&](double x) {
        if (x < face) {
            return rootOf([&](double t) { return copperK.integral(t) - flux * (x - cold); }, 200.0, 300.0);
        }
        return rootOf([&](double t) { return steelK.integral(t) - (steelK.integral(300.0) - flux * (hot - x)); },
                      200.0, 300.0);
    };
    EXPECT_NEAR(interface, 224.88, 0.01) << "the README's number";
    const struct {
        int column;
        int row;
    } thermometers[] = {{274, 128}, {347, 100}, {352, 156}};
    for (const auto& at : thermometers) {
        const std::string cell = std::to_string(at.column) + " " + std::to_string(at.row);
        for (const double reading : settledReadings(readings, cell)) {
            EXPECT_NEAR(reading, expected(at.column), 0.1) << cell;
        }
    }
}

// A copper strip 9 cells wide (rows 96 to 104) in steel, between cold cells
// 10.5 cells from its faces (rows 85 and 115), drawing heat from a hot spot at
// its left end: far from the spot its rise decays as exp(-m x), m the
// slowest mode of the channel, from the continuity of temperature and flux at
// the strip's faces, cos(m y) in the copper and sin(m (D - y)) in the steel:
//   k_Cu tan(m w / 2) = k_steel cot(m D).
// Over each 40-cell interval k_Cu is the strip's at its mean rise and
// k_steel the mean of the steel's between the strip and 200 K. Along the
// first interval they move 1/m by about 1 %; taken at the mean rise they
// leave under 0.1 %, and the grid (a cell is 1/40 of 1/m, the strip 9 cells
// wide) a few tenths of a percent: the program's lengths are 0.3 % longer.
// Within 1 %, which a k from the 300 K rows (1/m 8 % shorter) misses. Beside
// the bare spot, the same distance away, the rise is a small fraction of that.
TEST_F(Lesson, HeatSpreaderCarriesTheSpotAlongItsDecayLength)
{
    ASSERT_NO_FATAL_FAILURE(open("02-heat-spreader"));
    ASSERT_NO_FATAL_FAILURE(settle());
    const ThermometerReadings readings = exportReadings();

    const auto rise = [&](const std::string& cell) {
        const std::vector<double> values = settledReadings(readings, cell);
        return values.empty() ? std::numeric_limits<double>::quiet_NaN() : values.back() - 200.0;
    };
    const double width = 9.0, gap = 10.5;
    const auto decayLength = [&](double meanRise) {
        const double kCopper = copperK(200.0 + meanRise);
        const double kSteel = steelK(200.0 + meanRise / 2.0);
        const double m = rootOf([&](double m) { return kCopper * std::tan(m * width / 2.0) - kSteel / std::tan(m * gap); },
                                1e-4, 0.1);
        return 1.0 / m;
    };
    const double near = rise("100 100"), middle = rise("140 100"), far = rise("180 100");
    ASSERT_GT(far, 1.0) << "the strip carries no heat 120 mm from the spot";
    EXPECT_NEAR(40.0 / std::log(near / middle), decayLength(std::sqrt(near * middle)), 0.01 * 39.5)
        << near << " K and " << middle << " K above 200 K";
    EXPECT_NEAR(40.0 / std::log(middle / far), decayLength(std::sqrt(middle * far)), 0.01 * 39.5)
        << middle << " K and " << far << " K above 200 K";
    EXPECT_LT(rise("100 190"), near / 10.0) << "beside the bare spot";
}

// FixedLeftEdge with the cells up to column 299 fixed at 200 K and a hot line
// at 300 K in columns 375 to 379: between the cold cells and the line the
// settled field is the straight line from 200 K at column 299 to 300 K at
// 375 (constant k: aluminium's table is flat at 237 W/(m K) from 200 to
// 300 K); beyond the line, up to the insulated edges, no heat leaves, and
// every cell settles at the line's 300 K. The discrete solution is exactly
// that; the single-precision solve, stopping at a residual of 2^-23 of the
// right-hand side, leaves the insulated side a few hundredths of a kelvin
// off when the scene's start is solved at once at Delta t = 1e-9: 0.1 K.
TEST_F(Lesson, InsulatedEdgeTakesNoHeatAndTheFixedOneTakesItAll)
{
    ASSERT_NO_FATAL_FAILURE(open("03-insulated-edge"));
    ASSERT_NO_FATAL_FAILURE(settle());
    const ThermometerReadings readings = exportReadings();

    const struct {
        const char* cell;
        double kelvins;
    } cases[] = {
        {"300 128", 200.0 + 100.0 * 1.0 / 76.0},  // beside the cold cells
        {"337 128", 250.0},                        // halfway to the line
        {"416 128", 300.0},                        // beyond it
        {"454 128", 300.0},                        // the insulated edge
        {"454 0", 300.0},                          // its corner
    };
    for (const auto& c : cases) {
        for (const double reading : settledReadings(readings, c.cell)) {
            EXPECT_NEAR(reading, c.kelvins, 0.1) << c.cell;
        }
    }
}

// Aluminium at 250 K, every edge insulating, two lines fixed at 300 K in
// columns 100 and 300. The middle (column 200) is L = 100 mm from each; the
// slab's lowest mode gives the middle's distance from 300 K as
// (4 / pi) exp(-pi^2 alpha t / (4 L^2)) of the start's, so it is halfway
// (275 K) at t = ln(8 / pi) 4 L^2 / (pi^2 alpha). Each frame is a
// backward-Euler step of tau = 0.25 s (Delta t 0.001, 1 mm cells), on which
// the mode shrinks by 1 / (1 + lambda tau), lambda = pi^2 alpha / (4 L^2);
// the next mode is under 1e-4 of the start's by then, and the grid's error
// in lambda (a cell is 1/100 of L) under 1e-4. alpha = k / (rho c) falls
// from 1.028e-4 m^2/s at 250 K to 9.71e-5 at 300 K (k is flat, c rises): the
// time lies between the two it gives. The insulated left edge, 100 mm from
// the line at column 100, is the middle's mirror image: its cells obey the
// same equations and read the same.
TEST_F(Lesson, MiddleReachesHalfwayWhenTheClockSaysAndTheInsulatedEdgeMirrorsIt)
{
    ASSERT_NO_FATAL_FAILURE(open("04-halfway-time"));
    const double tau = 0.25, halfWidth = 0.1, pi = std::acos(-1.0);
    const auto halfwayTime = [&](double k, double heatCapacity, double density) {
        const double alpha = k / (1000.0 * density * heatCapacity);
        const double lambda = pi * pi * alpha / (4.0 * halfWidth * halfWidth);
        return tau * std::log(8.0 / pi) / std::log(1.0 + lambda * tau);
    };
    // Aluminium's rows at 200 and 300 K: 237 W/(m K) at both, 798 and
    // 903 J/(kg K), 2.718 and 2.702 g/cm3.
    const double earliest = halfwayTime(237.0, (798.0 + 903.0) / 2.0, (2.718 + 2.702) / 2.0);  // at 250 K
    const double latest = halfwayTime(237.0, 903.0, 2.702);                                     // at 300 K
    // 2 frames per step of each sequence, and a few steps beyond.
    ASSERT_NO_FATAL_FAILURE(run(static_cast<std::uint64_t>(2.0 * latest / tau) + 12));
    const ThermometerReadings readings = exportReadings();

    const std::size_t time = readings.column("t [s]");
    const std::size_t middle = findThermometer(readings, "200 128");
    const std::size_t edge = findThermometer(readings, "0 128");
    ASSERT_TRUE(middle != 0 && edge != 0) << "thermometers missing";
    ASSERT_GE(readings.rows.size(), static_cast<std::size_t>(2.0 * latest / tau)) << "readings missing";
    // Each interleaved sequence (every other row) crosses 275 K once.
    for (std::size_t sequence = 0; sequence < 2; ++sequence) {
        double crossing = std::numeric_limits<double>::quiet_NaN();
        for (std::size_t r = sequence + 2; r < readings.rows.size(); r += 2) {
            const std::vector<double>& before = readings.rows[r - 2];
            const std::vector<double>& now = readings.rows[r];
            if (before[middle] < 275.0 && now[middle] >= 275.0) {
                crossing = before[time] + (now[time] - before[time]) * (275.0 - before[middle]) /
                                              (now[middle] - before[middle]);
                break;
            }
        }
        std::cout << "sequence " << sequence << " reaches 275 K at t = " << crossing << " s\n";
        EXPECT_GE(crossing, earliest) << "sequence " << sequence;
        EXPECT_LE(crossing, latest) << "sequence " << sequence;
    }
    double largest = 0.0, at = 0.0;
    for (const std::vector<double>& row : readings.rows) {
        if (!(std::abs(row[edge] - row[middle]) <= largest)) {
            largest = std::abs(row[edge] - row[middle]);
            at = row[time];
        }
    }
    EXPECT_LE(largest, 0.01) << "the edge and the middle differ most at t = " << at << " s";
}

} // namespace
