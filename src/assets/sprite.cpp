// sprite.cpp - loading sprite files, drawing sprites into the back buffer.
//
// LoadSprite reads the little-endian header (int16 width, int16 height) and
// decodes the run-length cell stream into width * height palette indices,
// row-major: a word other than -1 is one cell; -1, value, count writes value
// into the next count cells (nothing when count <= 0), running on across row
// ends. Decoding stops once every cell is filled; the rest of the file is
// never read.
//
// Files that cannot be used are refused: LoadSprite returns false, leaves the
// Sprite passed in untouched, frees what it allocated and names the file and
// the problem on standard error. Refused are a file that cannot be opened
// (or is a directory, a named pipe or a device: see OpenDataFile), a
// header shorter than four bytes, a negative width or height, more than
// MAX_SPRITE_CELLS cells (a damaged header, not a picture), and a cell
// stream that ends before every cell is filled (including in the middle of a
// run). A run that reaches past the last cell is cut there; that is not an
// error, just as bytes after the last needed token are not. A sprite with
// no cells (width or height 0) loads with no cell array.
//
// The loader does not judge cell values; DrawSprite does: -2 is transparent
// (the cell underneath stays), and any other value that is not an index of
// the loaded palette is drawn as palette entry 0 (black), so a damaged
// picture shows its holes instead of reading outside the palette.
// ReleaseSprite frees the cell array of a loaded sprite (free()).
#include "assets/sprite.h"

#include <cstdio>
#include <cstdlib>

#include "console/frame.h"
#include "platform/file_problem.h"
#include "platform/files.h"

// 4 M cells (8 MB), far beyond any picture or texture the demo shows.
static const long MAX_SPRITE_CELLS = 1L << 22;

// Reads one little-endian signed 16-bit word; false at the end of the file.
static bool ReadWord(FILE* f, int16_t& word) {
    unsigned char bytes[2];
    if (fread(bytes, 1, 2, f) != 2) return false;
    word = (int16_t)(bytes[0] | bytes[1] << 8);
    return true;
}

static bool Refuse(FILE* f, PaletteIndex* cells, const char* path, const char* problem) {
    if (f) fclose(f);
    free(cells);
    ReportFileProblem(path, problem);
    return false;
}

bool LoadSprite(const char* path, Sprite& out) {
    FILE* f = OpenDataFile(path);  // says why when it cannot
    if (!f) return false;

    int16_t width, height;
    if (!ReadWord(f, width) || !ReadWord(f, height))
        return Refuse(f, nullptr, path, "is too short for its header (width and height)");
    if (width < 0 || height < 0) {
        char problem[96];
        snprintf(problem, sizeof problem, "has a negative size (%d x %d)", width, height);
        return Refuse(f, nullptr, path, problem);
    }
    long total = (long)width * height;
    if (total > MAX_SPRITE_CELLS) {
        char problem[96];
        snprintf(problem, sizeof problem, "claims %d x %d cells, more than the %ld a sprite may have", width, height,
                 MAX_SPRITE_CELLS);
        return Refuse(f, nullptr, path, problem);
    }

    PaletteIndex* cells = nullptr;
    if (total > 0) {
        cells = (PaletteIndex*)malloc((size_t)total * sizeof(PaletteIndex));
        if (!cells) return Refuse(f, nullptr, path, "is too large to hold in memory");
    }

    long p = 0;
    while (p < total) {
        int16_t word;
        if (!ReadWord(f, word)) break;
        if (word != -1) {
            cells[p++] = word;
            continue;
        }
        int16_t value, count;
        if (!ReadWord(f, value) || !ReadWord(f, count)) break;
        for (long n = 0; n < count && p < total; n++) cells[p++] = value;
    }
    if (p < total) {
        char problem[128];
        snprintf(problem, sizeof problem, "ends after %ld of its %ld cells (%d x %d)", p, total, width, height);
        return Refuse(f, cells, path, problem);
    }
    fclose(f);

    out.width = width;
    out.height = height;
    out.cells = cells;
    return true;
}

void DrawSprite(Sprite sprite, int x, int y) {
    int w = sprite.width, h = sprite.height;
    if (w <= 0 || h <= 0 || !sprite.cells) return;
    int xStart = x > 0 ? x : 0;
    int xEnd = x + w < SCREEN_WIDTH ? x + w : SCREEN_WIDTH;
    int yStart = y > 0 ? y : 0;
    int yEnd = y + h < SCREEN_HEIGHT ? y + h : SCREEN_HEIGHT;
    if (yStart >= yEnd) return;
    for (int Y = yStart; Y < yEnd; Y++) {
        const PaletteIndex* row = sprite.cells + (long)(Y - y) * w;
        for (int X = xStart; X < xEnd; X++) {
            int v = row[X - x];
            if (v == TRANSPARENT_INDEX) continue;
            if (!IsPaletteIndex(v)) {
                if (!IsPaletteIndex(0)) continue;  // no palette loaded: nothing to draw with
                v = 0;
            }
            Cell& cell = BackBuffer[Y * SCREEN_WIDTH + X];
            cell.Char.AsciiChar = PaletteCells[v].Char.AsciiChar;
            cell.Attributes = PaletteCells[v].Attributes;
        }
    }
}

void ReleaseSprite(Sprite sprite) {
    if (sprite.cells) free(sprite.cells);
}
