// The soundtrack's tempo map over the demo's cues (driver/show.h): how many
// beats each section holds, and the conversion from (section, beat) to sample position.
// Every section's downbeat sits exactly on its cue; the beats inside a
// section are stretched evenly to fill it.
#pragma once

#include <array>
#include <cstdint>

#include "driver/show.h"

namespace snd {

constexpr int SECTIONS = END_SCENE;  // section 20 is the end scene: the music stops there

// The demo's cue table: section s starts at CUES[s], the end scene at CUES[SECTIONS].
inline constexpr const auto& CUES = CUE_TABLE;

// Scene 0 is a three-bar pickup, scene 1 five bars, scenes 15 and 16 two bars,
// the last scene four and a half bars ending on a chord that dies away before
// the end scene's cue.
constexpr std::array<double, SECTIONS> BEATS = {12, 20, 16, 16, 16, 16, 16, 16, 16, 16,
                                                  16, 16, 16, 16, 16, 8,  8,  16, 16, 18.5};

// Samples after the last cue, where the show stops the music: one second of
// silence, so that stopping there cuts nothing.
constexpr int64_t TAIL_SAMPLES = 44100;
constexpr int64_t TOTAL_SAMPLES = CUES[SECTIONS] + TAIL_SAMPLES;

constexpr double beatLength(int section) {
    return double(CUES[section + 1] - CUES[section]) / BEATS[section];
}

// Sample position of `beat` beats after the downbeat of `section`. Beats past
// the end of the last section continue at its tempo.
constexpr double at(int section, double beat) {
    return double(CUES[section]) + beat * beatLength(section < SECTIONS ? section : SECTIONS - 1);
}

// Section that contains sample position t (the last one for the tail).
constexpr int sectionOf(double t) {
    int s = 0;
    while (s + 1 < SECTIONS && t >= double(CUES[s + 1])) ++s;
    return s;
}

// Fractional beat within its section of sample position t.
constexpr double beatOf(double t) {
    int s = sectionOf(t);
    return (t - double(CUES[s])) / beatLength(s);
}

}  // namespace snd
