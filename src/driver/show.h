// show.h - the demo's facts: the cue table, the soundtrack and where the show ends.
//
// One place for the numbers that the timeline, the platform (through the
// driver), the soundtrack tool and its tests all depend on.
#pragma once
#include <cstdint>

constexpr int SCENE_COUNT = 21;  // scenes 0..19 and the end scene 20
constexpr int END_SCENE = 20;

// The 21 cues in samples of the soundtrack, then the terminating 0. Scene i
// runs from CUE_TABLE[i] to CUE_TABLE[i + 1]; the music stops at the end scene's cue.
inline constexpr int32_t CUE_TABLE[SCENE_COUNT + 1] = {
    0,       278000,  743424,  1113088, 1481728, 1848320, 2216960, 2587648, 2953216, 3321856, 3688448,
    4055040, 4423680, 4795392, 5159936, 5528576, 5712896, 5897216, 6264832, 6632448, 7059456, 0,
};

// The soundtrack, in the data folder (console/data_folder.h).
inline constexpr const char SOUNDTRACK_FILE_NAME[] = "Ombrelune.mp3";

// The show's last cue: where the music stops and the end scene begins.
inline constexpr int32_t SHOW_END_SAMPLE = CUE_TABLE[END_SCENE];
