// transition.h - composes the two frame buffers into the output buffer and presents it.
#pragma once

enum TransitionMode { Dissolve = 0, Crossfade = 1, HorizontalWipe = 2, VerticalWipe = 3 };

void Transition(int mode, int alpha);
