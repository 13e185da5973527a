// Names for saved pictures: the first free pelmora-N.png, never an existing
// entry of any kind.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "app/WindowPicture.h"

namespace {

namespace fs = std::filesystem;

class PictureNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "pelmora-names-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(directory, ignored);
    }

    std::string contents(const std::string& name) const
    {
        std::ifstream in(directory / name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path directory;
};

TEST_F(PictureNames, CountFromOneInAnEmptyDirectory)
{
    for (const char* expected : {"pelmora-1.png", "pelmora-2.png", "pelmora-3.png"}) {
        const PictureName name = reservePictureName(directory);
        EXPECT_TRUE(name.reserved);
        EXPECT_EQ(name.fileName, expected);
        EXPECT_TRUE(fs::is_regular_file(directory / expected));
        EXPECT_EQ(fs::file_size(directory / expected), 0u);
    }
}

// A file, a directory and a link that leads nowhere all hold their names;
// the file keeps its contents.
TEST_F(PictureNames, SkipEveryNameAlreadyTaken)
{
    std::ofstream(directory / "pelmora-1.png") << "an earlier picture";
    fs::create_directory(directory / "pelmora-2.png");
    fs::create_symlink(directory / "missing" / "target.png", directory / "pelmora-3.png");
    std::ofstream(directory / "pelmora-5.png") << "a later picture";

    const PictureName first = reservePictureName(directory);
    EXPECT_TRUE(first.reserved);
    EXPECT_EQ(first.fileName, "pelmora-4.png");
    const PictureName second = reservePictureName(directory);
    EXPECT_TRUE(second.reserved);
    EXPECT_EQ(second.fileName, "pelmora-6.png");

    EXPECT_EQ(contents("pelmora-1.png"), "an earlier picture");
    EXPECT_EQ(contents("pelmora-5.png"), "a later picture");
    EXPECT_TRUE(fs::is_directory(directory / "pelmora-2.png"));
    EXPECT_FALSE(fs::exists(directory / "missing"));
}

TEST_F(PictureNames, FailWithTheFirstNameWhereNothingCanBeCreated)
{
    const fs::path gone = directory / "removed";
    const PictureName name = reservePictureName(gone);
    EXPECT_FALSE(name.reserved);
    EXPECT_EQ(name.fileName, "pelmora-1.png");
    EXPECT_FALSE(fs::exists(gone));
}

} // namespace
