// The UI-state record: what a frame's request does to it, and its one-line
// description.
#include <sstream>

#include <gtest/gtest.h>

#include "app/UiState.h"

namespace {

TEST(UiState, TogglesFlipAndTheStrokeAndPointerAreTheFramesOwn)
{
    UiState ui;
    FrameRequest request;
    request.togglePause = true;
    request.toggleHelp = true;
    request.stroke = StrokeRequest{{1, 2}, {3, 4}, PaintKind::Cold};
    request.pointer = sf::Vector2i(3, 4);
    ui.apply(request);
    EXPECT_TRUE(ui.paused);
    EXPECT_FALSE(ui.legendVisible);
    EXPECT_TRUE(ui.helpVisible);
    ASSERT_TRUE(ui.stroke.has_value());
    EXPECT_EQ(ui.stroke->to, sf::Vector2i(3, 4));
    ASSERT_TRUE(ui.pointer.has_value());

    // A frame that asks nothing keeps the toggles and drops stroke and pointer.
    ui.apply(FrameRequest());
    EXPECT_TRUE(ui.paused);
    EXPECT_TRUE(ui.helpVisible);
    EXPECT_FALSE(ui.stroke.has_value());
    EXPECT_FALSE(ui.pointer.has_value());

    request = FrameRequest();
    request.togglePause = true;
    request.toggleLegend = true;
    request.toggleGraph = true;
    ui.apply(request);
    EXPECT_FALSE(ui.paused);
    EXPECT_TRUE(ui.legendVisible);
    EXPECT_TRUE(ui.graphVisible);
}

TEST(UiState, PrintsAsOneLine)
{
    UiState ui;
    std::ostringstream fresh;
    fresh << ui;
    EXPECT_EQ(fresh.str(), "running, legend hidden, help hidden, graph hidden, brush material 0, boundaries shown, "
                           "stroke: none, pointer outside");

    ui.paused = true;
    ui.legendVisible = true;
    ui.graphVisible = true;
    ui.stroke = StrokeRequest{{3, 4}, {9, -4}, PaintKind::Free};
    ui.pointer = sf::Vector2i(9, 4);
    std::ostringstream set;
    set << ui;
    EXPECT_EQ(set.str(), "paused, legend shown, help hidden, graph shown, brush material 0, boundaries shown, stroke: "
                         "free from (3, 4) to (9, -4), pointer at (9, 4)");

    ui.brushMaterial = 2;
    ui.materialBoundariesHidden = true;
    ui.stroke->material = true;
    std::ostringstream material;
    material << ui;
    EXPECT_EQ(material.str(), "paused, legend shown, help hidden, graph shown, brush material 2, boundaries hidden, "
                              "stroke: material from (3, 4) to (9, -4), pointer at (9, 4)");
}

// M walks the library in order and wraps round; a frame with a press says so,
// so that the brush is shown.
TEST(UiState, MaterialPressesWrapRoundTheLibrary)
{
    UiState ui;
    EXPECT_FALSE(ui.chooseMaterial(0, 3));
    EXPECT_EQ(ui.brushMaterial, 0);
    for (const std::int32_t expected : {1, 2, 0, 1}) {
        EXPECT_TRUE(ui.chooseMaterial(1, 3));
        EXPECT_EQ(ui.brushMaterial, expected);
    }
    EXPECT_TRUE(ui.chooseMaterial(5, 3));  // five presses in one frame: 1 + 5 = 6 = 0
    EXPECT_EQ(ui.brushMaterial, 0);
    EXPECT_TRUE(ui.chooseMaterial(1, 1));  // aluminium alone: stays, and is shown
    EXPECT_EQ(ui.brushMaterial, 0);
    EXPECT_FALSE(ui.chooseMaterial(1, 0));
}

// A message shows in exactly as many drawn frames as it was given, however
// long they take; a newer one replaces it and counts afresh.
TEST(UiState, AMessageShowsForItsFramesAndTheNewestReplacesIt)
{
    UiState ui;
    EXPECT_FALSE(ui.drawsMessage()) << "a message before any was given";
    ui.showMessage("Saved the window to pelmora-1.png.", 3);
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_TRUE(ui.drawsMessage()) << "frame " << frame;
        EXPECT_EQ(ui.message, "Saved the window to pelmora-1.png.");
    }
    EXPECT_FALSE(ui.drawsMessage()) << "a fourth frame";

    ui.showMessage("Brush: Copper", 3);
    EXPECT_TRUE(ui.drawsMessage());
    EXPECT_TRUE(ui.drawsMessage());
    ui.showMessage("All 8 thermometers are in use: press K on one of them to remove it.", 3);
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_TRUE(ui.drawsMessage()) << "frame " << frame << " of the newer message";
        EXPECT_EQ(ui.message, "All 8 thermometers are in use: press K on one of them to remove it.");
    }
    EXPECT_FALSE(ui.drawsMessage());

    // A message of two lines; a newer one of one line takes both rows' place.
    ui.showMessage("Halfway time", "When is the middle halfway to the edges?", 5);
    EXPECT_TRUE(ui.drawsMessage());
    EXPECT_EQ(ui.messageBelow, "When is the middle halfway to the edges?");
    ui.showMessage("Brush: Copper", 3);
    EXPECT_TRUE(ui.drawsMessage());
    EXPECT_EQ(ui.message, "Brush: Copper");
    EXPECT_EQ(ui.messageBelow, "");
}

} // namespace

// Z cycles 1, 10, 0.1 mm; the brush's temperature stays in the tables' range
// and its radius in 0 to 20, however far a frame pushes them.
TEST(UiState, CellSizeCyclesAndTheBrushStaysInItsRange)
{
    UiState ui;
    EXPECT_EQ(ui.cellSizeMetres(), 0.001);
    EXPECT_FALSE(ui.cycleCellSize(0));
    for (const double expected : {0.01, 0.0001, 0.001}) {
        EXPECT_TRUE(ui.cycleCellSize(1));
        EXPECT_EQ(ui.cellSizeMetres(), expected);
    }
    EXPECT_TRUE(ui.cycleCellSize(4));
    EXPECT_EQ(ui.cellSizeMetres(), 0.01);

    EXPECT_EQ(ui.brush.temperature, 300.0f);
    EXPECT_EQ(ui.brush.radius, 2);
    EXPECT_FALSE(ui.changeBrush(0.0f, 0, 100.0f, 800.0f));
    EXPECT_TRUE(ui.changeBrush(-13.0f, 1, 100.0f, 800.0f));
    EXPECT_EQ(ui.brush.temperature, 287.0f);
    EXPECT_EQ(ui.brush.radius, 3);
    EXPECT_TRUE(ui.changeBrush(1000.0f, 40, 100.0f, 800.0f));
    EXPECT_EQ(ui.brush.temperature, 800.0f);
    EXPECT_EQ(ui.brush.radius, 20);
    EXPECT_TRUE(ui.changeBrush(-2000.0f, -40, 100.0f, 800.0f));
    EXPECT_EQ(ui.brush.temperature, 100.0f);
    EXPECT_EQ(ui.brush.radius, 0);
}
