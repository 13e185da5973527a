// Which material library is in use: the machine's own, or an opened scene's
// with the machine's others after it, until a number key brings back the
// machine's own and the brush keeps its material by name.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/MaterialChoice.h"

namespace {

// A table of two rows, from `lowest` to `highest` K, every property `value`.
std::vector<PropertyRow> choiceTable(float lowest, float highest, float value)
{
    return {PropertyRow{lowest, value, value, value}, PropertyRow{highest, value, value, value}};
}

// The machine's own: aluminium and copper, both from 100 to 800 K.
MaterialChoice machineMaterials()
{
    return MaterialChoice(MaterialLibrary{Material("Aluminum", choiceTable(100.0f, 800.0f, 1.0f)),
                                          Material("Copper", choiceTable(100.0f, 800.0f, 2.0f))});
}

std::vector<std::string> namesOf(const MaterialLibrary& library)
{
    std::vector<std::string> names;
    for (const Material& material : library) {
        names.push_back(material.name);
    }
    return names;
}

TEST(MaterialChoice, AScenesMaterialsComeFirstThenTheMachinesOthers)
{
    MaterialChoice choice = machineMaterials();
    EXPECT_EQ(namesOf(choice.inUse()), (std::vector<std::string>{"Aluminum", "Copper"}));

    // The scene's copper has a table of its own: it is the one in use.
    choice.useScene({{"Brass", choiceTable(250.0f, 600.0f, 3.0f)}, {"Copper", choiceTable(150.0f, 700.0f, 4.0f)}});
    EXPECT_EQ(namesOf(choice.inUse()), (std::vector<std::string>{"Brass", "Copper", "Aluminum"}));
    EXPECT_EQ(choice.inUse()[1].rows[0].density, 4.0f);

    // A second scene takes the machine's own after its materials, not the
    // first scene's.
    choice.useScene({{"Tin", choiceTable(100.0f, 500.0f, 5.0f)}});
    EXPECT_EQ(namesOf(choice.inUse()), (std::vector<std::string>{"Tin", "Aluminum", "Copper"}));
    EXPECT_EQ(choice.inUse()[2].rows[0].density, 2.0f);
}

// The brush's material after a number key: the machine's of the same name,
// else the first; with the machine's own already in use it stays as it is.
TEST(MaterialChoice, TheBrushKeepsItsMaterialByName)
{
    MaterialChoice choice = machineMaterials();
    EXPECT_EQ(choice.useOwn(1), 1);

    const std::vector<SceneMaterial> scene = {{"Brass", choiceTable(250.0f, 600.0f, 3.0f)},
                                              {"Copper", choiceTable(150.0f, 700.0f, 4.0f)}};
    choice.useScene(scene);
    EXPECT_EQ(choice.useOwn(2), 0) << "Aluminum, third in the scene's library";
    EXPECT_EQ(namesOf(choice.inUse()), (std::vector<std::string>{"Aluminum", "Copper"}));
    EXPECT_EQ(choice.inUse()[1].rows[0].density, 2.0f) << "the machine's own copper again";

    choice.useScene(scene);
    EXPECT_EQ(choice.useOwn(1), 1) << "Copper";
    choice.useScene(scene);
    EXPECT_EQ(choice.useOwn(0), 0) << "Brass: the machine has none";
}

// The brush's temperatures are those every table in use covers.
TEST(MaterialChoice, TheBrushRangeIsWhatEveryTableInUseCovers)
{
    MaterialChoice choice = machineMaterials();
    EXPECT_EQ(choice.brushRange(), std::make_pair(100.0f, 800.0f));
    choice.useScene({{"Brass", choiceTable(250.0f, 900.0f, 3.0f)}, {"Tin", choiceTable(50.0f, 600.0f, 5.0f)}});
    EXPECT_EQ(choice.brushRange(), std::make_pair(250.0f, 600.0f));
    choice.useOwn(0);
    EXPECT_EQ(choice.brushRange(), std::make_pair(100.0f, 800.0f));
}

} // namespace
