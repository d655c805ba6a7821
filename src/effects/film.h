// film.h - makes the back buffer look like worn film: grey, rolling, dropouts, a scratch.
#pragma once

void FilmEffect(int elapsed);
