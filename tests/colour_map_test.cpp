// The colour map in both modes, the scale bounds, and values no field
// should hold but the map must still survive.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ImageChecks.h"
#include "render/ColourMap.h"
#include "render/FieldRenderer.h"

namespace {

struct ColourCase {
    float temperature;
    bool hueMode;
    sf::Color expected;
};

using pelmora::testing::describe;

void PrintTo(const ColourCase& c, std::ostream* out)
{
    *out << c.temperature << (c.hueMode ? " hue" : " grey");
}

class TemperatureColour : public ::testing::TestWithParam<ColourCase> {};

TEST_P(TemperatureColour, OnTheScale200To300)
{
    const ColourCase& c = GetParam();
    const float t = (c.temperature - 200.0f) / (300.0f - 200.0f);
    const sf::Color colour = temperatureColour(t, c.hueMode);
    EXPECT_EQ(describe(colour), describe(c.expected)) << "temperature " << c.temperature;
}

// Worked out by hand from the formula in single precision. For 240: t = 0.4f,
// t * 6 in double is 2.40000004 (segment 2, green to cyan), in float
// 2.40000010, so f = 0.40000010 and blue = trunc(102.00002) = 102. For 260:
// t = 0.6f, t * 6 in float is 3.60000014 (segment 3, cyan to blue), so
// 1 - f = 0.39999986 and green = trunc(101.99996) = 101.
INSTANTIATE_TEST_SUITE_P(
    Examples, TemperatureColour,
    ::testing::Values(ColourCase{200.0f, true, {255, 0, 0}}, ColourCase{225.0f, true, {127, 255, 0}},
                      ColourCase{240.0f, true, {0, 255, 102}}, ColourCase{245.0f, true, {0, 255, 178}},
                      ColourCase{255.0f, true, {0, 178, 255}}, ColourCase{260.0f, true, {0, 101, 255}},
                      ColourCase{250.0f, true, {0, 255, 255}}, ColourCase{275.0f, true, {127, 0, 255}},
                      ColourCase{299.0f, true, {255, 0, 15}}, ColourCase{300.0f, true, {255, 0, 255}},
                      ColourCase{310.0f, true, {255, 0, 101}}, ColourCase{190.0f, true, {255, 103, 0}},
                      ColourCase{200.0f, false, {0, 0, 0}}, ColourCase{225.0f, false, {63, 63, 63}},
                      ColourCase{250.0f, false, {127, 127, 127}}, ColourCase{300.0f, false, {255, 255, 255}},
                      ColourCase{310.0f, false, {24, 24, 24}}, ColourCase{190.0f, false, {231, 231, 231}}));

TEST(TemperatureColour, EverySegmentOfTheHueRampHasOneFullAndOneEmptyChannel)
{
    for (float t = 0.0f; t < 1.0f; t += 1.0f / 600.0f) {
        const sf::Color c = temperatureColour(t, true);
        const int full = (c.r == 255) + (c.g == 255) + (c.b == 255);
        const int empty = (c.r == 0) + (c.g == 0) + (c.b == 0);
        EXPECT_GE(full, 1) << t;
        EXPECT_GE(empty, 1) << t;
        EXPECT_EQ(c.a, 255);
    }
}

// NaN, infinities and values whose channel products leave the int range get
// one fixed colour instead of an undefined conversion.
TEST(TemperatureColour, UnrepresentableValuesGetTheFixedColour)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const bool hue : {true, false}) {
        for (const float t : {nan, inf, -inf, 1e10f, -1e10f, std::numeric_limits<float>::max()}) {
            EXPECT_EQ(describe(temperatureColour(t, hue)), describe(invalidTemperatureColour)) << t;
        }
    }
    // Large but representable values still follow the formulas.
    EXPECT_EQ(describe(temperatureColour(1000.0f, false)), describe(sf::Color(24, 24, 24)));  // 255000 mod 256
    EXPECT_EQ(describe(temperatureColour(-1000.0f, true)), describe(sf::Color(255, 0, 255)));
}

struct HeatCase {
    float temperature;
    sf::Color expected;
};

void PrintTo(const HeatCase& c, std::ostream* out) { *out << c.temperature; }

class HeatRamp : public ::testing::TestWithParam<HeatCase> {};

TEST_P(HeatRamp, OnTheScale200To300)
{
    const HeatCase& c = GetParam();
    const float t = (c.temperature - 200.0f) / (300.0f - 200.0f);
    EXPECT_EQ(describe(temperatureColour(t, ColourScale::Heat)), describe(c.expected));
}

// By hand from the control points black (t = 0), dark red (0.3125: 0.5625,
// 0.0625, 0), orange (0.625: 0.9375, 0.4375, 0), yellow (0.875: 1, 0.875,
// 0.25) and white (1), each channel x giving trunc(255 x) modulo 256.
// 212.5: f = 0.4 of the first piece, red 0.225 -> 57.4, green 0.025 -> 6.4.
// 250: f = 0.6 of the second, red 0.4 * 0.5625 + 0.6 * 0.9375 = 0.7875 ->
// 200.8, green 0.2875 -> 73.3. 293.75: halfway from yellow to white.
// 310: f = 1.8 of the last piece, green 1.1 -> 280 -> 24, blue 1.6 -> 408 ->
// 152; 190: f = -0.32 of the first, red -0.18 -> -45 -> 211, green -5 -> 251.
INSTANTIATE_TEST_SUITE_P(
    Examples, HeatRamp,
    ::testing::Values(HeatCase{200.0f, {0, 0, 0}}, HeatCase{212.5f, {57, 6, 0}}, HeatCase{231.25f, {143, 15, 0}},
                      HeatCase{250.0f, {200, 73, 0}}, HeatCase{262.5f, {239, 111, 0}},
                      HeatCase{287.5f, {255, 223, 63}}, HeatCase{293.75f, {255, 239, 159}},
                      HeatCase{300.0f, {255, 255, 255}}, HeatCase{310.0f, {255, 24, 152}},
                      HeatCase{190.0f, {211, 251, 0}}));

// CIE 1976 lightness of an sRGB colour, from the sRGB transfer function and
// the Rec. 709 luminance weights.
double lightness(sf::Color colour)
{
    const auto linear = [](std::uint8_t channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const double y = 0.2126 * linear(colour.r) + 0.7152 * linear(colour.g) + 0.0722 * linear(colour.b);
    const double f = y > 216.0 / 24389.0 ? std::cbrt(y) : (24389.0 / 27.0 * y + 16.0) / 116.0;
    return 116.0 * f - 16.0;
}

// No two whole degrees share a colour, and lightness never falls in between:
// unlike the hue ramp, whose 299 is almost the red of 200.
TEST(HeatRamp, GrowsLighterAllTheWayUp)
{
    double previous = -1.0;
    for (int degree = 200; degree <= 300; ++degree) {
        const float t = (static_cast<float>(degree) - 200.0f) / (300.0f - 200.0f);
        const double l = lightness(temperatureColour(t, ColourScale::Heat));
        EXPECT_GT(l, previous) << degree;
        previous = l;
    }
    previous = -1.0;
    for (int step = 0; step <= 10000; ++step) {
        const double l = lightness(temperatureColour(static_cast<float>(step) / 10000.0f, ColourScale::Heat));
        EXPECT_GE(l, previous) << step;
        previous = l;
    }
    EXPECT_DOUBLE_EQ(lightness(sf::Color::White), 100.0);
}

TEST(HeatRamp, UnrepresentableValuesGetTheFixedColour)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const float t : {nan, -nan, inf, -inf, 1e10f, -1e10f}) {
        EXPECT_EQ(describe(temperatureColour(t, ColourScale::Heat)), describe(invalidTemperatureColour)) << t;
    }
}

CellGrid gridOf(std::initializer_list<float> temperatures)
{
    CellGrid::Column column;
    for (const float t : temperatures) {
        Cell cell;
        cell.temperature = t;
        column.push_back(cell);
    }
    return CellGrid(1, column);
}

TEST(ScaleBounds, AreTheConstants200And300NotTheFieldsExtremes)
{
    const ScaleBounds bounds = scaleBounds(gridOf({250.0f, 260.0f}));
    EXPECT_EQ(bounds.lower, 200.0f);
    EXPECT_EQ(bounds.upper, 300.0f);

    const ScaleBounds wide = scaleBounds(gridOf({-1e30f, 1e30f}));
    EXPECT_EQ(wide.lower, 200.0f);
    EXPECT_EQ(wide.upper, 300.0f);
}

TEST(ScaleBounds, TinyOrNaNFieldsKeepTheStartingBound)
{
    const ScaleBounds tiny = scaleBounds(gridOf({0.0f, 1e-39f}));
    EXPECT_EQ(tiny.lower, 200.0f);
    EXPECT_EQ(tiny.upper, 1.1754944e-38f);

    const ScaleBounds nan = scaleBounds(gridOf({std::numeric_limits<float>::quiet_NaN()}));
    EXPECT_EQ(nan.lower, 3.4028235e38f);
    EXPECT_EQ(nan.upper, 1.1754944e-38f);

    const ScaleBounds empty = scaleBounds(CellGrid{});
    EXPECT_EQ(empty.lower, 3.4028235e38f);
}

// One copper cell in a 4 x 4 aluminium plate at one temperature: the
// boundary line is drawn on the cells whose right or lower neighbour differs,
// the copper cell itself and its left and upper neighbours, and only there.
TEST(MaterialBoundaries, DarkenTheCellsLeftOfAndAboveEachFace)
{
    Cell aluminiumCell;
    aluminiumCell.temperature = 250.0f;
    CellGrid grid(4, CellGrid::Column(4, aluminiumCell));
    Cell copperCell = aluminiumCell;
    copperCell.materialIndex = 1;
    grid.setCell(1, 2, copperCell);
    const sf::Color shade(FieldPicture::boundaryShade, FieldPicture::boundaryShade, FieldPicture::boundaryShade);
    const sf::Color plain = temperatureColour(0.5f, ColourScale::Grey);

    FieldPicture picture;
    picture.paint(grid, ColourScale::Grey, true);
    for (unsigned i = 0; i < 4; ++i) {
        for (unsigned j = 0; j < 4; ++j) {
            const bool onBoundary = (i == 1 && j == 2) || (i == 0 && j == 2) || (i == 1 && j == 1);
            EXPECT_EQ(describe(picture.image().getPixel(i, j)), describe(onBoundary ? shade : plain))
                << "cell (" << i << ", " << j << ")";
        }
    }
    picture.paint(grid, ColourScale::Grey, false);
    EXPECT_EQ(describe(picture.image().getPixel(1, 2)), describe(plain));

    // Under the overlay's texts, here cells (0..1, 2..3), no line: the
    // cells keep their temperature's colour there, and only there.
    picture.paint(grid, ColourScale::Grey, true, {CellRange{0, 2, 2, 4}});
    EXPECT_EQ(describe(picture.image().getPixel(1, 2)), describe(plain));
    EXPECT_EQ(describe(picture.image().getPixel(0, 2)), describe(plain));
    EXPECT_EQ(describe(picture.image().getPixel(1, 1)), describe(shade));
}

// A window box of pixels to the cells it touches, through a view of 3 pixels
// a cell and one stretched to 2 across and 4 down, held to the grid.
TEST(MaterialBoundaries, ABoxOfPixelsCoversTheCellsItTouches)
{
    const auto same = [](const CellRange& a, const CellRange& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    const sf::View third(sf::FloatRect(0.0f, 0.0f, 100.0f, 50.0f));
    EXPECT_TRUE(same(cellsUnder(third, sf::Vector2f(300.0f, 150.0f), sf::FloatRect(29.0f, 30.0f, 62.0f, 12.0f),
                                GridSize{100, 50}),
                     CellRange{9, 10, 31, 14}));
    const sf::View stretched(sf::FloatRect(0.0f, 0.0f, 100.0f, 50.0f));
    EXPECT_TRUE(same(cellsUnder(stretched, sf::Vector2f(200.0f, 200.0f), sf::FloatRect(-5.0f, 190.0f, 500.0f, 20.0f),
                                GridSize{100, 50}),
                     CellRange{0, 47, 100, 50}));
}

struct BeyondCase {
    std::vector<float> temperatures;
    bool beyond;
};

void PrintTo(const BeyondCase& c, std::ostream* out)
{
    for (const float t : c.temperatures) {
        *out << t << " ";
    }
}

class BeyondTheScale : public ::testing::TestWithParam<BeyondCase> {};

// Whether a painted field holds a cell more than half a kelvin beyond 200 to
// 300, on every scale; a NaN, shown black, is no such cell.
TEST_P(BeyondTheScale, IsFoundWhileThePictureIsPainted)
{
    const BeyondCase& c = GetParam();
    CellGrid::Column column;
    for (const float t : c.temperatures) {
        Cell cell;
        cell.temperature = t;
        column.push_back(cell);
    }
    const CellGrid grid(1, column);
    for (const ColourScale scale : {ColourScale::Hue, ColourScale::Grey, ColourScale::Heat}) {
        FieldPicture picture;
        picture.paint(grid, scale, false);
        EXPECT_EQ(picture.beyondScale(), c.beyond);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, BeyondTheScale,
    ::testing::Values(BeyondCase{{200.0f, 250.0f, 300.0f}, false}, BeyondCase{{199.6f, 300.4f}, false},
                      BeyondCase{{250.0f, 199.4f}, true}, BeyondCase{{300.6f, 250.0f}, true},
                      BeyondCase{{250.0f, 305.0f, 195.0f}, true},
                      BeyondCase{{250.0f, std::numeric_limits<float>::quiet_NaN()}, false},
                      BeyondCase{{250.0f, std::numeric_limits<float>::infinity()}, true}));

} // namespace
