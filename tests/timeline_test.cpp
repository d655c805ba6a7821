// The cue table, scene progress and the advance from scene to scene.
#include <gtest/gtest.h>

#include "driver/timeline.h"

namespace {

class Timeline : public ::testing::Test {
protected:
    void SetUp() override {
        SceneIndex = -1;
        MusicPosition = 0;
    }
};

TEST_F(Timeline, ProgressRunsFrom0To255ThroughAScene) {
    struct Case {
        int scene;
        int32_t position;
        int progress;
    } cases[] = {
        {1, 278000, 0},
        {1, 743424, 255},
        {1, (278000 + 743424) / 2, 127},
        {3, 1113088 + (1481728 - 1113088) * 43 / 255 + 1, 43},  // the fire cube shows alone from here
        {15, 5528576 + 92160, 127},
        {19, 7059456 + 1000, 255},  // a frame past the cue may exceed 255 a little
        {2, 743424 - 1500, -1},      // a position before the scene's cue goes below 0, truncating toward zero
    };
    for (const Case& c : cases) {
        SceneIndex = c.scene;
        MusicPosition = c.position;
        EXPECT_EQ(SceneProgress(), c.progress) << "scene " << c.scene << " position " << c.position;
    }
}

TEST_F(Timeline, FirstFrameAdvancesFromMinusOneToTheTitle) {
    AdvanceScene();
    EXPECT_EQ(SceneIndex, 0);
}

TEST_F(Timeline, AdvancesOnlyAtOrPastTheNextCue) {
    SceneIndex = 4;
    MusicPosition = CUE_TABLE[5] - 1;
    AdvanceScene();
    EXPECT_EQ(SceneIndex, 4);
    MusicPosition = CUE_TABLE[5];
    AdvanceScene();
    EXPECT_EQ(SceneIndex, 5);
}

TEST_F(Timeline, CatchesUpOneScenePerFrame) {
    SceneIndex = 2;
    MusicPosition = CUE_TABLE[6] + 10;
    for (int expected = 3; expected <= 6; expected++) {
        AdvanceScene();
        EXPECT_EQ(SceneIndex, expected);
    }
    AdvanceScene();
    EXPECT_EQ(SceneIndex, 6);
}

TEST_F(Timeline, TheEndSceneIsFinal) {
    SceneIndex = 19;
    MusicPosition = CUE_TABLE[END_SCENE];
    AdvanceScene();
    EXPECT_EQ(SceneIndex, END_SCENE);
    MusicPosition = 0x7FFFFFFF;  // the terminator is never read as a cue
    AdvanceScene();
    EXPECT_EQ(SceneIndex, END_SCENE);
}

TEST(TimelineCues, CuesRiseAndEndWithTheTerminator) {
    for (int i = 0; i < END_SCENE; i++) EXPECT_LT(CUE_TABLE[i], CUE_TABLE[i + 1]);
    EXPECT_EQ(CUE_TABLE[END_SCENE], 7059456);
    EXPECT_EQ(CUE_TABLE[END_SCENE + 1], 0);
}

}  // namespace
