// make_font8x8 - writes src/platform/pixels/font8x8.cpp, the 8 x 8 code page 437
// font that pictures and videos draw the console's cells with.
//
// Usage: zcat /usr/share/consolefonts/Uni2-VGA8.psf.gz | make_font8x8 > src/platform/pixels/font8x8.cpp
//
// The source is the "VGA" 8 x 8 console font of Debian's console-setup-linux
// package (Uni2-VGA8.psf.gz; the package states that all its console fonts
// are public domain). It is a PSF file (version 1 or 2) with a Unicode table;
// each code page 437 byte is looked up by its Unicode character. The few
// characters the font lacks are drawn here (MISSING_GLYPHS), and the byte 0 is
// blank, as on the PC.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace {

// Unicode of each code page 437 byte (the graphic characters for 1 ... 31 and 127).
const uint16_t CP437[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640,
    0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193,
    0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026,
    0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033,
    0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040,
    0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D,
    0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A,
    0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074,
    0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC,
    0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4,
    0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF,
    0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C,
    0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584,
    0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398,
    0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7,
    0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Glyphs drawn here for the seven characters the font lacks (rows top to bottom,
// bit 7 the leftmost pixel), in the style of the VGA font.
struct DrawnGlyph {
    uint16_t unicode;
    uint8_t rows[8];
};
const DrawnGlyph MISSING_GLYPHS[] = {
    {0x25BA, {0x80, 0xE0, 0xF8, 0xFE, 0xF8, 0xE0, 0x80, 0x00}},  // 16, right-pointing pointer
    {0x25C4, {0x02, 0x0E, 0x3E, 0xFE, 0x3E, 0x0E, 0x02, 0x00}},  // 17, left-pointing pointer
    {0x20A7, {0xF8, 0xCC, 0xCC, 0xFA, 0xC6, 0xCF, 0xC6, 0xC7}},  // 158, peseta sign
    {0x2310, {0x00, 0x00, 0x00, 0xFC, 0xC0, 0xC0, 0x00, 0x00}},  // 169, reversed not sign
    {0x221E, {0x00, 0x00, 0x7E, 0xDB, 0xDB, 0x7E, 0x00, 0x00}},  // 236, infinity
    {0x2229, {0x00, 0x7C, 0xC6, 0xC6, 0xC6, 0xC6, 0xC6, 0x00}},  // 239, intersection
    {0x2261, {0x00, 0xFE, 0x00, 0xFE, 0x00, 0xFE, 0x00, 0x00}},  // 240, identical to
};

bool Fail(const char* message) {
    fprintf(stderr, "make_font8x8: %s\n", message);
    return false;
}

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

// Decodes one UTF-8 character at p (below end); returns its length, 0 if broken.
int Utf8(const uint8_t* p, const uint8_t* end, uint32_t& code) {
    int length = *p < 0x80 ? 1 : (*p & 0xE0) == 0xC0 ? 2 : (*p & 0xF0) == 0xE0 ? 3 : (*p & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || end - p < length) return 0;
    code = length == 1 ? *p : *p & (0x7F >> length);
    for (int i = 1; i < length; i++) code = code << 6 | (p[i] & 0x3F);
    return length;
}

// Reads a PSF font of 8 x 8 glyphs with a Unicode table: the glyph rows of
// each Unicode character the table names (the first glyph that names it).
bool ReadPsf(const std::vector<uint8_t>& file, std::map<uint32_t, std::vector<uint8_t>>& glyphs) {
    size_t count, size, table, glyphStart = 4;
    unsigned width = 8, height;
    bool version2;
    if (file.size() >= 4 && file[0] == 0x36 && file[1] == 0x04) {
        version2 = false;
        count = file[2] & 1 ? 512 : 256;
        size = height = file[3];
        if (!(file[2] & 2)) return Fail("the font has no Unicode table");
        table = 4 + count * size;
    } else if (file.size() >= 32 && Le32(&file[0]) == 0x864AB572u) {
        version2 = true;
        uint32_t headerSize = Le32(&file[8]), flags = Le32(&file[12]);
        count = Le32(&file[16]);
        size = Le32(&file[20]);
        height = Le32(&file[24]);
        width = Le32(&file[28]);
        if (!(flags & 1)) return Fail("the font has no Unicode table");
        if (count > 65536 || size > 64 || headerSize > file.size()) return Fail("the font's header is broken");
        glyphStart = headerSize;
        table = headerSize + count * size;
    } else {
        return Fail("standard input is not a PSF font");
    }
    if (width != 8 || height != 8 || size != 8) return Fail("the font's glyphs are not 8 x 8");
    if (table > file.size()) return Fail("the font is cut short");
    size_t at = table;
    for (size_t g = 0; g < count && at < file.size(); g++) {
        std::vector<uint8_t> rows(file.begin() + glyphStart + g * size, file.begin() + glyphStart + (g + 1) * size);
        bool sequence = false;  // characters after the sequence marker are combinations; skip them
        while (at < file.size()) {
            uint32_t code;
            if (version2) {
                if (file[at] == 0xFF) { at++; break; }
                if (file[at] == 0xFE) { sequence = true; at++; continue; }
                int n = Utf8(&file[at], file.data() + file.size(), code);
                if (n == 0) return Fail("the font's Unicode table is broken");
                at += n;
            } else {
                if (at + 2 > file.size()) return Fail("the font's Unicode table is cut short");
                code = file[at] | file[at + 1] << 8;
                at += 2;
                if (code == 0xFFFF) break;
                if (code == 0xFFFE) { sequence = true; continue; }
            }
            if (!sequence && !glyphs.count(code)) glyphs[code] = rows;
        }
    }
    return true;
}

}  // namespace

int main() {
    std::vector<uint8_t> file;
    uint8_t buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, stdin)) > 0) file.insert(file.end(), buffer, buffer + n);
    std::map<uint32_t, std::vector<uint8_t>> glyphs;
    if (!ReadPsf(file, glyphs)) return 1;

    uint8_t font[256][8] = {};
    std::vector<int> drawn;
    for (int c = 1; c < 256; c++) {
        auto found = glyphs.find(CP437[c]);
        if (found != glyphs.end()) {
            memcpy(font[c], found->second.data(), 8);
            continue;
        }
        bool done = false;
        for (const DrawnGlyph& g : MISSING_GLYPHS)
            if (g.unicode == CP437[c]) {
                memcpy(font[c], g.rows, 8);
                done = true;
            }
        if (!done) {
            fprintf(stderr, "make_font8x8: no glyph for byte %d (U+%04X)\n", c, CP437[c]);
            return 1;
        }
        drawn.push_back(c);
    }

    printf("// font8x8.cpp - the 8 x 8 code page 437 font of pictures and videos.\n");
    printf("//\n");
    printf("// Generated by tools/make_font8x8.cpp from Uni2-VGA8.psf.gz of Debian's\n");
    printf("// console-setup-linux package (public domain); do not edit by hand.\n");
    printf("// Drawn by the tool, missing from that font:");
    if (drawn.empty()) printf(" none");
    for (int c : drawn) printf(" %d", c);
    printf(".\n");
    printf("#include \"platform/pixels/font8x8.h\"\n\n");
    printf("const uint8_t FONT_8X8[256][8] = {\n");
    for (int c = 0; c < 256; c++) {
        printf("    {");
        for (int r = 0; r < 8; r++) printf("0x%02X%s", font[c][r], r < 7 ? ", " : "");
        printf("},  // %d\n", c);
    }
    printf("};\n");
    return 0;
}
