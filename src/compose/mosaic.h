// mosaic.h - shrinks the back buffer into one quadrant of the other buffer.
#pragma once

// quadrant: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
void QuadrantShrink(int quadrant);
