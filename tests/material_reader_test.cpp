// Reading material data files: what becomes a row, what ends the table, what
// fails and how the failure is reported.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "RecordingSink.h"

#include "ScratchDirectory.h"
#include "materials/Material.h"
#include "materials/MaterialFolder.h"

namespace {

using pelmora::testing::ScratchDirectory;

// One data line as a material file holds it. The expectations in GivesTheExampleRow repeat its
// four numbers, so changing one means changing the other.
const char* const exampleLine = "300    237    903    2.70";

// One file's whole contents with the result of reading it. The name and row count are compared for
// failed reads too, so they describe what was read before the failure.
struct ReadCase {
    const char* name;
    std::string contents;
    bool valid;
    // Expected even where valid is false: a file that breaks off after its first line still yields
    // its name, and only the empty file yields "".
    std::string materialName;
    // Counts the lines between the name and the marker or the end of the file, whether or not they
    // hold numbers.
    std::size_t rowCount;
};

// The second line of a failure report. The text after "Error message: " is the what() wording of
// libstdc++ stream exceptions, so another standard library would need another string here.
const std::string failureLine = "Error message: basic_ios::clear: iostream error\n";

std::vector<ReadCase> readCases()
{
    // The marker is matched as a prefix, which is why "_end_ of table" and "_end_\r" both end the
    // table. In MarkerVariantsAreDataLines " _end_", "_END_", "_end", the blank line and the
    // numeric line each become a row, giving 5. A last line without a newline still counts, so the
    // unterminated case has 2 rows although the read fails.
    return {
        {"Example", "Aluminum\n300 237 903 2.70\n400 240 949 2.68\n500 237 996 2.65\n_end_\n", true, "Aluminum", 3},
        {"Empty", "", false, "", 0},
        {"NameOnly", "Aluminum\n", false, "Aluminum", 0},
        {"NameWithoutNewline", "Aluminum", false, "Aluminum", 0},
        {"NoEndMarker", "Aluminum\n300 237 903 2.70\n400 240 949 2.68\n", false, "Aluminum", 2},
        {"NoEndMarkerLastLineUnterminated", "Al\n300 237 903 2.70\n400 240 949 2.68", false, "Al", 2},
        {"EndMarkerRightAfterName", "Aluminum\n_end_\n", true, "Aluminum", 0},
        {"EndMarkerWithoutNewline", "Aluminum\n300 237 903 2.70\n_end_", true, "Aluminum", 1},
        {"EndMarkerFollowedByText", "Aluminum\n300 237 903 2.70\n_end_ of table\n", true, "Aluminum", 1},
        // Only an exact "_end_" at the very start of a line ends the table.
        {"MarkerVariantsAreDataLines", "Al\n _end_\n_END_\n_end\n\n300 237 903 2.70\n_end_\n", true, "Al", 5},
        {"NameWithSpacesKeptWhole", "  Pure aluminium, 99.99 %  \n_end_\n", true, "  Pure aluminium, 99.99 %  ", 0},
        {"CrLfLineEnds", "Aluminum\r\n300 237 903 2.70\r\n_end_\r\n", true, "Aluminum", 1},
        // Nothing after the marker is read: not even a missing trailing newline
        // or lines of non-numbers there can fail the read.
        {"LinesAfterMarkerNeverRead", "Al\n300 237 903 2.70\n_end_\nnot numbers\n1 2\n\xff\xfe", true, "Al", 1},
    };
}

// The instantiated cases register as Files/MaterialRead, so the plain TEST(MaterialRead, ...)
// cases below form a separate suite and need not share this fixture.
class MaterialRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(MaterialRead, ReadsUpToTheMarkerAndReportsFailures)
{
    const ReadCase& c = GetParam();
    ScratchDirectory directory;
    const std::string path = directory.writeFile("material.txt", c.contents);

    // The sink has to exist before the Material: the constructor does the reading and reports any
    // failure while it runs.
    const pelmora::testing::RecordingSink said;
    const Material material(path);
    const std::string output = said.text();

    EXPECT_EQ(material.valid, c.valid);
    EXPECT_EQ(material.name, c.materialName);
    EXPECT_EQ(material.rows.size(), c.rowCount);
    if (c.valid) {
        EXPECT_EQ(output, "");
    } else {
        // Compared as a whole, so a second report, a missing newline or a changed path would all
        // fail here.
        EXPECT_EQ(output, "Error reading a material data file named " + path + "!\n" + failureLine);
    }
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReadCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

// The case name becomes part of the test name, so it must be unique in the list and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, MaterialRead, ::testing::ValuesIn(readCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MaterialRead, MissingFileReportsThePathUnchanged)
{
    ScratchDirectory directory;
    // Nothing creates this path. Its spaces and ".." would expose any normalising or shortening of
    // the path in the message.
    const std::string path = directory.pathOf("no such dir/../Aluminum Data.txt");

    const pelmora::testing::RecordingSink said;
    const Material material(path);
    const std::string output = said.text();

    EXPECT_FALSE(material.valid);
    EXPECT_EQ(material.name, "");
    EXPECT_TRUE(material.rows.empty());
    EXPECT_EQ(output, "Error reading a material data file named " + path + "!\n" + failureLine);
}

TEST(MaterialRead, DirectoryIsNotAMaterialFile)
{
    ScratchDirectory directory;
    const std::string path = directory.pathOf("");

    const pelmora::testing::RecordingSink said;
    const Material material(path);
    const std::string output = said.text();

    EXPECT_FALSE(material.valid);
    // Only the opening words are compared, because the reason given can differ: on Linux a
    // directory may open as a stream and fail at the first read instead.
    EXPECT_NE(output.find("Error reading a material data file named "), std::string::npos);
}

// Holds no expected values, since every layout of the line must give the same row.
struct RowCase {
    const char* name;
    std::string line;
};

void PrintTo(const RowCase& c, std::ostream* out) { *out << c.name; }

class DataLine : public ::testing::TestWithParam<RowCase> {};

// The file's column order is temperature, conductivity, heat capacity,
// density; the row's field order differs.
TEST_P(DataLine, GivesTheExampleRow)
{
    ScratchDirectory directory;
    // The line is placed between a name and an end marker, so the file is complete and only the
    // parsing of that line is under test.
    const std::string path = directory.writeFile("m.txt", "Aluminum\n" + GetParam().line + "\n_end_\n");
    const Material material(path);

    ASSERT_TRUE(material.valid);
    // Stops the test before rows[0] is taken from an empty vector.
    ASSERT_EQ(material.rows.size(), 1u);
    const PropertyRow& row = material.rows[0];
    EXPECT_EQ(row.temperature, 300.0f);
    EXPECT_EQ(row.thermalConductivity, 237.0f);
    EXPECT_EQ(row.heatCapacity, 903.0f);
    // The f suffix matters: 2.70 as a double differs from the nearest float, and the exact
    // comparison would fail.
    EXPECT_EQ(row.density, 2.70f);
}

// Reading stops after the fourth number, so trailing numbers, words or a carriage return change
// nothing. In Exponents 3e2 is 300, 2.37E+2 is 237 and 270e-2 is 2.70.
INSTANTIATE_TEST_SUITE_P(Layouts, DataLine,
                         ::testing::Values(RowCase{"Spaces", exampleLine},
                                           RowCase{"Tabs", "300\t237\t903\t2.70"},
                                           RowCase{"LeadingBlanks", "  \t 300 237 903 2.70"},
                                           RowCase{"TrailingNumbers", "300 237 903 2.70 1 2 3"},
                                           RowCase{"TrailingWords", "300 237 903 2.70 g/cm3 (measured)"},
                                           RowCase{"Exponents", "3e2 2.37E+2 +903.0 270e-2"},
                                           RowCase{"CarriageReturn", "300 237 903 2.70\r"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ShortLineCase {
    const char* name;
    std::string line;
    // Counted from the left up to the first field that fails; numbers after that field do not
    // count.
    int numbersRead;  // leading fields that hold numbers; the rest are NaN
};

void PrintTo(const ShortLineCase& c, std::ostream* out) { *out << c.name; }

class ShortDataLine : public ::testing::TestWithParam<ShortLineCase> {};

// A line without four numbers still yields a row; what it lacks is NaN, never
// a silent 0, so the lookups report it instead of computing with it.
TEST_P(ShortDataLine, MissingNumbersAreQuietNaN)
{
    ScratchDirectory directory;
    const std::string path = directory.writeFile("m.txt", "Al\n" + GetParam().line + "\n_end_\n");
    const Material material(path);

    // A line short of numbers does not fail the read; the NaN fields are the only sign of it.
    ASSERT_TRUE(material.valid);
    ASSERT_EQ(material.rows.size(), 1u);
    const PropertyRow& row = material.rows[0];
    // Puts the fields back into the file's column order, so that index k can be compared with
    // numbersRead.
    const float fileOrder[4] = {row.temperature, row.thermalConductivity, row.heatCapacity, row.density};
    const float expected[4] = {300.0f, 237.0f, 903.0f, 2.70f};
    for (int k = 0; k < 4; ++k) {
        if (k < GetParam().numbersRead) {
            EXPECT_EQ(fileOrder[k], expected[k]) << "column " << k;
        } else {
            // Needs isnan, because NaN compares unequal to everything, itself included.
            EXPECT_TRUE(std::isnan(fileOrder[k])) << "column " << k << " holds " << fileOrder[k];
        }
    }
}

// The first bad field ends the line: "300 237 x 2.70" gives 300, 237, NaN, NaN, and the 2.70 is
// not picked up. 1e999 is too large for a float and leaves NaN rather than infinity, and "inf" in
// the second column leaves only the 300.
INSTANTIATE_TEST_SUITE_P(Lines, ShortDataLine,
                         ::testing::Values(ShortLineCase{"Blank", "", 0},
                                           ShortLineCase{"Words", "three hundred kelvin", 0},
                                           ShortLineCase{"TwoNumbers", "300 237", 2},
                                           ShortLineCase{"ThreeNumbers", "300 237 903", 3},
                                           ShortLineCase{"WordInTheMiddle", "300 237 x 2.70", 2},
                                           ShortLineCase{"OverflowingNumber", "300 237 903 1e999", 3},
                                           ShortLineCase{"InfinityIsNotANumber", "300 inf 903 2.70", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Keeps the library's order, so one comparison checks both which materials loaded and where they
// stand.
std::vector<std::string> names(const MaterialLibrary& library)
{
    std::vector<std::string> result;
    for (const Material& material : library) {
        result.push_back(material.name);
    }
    return result;
}

// Files are taken in name order, whatever order the directory lists them in;
// a broken one is reported and left out, the ones after it still load, and a
// subfolder is not a file.
TEST(MaterialFolder, AppendsTheReadableFilesInNameOrderAndReportsTheOthers)
{
    ScratchDirectory directory;
    const std::string folder = directory.pathOf("materials");
    // Written before the a files, so creation order differs from the name order a1, a2, b that is
    // expected.
    directory.writeFile("materials/b.txt", "Second\n300 100 400 8\n400 100 400 8\n_end_\n");
    const std::string broken = directory.writeFile("materials/a2.txt", "Half a table\n300 100 400 8\n");
    directory.writeFile("materials/a1.txt", "First\n300 10 100 1\n400 10 100 1\n_end_\n");
    // A complete file, so "Tin" missing from the result can only mean that subfolders are not
    // entered.
    directory.writeFile("materials/sub/c.txt", "Tin\n_end_\n");
    // The library starts with one material to show that loading appends behind it. It is read
    // before the sink exists, which leaves only the folder's messages in the recording.
    MaterialLibrary library{Material(PELMORA_ASSETS "/AluminumData.txt")};

    const pelmora::testing::RecordingSink said;
    loadMaterialFolder(library, folder);
    const std::string output = said.text();

    EXPECT_EQ(names(library), (std::vector<std::string>{"Aluminum", "First", "Second"}));
    EXPECT_EQ(library[2].rows.size(), 2u);
    // The broken file gives two messages in this order: the read failure, then the note that it
    // was left out. The subfolder gives none.
    EXPECT_EQ(output, "Error reading a material data file named " + broken + "!\n" + failureLine +
                          "Material file " + broken + " was left out.\n");
}

TEST(MaterialFolder, MissingOrEmptyFolderAddsNothingAndSaysNothing)
{
    ScratchDirectory directory;
    directory.writeFile("empty/.keep", "");
    // The file was written only to bring its folder into being; removing it leaves the folder
    // empty.
    std::filesystem::remove(directory.pathOf("empty/.keep"));
    // Its contents would load as a material, so an empty library shows that a path to a file is
    // not taken as a folder.
    directory.writeFile("plain file", "Copper\n_end_\n");
    for (const char* folder : {"missing", "empty", "plain file"}) {
        // A fresh library and sink for each path keep one case from hiding what another added or
        // printed.
        MaterialLibrary library;
        const pelmora::testing::RecordingSink said;
        loadMaterialFolder(library, directory.pathOf(folder));
        EXPECT_EQ(said.text(), "") << folder;
        EXPECT_TRUE(library.empty()) << folder;
    }
}

// The shipped tables: complete, in the brush's order after aluminium, and
// with the published values at 300 K.
TEST(MaterialFolder, ShippedTablesLoadAfterAluminium)
{
    MaterialLibrary library{Material(PELMORA_ASSETS "/AluminumData.txt")};
    const pelmora::testing::RecordingSink said;
    loadMaterialFolder(library, PELMORA_ASSETS "/materials");
    EXPECT_EQ(said.text(), "");
    // An assertion rather than an expectation, as the lookups below index library[1] and
    // library[2]. A new file in the shipped folder has to be added to this list at its place in
    // file name order.
    ASSERT_EQ(names(library), (std::vector<std::string>{"Aluminum", "Copper", "Stainless steel"}));
    EXPECT_EQ(library[1].thermalConductivityAt(300.0f), 401.0f);
    EXPECT_EQ(library[1].heatCapacityAt(300.0f), 385.0f);
    EXPECT_EQ(library[1].densityAt(300.0f), 8.933f);
    EXPECT_EQ(library[2].thermalConductivityAt(300.0f), 14.9f);
    EXPECT_EQ(library[2].heatCapacityAt(300.0f), 477.0f);
    EXPECT_EQ(library[2].densityAt(300.0f), 7.9f);
    // Includes the aluminium table in library[0], so all the tables must begin at 100 and end at
    // 800.
    for (const Material& material : library) {
        EXPECT_EQ(material.rows.front().temperature, 100.0f) << material.name;
        EXPECT_EQ(material.rows.back().temperature, 800.0f) << material.name;
    }
}

} // namespace
