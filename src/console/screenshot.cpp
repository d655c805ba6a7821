// screenshot.cpp - writes what the console shows as an RTF document.
//
// The 80 x 50 cells are read back from the console and written as one
// paragraph per row, one \u character per cell, in Courier New at 6 points.
// A cell's foreground becomes the text colour (\cf) and its background the
// highlight; a control word is written only when its colour differs from the
// previous cell's, across rows too. The colour table holds the 16 console
// colours with components 0, 127 or 254. Glyph bytes go through code page 437
// to Unicode; the NUL glyph, which the console shows as a blank, is written as
// a space. The only line breaks in the file are the two single LF bytes of
// the header. The file appears whole or not at all, and beside any file of
// the same name instead of over it (platform/files.h).
#include "console/screenshot.h"

#include <cstdio>
#include <cstring>

#include "console/frame.h"
#include "platform/console.h"
#include "platform/files.h"

// Code page 437 glyph -> Unicode code point, as the console draws each glyph.
static const int CODE_PAGE_437[256] = {
    32, 9786, 9787, 9829, 9830, 9827, 9824, 8226,  // 0-7 (0 written as a space)
    9688, 9675, 9689, 9794, 9792, 9834, 9835, 9788,  // 8-15
    9658, 9668, 8597, 8252, 182, 167, 9644, 8616,  // 16-23
    8593, 8595, 8594, 8592, 8735, 8596, 9650, 9660,  // 24-31
    32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47,  // 32-47
    48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63,  // 48-63
    64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79,  // 64-79
    80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95,  // 80-95
    96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,  // 96-111
    112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 8962,  // 112-127
    199, 252, 233, 226, 228, 224, 229, 231,  // 128-135
    234, 235, 232, 239, 238, 236, 196, 197,  // 136-143
    201, 230, 198, 244, 246, 242, 251, 249,  // 144-151
    255, 214, 220, 162, 163, 165, 8359, 402,  // 152-159
    225, 237, 243, 250, 241, 209, 170, 186,  // 160-167
    191, 8976, 172, 189, 188, 161, 171, 187,  // 168-175
    9617, 9618, 9619, 9474, 9508, 9569, 9570, 9558,  // 176-183
    9557, 9571, 9553, 9559, 9565, 9564, 9563, 9488,  // 184-191
    9492, 9524, 9516, 9500, 9472, 9532, 9566, 9567,  // 192-199
    9562, 9556, 9577, 9574, 9568, 9552, 9580, 9575,  // 200-207
    9576, 9572, 9573, 9561, 9560, 9554, 9555, 9579,  // 208-215
    9578, 9496, 9484, 9608, 9604, 9612, 9616, 9600,  // 216-223
    945, 223, 915, 960, 931, 963, 181, 964,  // 224-231
    934, 920, 937, 948, 8734, 966, 949, 8745,  // 232-239
    8801, 177, 8805, 8804, 8992, 8993, 247, 8776,  // 240-247
    176, 8729, 183, 8730, 8319, 178, 9632, 160,  // 248-255
};

bool SaveScreenshot(const char* path, std::string* problem) {
    std::string why, published;
    NewFile file;
    if (!CreateNewFile(path, file, why)) {
        if (problem) *problem = why;
        return false;
    }
    FILE* f = file.stream;

    fputs("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang2057{\\fonttbl{\\f0\\fmodern\\fprq1\\fcharset0 Courier New;}}\n"
          "{\\colortbl ",
          f);
    for (int intensity = 0; intensity <= 127; intensity += 127)
        for (int red = 0; red <= 127; red += 127)
            for (int green = 0; green <= 127; green += 127)
                for (int blue = 0; blue <= 127; blue += 127)
                    fprintf(f, "\\red%d\\green%d\\blue%d;", red + intensity, green + intensity, blue + intensity);
    fputs("}\n{\\*\\generator VORPALINE;}\\viewkind4\\uc1\\pard\\f0\\fs12 ", f);

    // Cleared first, so a read that fails writes blank cells, never stale memory.
    Cell screen[SCREEN_CELLS];
    memset(screen, 0, sizeof screen);
    ReadConsoleOutputA(ConsoleOutput, screen, TRANSFER_SIZE, TRANSFER_ORIGIN, &ScreenRegion);

    int lastForeground = 17, lastBackground = 17;
    for (int y = 0; y < SCREEN_HEIGHT; y++) {
        for (int x = 0; x < SCREEN_WIDTH; x++) {
            const Cell& c = screen[y * SCREEN_WIDTH + x];
            int foreground = c.Attributes & 15, background = (c.Attributes >> 4) & 15;
            if (foreground != lastForeground) {
                fprintf(f, "\\cf%d ", foreground);
                lastForeground = foreground;
            }
            if (background != lastBackground) {
                fprintf(f, "\\highlight%d ", background);
                lastBackground = background;
            }
            fprintf(f, "\\u%d?", CODE_PAGE_437[(uint8_t)c.Char.AsciiChar]);
        }
        if (y < SCREEN_HEIGHT - 1) fputs("\\par ", f);
    }
    fputs("}", f);
    if (!PublishNewFile(file, published, why)) {  // checks every write and the close
        if (problem) *problem = why;
        return false;
    }
    return true;
}
