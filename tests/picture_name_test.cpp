// Saved pictures: the first free pelmora-N.png, never an existing entry of
// any kind, and no file left behind by a picture that was not saved.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include <SFML/Graphics/Image.hpp>

#include "ScratchDirectory.h"
#include "TextFiles.h"
#include "io/PictureFile.h"

namespace {

namespace fs = std::filesystem;

class PictureNames : public ::testing::Test {
protected:
    std::string contents(const std::string& name) const { return pelmora::testing::fileText(directory / name); }

    const pelmora::testing::ScratchDirectory scratch;
    const fs::path directory = scratch.path();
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

TEST_F(PictureNames, SaveThePixelsUnderTheNextFreeName)
{
    std::ofstream(directory / "pelmora-1.png") << "an earlier picture";
    sf::Image picture;
    picture.create(3, 2, sf::Color(10, 20, 30));
    picture.setPixel(2, 1, sf::Color(200, 100, 0));

    EXPECT_EQ(savePicture(picture, directory), "Saved the window to pelmora-2.png.");
    sf::Image saved;
    ASSERT_TRUE(saved.loadFromFile((directory / "pelmora-2.png").string()));
    ASSERT_EQ(saved.getSize(), sf::Vector2u(3, 2));
    EXPECT_EQ(saved.getPixel(0, 0), sf::Color(10, 20, 30));
    EXPECT_EQ(saved.getPixel(2, 1), sf::Color(200, 100, 0));
    EXPECT_EQ(contents("pelmora-1.png"), "an earlier picture");
}

// Nothing to write (the window could not be read), or nowhere to write it:
// the line names the file that failed, and none is left behind.
TEST_F(PictureNames, AFailedSaveLeavesNoFile)
{
    sf::Image small;
    small.create(1, 1, sf::Color::Red);
    const struct {
        const char* what;
        sf::Image picture;
        fs::path directory;
    } cases[] = {{"an empty picture", sf::Image(), directory}, {"a missing directory", small, directory / "gone"}};
    for (const auto& failing : cases) {
        EXPECT_EQ(savePicture(failing.picture, failing.directory), "Error saving the window to pelmora-1.png!")
            << failing.what;
        EXPECT_TRUE(fs::is_empty(directory)) << failing.what;
    }
}

} // namespace
