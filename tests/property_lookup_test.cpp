// Piecewise-linear property lookups and their out-of-range reports.
#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include "RecordingSink.h"

#include "ScratchDirectory.h"
#include "materials/Material.h"

namespace {

// Rows at 300, 400 and 500 whose looked-up property runs 900, 950, 990; the
// other two properties use other numbers so that a lookup reading the wrong
// field shows.
Material makeMaterial(const std::string& contents)
{
    // The directory is a local that ends with this function, while the returned material is
    // queried afterwards, so the constructor has to read the whole file before it returns.
    pelmora::testing::ScratchDirectory directory;
    return Material(directory.writeFile("m.txt", contents));
}

// Columns are temperature, thermal conductivity, heat capacity and density. Heat capacity rises by
// 50 and then by 40, so a value taken from the wrong bracket differs.
const char* const table =
    "Aluminum\n"
    "300 1 900 9\n"
    "400 2 950 8\n"
    "500 3 990 7\n"
    "_end_\n";

// When inRange is false, expected holds the first row's value and the report line is required as
// well.
struct LookupCase {
    float temperature;
    float expected;
    bool inRange;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LookupCase.
void PrintTo(const LookupCase& c, std::ostream* out) { *out << c.temperature; }

class HeatCapacityLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(HeatCapacityLookup, InterpolatesOrReportsAndReturnsTheFirstRow)
{
    const Material material = makeMaterial(table);
    const LookupCase& c = GetParam();

    // Recording starts once the table is read, so the text compared below is the lookup's alone.
    const pelmora::testing::RecordingSink said;
    const float value = material.heatCapacityAt(c.temperature);
    const std::string output = said.text();

    // Exact comparison works because the fractions are 0 or 0.5: at 450 the result is 950 + 0.5 x
    // (990 - 950) = 970, with no rounding.
    EXPECT_EQ(value, c.expected);
    if (c.inRange) {
        EXPECT_EQ(output, "");
    } else {
        std::ostringstream line;
        // The temperature is streamed as a float at default precision, so even minus infinity is
        // spelled as the stream spells it.
        line << "Temperature of " << c.temperature << " is out of range for the heat capacity of Aluminum.\n";
        EXPECT_EQ(output, line.str());
    }
}

// The covered range is half-open, 300 <= T < 500. Outside it the first row answers on both sides:
// 600 gives 900, not the nearer 990.
INSTANTIATE_TEST_SUITE_P(Table, HeatCapacityLookup,
                         ::testing::Values(LookupCase{300.0f, 900.0f, true},   // first row included
                                           LookupCase{350.0f, 925.0f, true},
                                           LookupCase{400.0f, 950.0f, true},   // bracket 400..500, fraction 0
                                           LookupCase{450.0f, 970.0f, true},
                                           LookupCase{500.0f, 900.0f, false},  // last row excluded
                                           LookupCase{250.0f, 900.0f, false},
                                           LookupCase{600.0f, 900.0f, false},
                                           LookupCase{-std::numeric_limits<float>::infinity(), 900.0f, false}));

TEST(PropertyLookup, EachLookupReadsItsOwnField)
{
    const Material material = makeMaterial(table);
    // Halfway between the first two rows: 1 + 0.5 x 1 = 1.5 here, and 9 - 0.5 x 1 = 8.5 for the
    // falling density.
    EXPECT_EQ(material.thermalConductivityAt(350.0f), 1.5f);
    EXPECT_EQ(material.heatCapacityAt(350.0f), 925.0f);
    EXPECT_EQ(material.densityAt(350.0f), 8.5f);
}

TEST(PropertyLookup, OutOfRangeLinesNameTheProperty)
{
    const Material material = makeMaterial(table);

    const pelmora::testing::RecordingSink said;
    EXPECT_EQ(material.densityAt(600.0f), 9.0f);
    EXPECT_EQ(material.heatCapacityAt(600.0f), 900.0f);
    // The report keeps six significant digits, so 0.1234567 appears as 0.123457.
    EXPECT_EQ(material.thermalConductivityAt(0.1234567f), 1.0f);
    const std::string output = said.text();

    EXPECT_EQ(output,
              "Temperature of 600 is out of range for the density of Aluminum.\n"
              "Temperature of 600 is out of range for the heat capacity of Aluminum.\n"
              "Temperature of 0.123457 is out of range for the thermal conductivity of Aluminum.\n");
}

TEST(PropertyLookup, NaNTemperatureIsOutOfRange)
{
    const Material material = makeMaterial(table);
    const pelmora::testing::RecordingSink said;
    // Every ordered comparison with NaN is false, so no pair of rows encloses it and the first
    // row's density, 9, comes back.
    EXPECT_EQ(material.densityAt(std::numeric_limits<float>::quiet_NaN()), 9.0f);
    EXPECT_EQ(said.text(),
              "Temperature of nan is out of range for the density of Aluminum.\n");
}

TEST(PropertyLookup, SingleRowIsAlwaysOutOfRange)
{
    // One row forms no pair to interpolate between, so even its own temperature is out of range.
    // The name also shows that a space in the first line is kept.
    const Material material = makeMaterial("One row\n300 237 903 2.70\n_end_\n");
    const pelmora::testing::RecordingSink said;
    EXPECT_EQ(material.densityAt(300.0f), 2.70f);
    EXPECT_EQ(said.text(),
              "Temperature of 300 is out of range for the density of One row.\n");
}

// A valid material without rows has nothing to return: the lookups report and
// give NaN rather than read past the end of the table.
TEST(PropertyLookup, NoRowsGivesNaNWithALine)
{
    const Material material = makeMaterial("Empty\n_end_\n");
    ASSERT_TRUE(material.valid);

    const pelmora::testing::RecordingSink said;
    // NaN is unequal to itself, so EXPECT_EQ could not check this.
    EXPECT_TRUE(std::isnan(material.densityAt(300.0f)));
    EXPECT_TRUE(std::isnan(material.heatCapacityAt(300.0f)));
    EXPECT_TRUE(std::isnan(material.thermalConductivityAt(300.0f)));
    const std::string output = said.text();
    EXPECT_EQ(output,
              "Temperature of 300 is out of range for the density of Empty.\n"
              "Temperature of 300 is out of range for the heat capacity of Empty.\n"
              "Temperature of 300 is out of range for the thermal conductivity of Empty.\n");
}

TEST(FindBracket, FirstEnclosingPairWinsAndUnsortedTablesStopEarly)
{
    // The reader does not sort: the scan takes the first adjacent pair that
    // encloses T, and stops once T lies below the lower row of a pair.
    const Material material = makeMaterial("U\n300 0 0 0\n400 0 0 0\n350 0 0 0\n500 0 0 0\n_end_\n");
    PropertyRow lower;
    PropertyRow upper;

    // 360 also lies within 350..500, but the pair 300..400 comes first.
    ASSERT_TRUE(material.findBracket(360.0f, lower, upper));
    EXPECT_EQ(lower.temperature, 300.0f);
    EXPECT_EQ(upper.temperature, 400.0f);

    // 450 is above 300..400 and not below 400, the lower row of the falling pair 400..350, so the
    // scan goes on to 350..500.
    ASSERT_TRUE(material.findBracket(450.0f, lower, upper));
    EXPECT_EQ(lower.temperature, 350.0f);
    EXPECT_EQ(upper.temperature, 500.0f);

    PropertyRow untouched;
    untouched.temperature = -1.0f;
    const Material descending = makeMaterial("D\n500 0 0 0\n400 0 0 0\n_end_\n");
    // 450 is below 500, so the scan ends at the first pair. By then lower has been written and
    // upper has not: after a false result neither holds a usable bracket.
    EXPECT_FALSE(descending.findBracket(450.0f, lower, untouched));
    EXPECT_EQ(lower.temperature, 500.0f);
    EXPECT_EQ(untouched.temperature, -1.0f);
}

TEST(FindBracket, EqualTemperaturesNeverEnclose)
{
    // With equal temperatures the half-open interval is empty, so interpolation never gets a
    // bracket of zero width to divide by.
    const Material material = makeMaterial("E\n300 0 0 0\n300 0 0 0\n_end_\n");
    PropertyRow lower;
    PropertyRow upper;
    EXPECT_FALSE(material.findBracket(300.0f, lower, upper));
}

TEST(PropertyLookup, ShippedAluminiumCoversTheWorkingRange)
{
    // The macro has to expand to a string literal, since it is joined to the file name by literal
    // concatenation.
    const Material material(PELMORA_ASSETS "/AluminumData.txt");
    ASSERT_TRUE(material.valid);
    const pelmora::testing::RecordingSink said;
    // Steps of 0.5 are exact in a float, so the loop does reach 300.
    for (float t = 200.0f; t <= 300.0f; t += 0.5f) {
        EXPECT_GT(material.densityAt(t), 2.0f);
        EXPECT_GT(material.heatCapacityAt(t), 500.0f);
        EXPECT_GT(material.thermalConductivityAt(t), 200.0f);
    }
    // Silence is the real range check: the first row's fallback value could pass the bounds above.
    EXPECT_EQ(said.text(), "");
    EXPECT_EQ(material.densityAt(300.0f), 2.702f);
}

} // namespace
