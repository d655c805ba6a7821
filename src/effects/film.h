// film.h - makes the back buffer look like worn film: grey, rolling, dropouts, a scratch.
//
// Call FilmEffect after a picture has been drawn into the back buffer, in the
// same frame. Its four state values last the whole run, so a later scene goes
// on with the timers, scratch and roll where an earlier one left them.
#pragma once
#include <cstdint>

void FilmEffect(int elapsed);

extern int32_t FilmScratchColumn;  // 0..79, or -1 when no scratch shows
extern int32_t FilmScratchTimer;   // ms until the scratch is next shown or hidden
extern int32_t FilmRollOffset;     // -4..5 rows; negative moves the picture up
extern int32_t FilmRollTimer;      // ms until a new roll offset is drawn

// Puts the four state values back to their starting values; for tests.
void ResetFilmEffect();
