#include <gtest/gtest.h>
#include "colour/palette.h"
TEST(Palette, Placeholder) { EXPECT_EQ(PaletteCount, 0); }
