// filters_test.cpp - NegativeFilter and GreyFilter on a known back buffer.
#include <gtest/gtest.h>

#include "colour/filters.h"
#include "support/compose_palette.h"

class Filters : public ComposePaletteTest {};

struct FilterCase {
    Cell input;
    int negative[3];  // expected ColourCube levels
    int grey;         // expected grey diagonal level
};

TEST_F(Filters, ColoursMapToTheExpectedCubeEntries) {
    const FilterCase cases[] = {
        {Named(BLACK), {15, 15, 15}, 0},
        {Named(WHITE), {0, 0, 0}, 15},
        {Named(ODD), {14, 7, 0}, (0x1F + 0x80 + 0xF0) / 3 >> 4},  // grey 143: level 8
        {Named(RED), {0, 15, 15}, 5},                             // grey 85
        {Named(DARK_RED), {13, 15, 15}, 0},                       // grey 15
        {MakeCell(32, 0), {0, 0, 0}, 15},                         // not in the palette: entry 0 (240, 240, 240)
        {Cube(3, 9, 12), {12, 6, 3}, (56 + 152 + 200) / 3 >> 4},  // grey 136: level 8
    };
    for (const FilterCase& c : cases) {
        for (int i = 0; i < SCREEN_CELLS; i++) BackBuffer[i] = c.input;
        NegativeFilter();
        Cell negative = Cube(c.negative[0], c.negative[1], c.negative[2]);
        for (int i = 0; i < SCREEN_CELLS; i++)
            ASSERT_TRUE(SameCell(BackBuffer[i], negative)) << "negative, cell " << i << " of input attr " << c.input.Attributes;

        for (int i = 0; i < SCREEN_CELLS; i++) BackBuffer[i] = c.input;
        GreyFilter();
        Cell grey = Cube(c.grey, c.grey, c.grey);
        for (int i = 0; i < SCREEN_CELLS; i++)
            ASSERT_TRUE(SameCell(BackBuffer[i], grey)) << "grey, cell " << i << " of input attr " << c.input.Attributes;
    }
}

TEST_F(Filters, EveryCellIsFilteredInPlaceAndOnlyTheBackBuffer) {
    // A different colour in every cell, and cells no effect drew.
    for (int i = 0; i < SCREEN_CELLS; i++)
        BackBuffer[i] = i % 7 == 0 ? MakeCell(32, 0) : Cube(i % 16, (i / 16) % 16, (i / 256) % 16);
    Cell other[SCREEN_CELLS];
    for (int i = 0; i < SCREEN_CELLS; i++) OtherBuffer()[i] = other[i] = MakeCell('o', 0x4F);
    Cell original[SCREEN_CELLS];
    memcpy(original, BackBuffer, sizeof original);

    NegativeFilter();
    for (int i = 0; i < SCREEN_CELLS; i++) {
        Cell expected = i % 7 == 0 ? Cube(0, 0, 0) : Cube(15 - i % 16, 15 - (i / 16) % 16, 15 - (i / 256) % 16);
        ASSERT_TRUE(SameCell(BackBuffer[i], expected)) << "cell " << i;
    }
    // Inverting twice gives the picture back on this palette of cube centres;
    // the cleared cells went from entry 0 to black and now to white.
    NegativeFilter();
    for (int i = 0; i < SCREEN_CELLS; i++) {
        Cell expected = i % 7 == 0 ? Cube(15, 15, 15) : original[i];
        ASSERT_TRUE(SameCell(BackBuffer[i], expected)) << "cell " << i;
    }

    GreyFilter();
    for (int i = 0; i < SCREEN_CELLS; i++) {
        int r = 8 + 16 * (i % 16), g = 8 + 16 * ((i / 16) % 16), b = 8 + 16 * ((i / 256) % 16);
        int n = i % 7 == 0 ? 15 : ((r + g + b) / 3) >> 4;  // the cleared cells are white by now
        ASSERT_TRUE(SameCell(BackBuffer[i], Cube(n, n, n))) << "cell " << i;
    }
    EXPECT_TRUE(CellsEqual(OtherBuffer(), other));
}
