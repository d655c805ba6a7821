// content_report - measures what the demo shows and plays, scene by scene.
//
// Usage: content_report [--trace TRACE] [--sound MP3]
//   TRACE: a whole-demo frame trace (vorpaline --trace TRACE; tools/content-report.sh
//          makes one). Per scene: its frames, the share of near-black frames
//          (mean brightness under 0.03) and the mean brightness.
//   MP3:   the soundtrack, decoded as the demo decodes it (libmpg123, gapless);
//          default data/Ombrelune.mp3. The RMS level over the last 100 ms before
//          the end scene's cue, the side signal's level against the mid, and the
//          integrated loudness (BS.1770, gated) of each section and the whole.
// With neither option it reports the soundtrack only.
//
// Brightness: each cell drawn as the pictures draw it (the 8 x 8 font, glyph
// pixels in the foreground colour, the rest in the background colour), a
// pixel's brightness its luma (Rec. 709 weights of red, green and blue) on
// 0..1, a frame's the mean over its 640 x 400 pixels.
#include <mpg123.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/show.h"
#include "platform/console_colours.h"
#include "platform/pixels/font8x8.h"
#include "soundtrack/dsp.hpp"

namespace {

constexpr int COLUMNS = 80, ROWS = 50;
constexpr double NEAR_BLACK = 0.03;

// Brightness of every (glyph, attribute) cell, on 0..1.
struct CellBrightness {
    double value[256][256];
    CellBrightness() {
        for (int glyph = 0; glyph < 256; glyph++) {
            int set = 0;
            for (int row = 0; row < 8; row++)
                for (int bit = 0; bit < 8; bit++) set += (FONT_8X8[glyph][row] >> bit) & 1;
            for (int attribute = 0; attribute < 256; attribute++) {
                const ConsoleRGB& f = CONSOLE_COLOURS[attribute & 15];
                const ConsoleRGB& b = CONSOLE_COLOURS[attribute >> 4];
                const double fore = (0.2126 * f.red + 0.7152 * f.green + 0.0722 * f.blue) / 255;
                const double back = (0.2126 * b.red + 0.7152 * b.green + 0.0722 * b.blue) / 255;
                value[glyph][attribute] = (fore * set + back * (64 - set)) / 64;
            }
        }
    }
};

int32_t ReadInt32(const uint8_t* p) { return (int32_t)(p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24); }

bool ReportTrace(const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f) {
        fprintf(stderr, "content_report: cannot open %s: %s\n", path, strerror(errno));
        return false;
    }
    char magic[8];
    if (fread(magic, 1, 8, f) != 8 || memcmp(magic, "VTRACE01", 8) != 0) {
        fprintf(stderr, "content_report: %s is not a frame trace (no VTRACE01 header)\n", path);
        fclose(f);
        return false;
    }
    static const CellBrightness table;
    struct Scene {
        long frames = 0, dark = 0;
        double sum = 0, darkest = 1;
    };
    std::vector<Scene> scenes(SCENE_COUNT);
    std::vector<uint8_t> cells(COLUMNS * ROWS * 2);
    uint8_t header[16];
    bool ok = true;
    long records = 0;
    for (;;) {
        size_t got = fread(header, 1, sizeof header, f);
        if (got == 0) break;
        if (got != sizeof header) {
            fprintf(stderr, "content_report: %s ends inside a record header (record %ld)\n", path, records);
            ok = false;
            break;
        }
        const int32_t scene = ReadInt32(header + 8), frames = ReadInt32(header + 12);
        // Scene -1: the iterations before the show (the ready prompt), not reported.
        if (scene < -1 || scene >= SCENE_COUNT || frames < 0 || frames > 1) {
            fprintf(stderr, "content_report: %s: record %ld has scene %d and %d frames\n", path, records, scene,
                    frames);
            ok = false;
            break;
        }
        for (int32_t k = 0; k < frames; k++) {
            if (fread(cells.data(), 1, cells.size(), f) != cells.size()) {
                fprintf(stderr, "content_report: %s ends inside a frame (record %ld)\n", path, records);
                ok = false;
                break;
            }
            double sum = 0;
            for (size_t i = 0; i < cells.size(); i += 2) sum += table.value[cells[i]][cells[i + 1]];
            const double mean = sum / (COLUMNS * ROWS);
            if (scene < 0) continue;
            Scene& s = scenes[scene];
            s.frames++;
            s.sum += mean;
            s.dark += mean < NEAR_BLACK;
            s.darkest = std::fmin(s.darkest, mean);
        }
        if (!ok) break;
        records++;
    }
    if (ferror(f)) {
        fprintf(stderr, "content_report: cannot read %s: %s\n", path, strerror(errno));
        ok = false;
    }
    fclose(f);
    if (!ok) return false;
    printf("Pictures (%s): frames per scene, near-black (mean brightness < %.2f), mean and darkest brightness\n",
           path, NEAR_BLACK);
    printf("scene  frames  near-black    mean  darkest\n");
    for (int s = 0; s < SCENE_COUNT; s++) {
        const Scene& c = scenes[s];
        if (c.frames == 0) {
            printf("%5d  %6d\n", s, 0);
            continue;
        }
        printf("%5d  %6ld  %8.1f %%  %6.3f  %7.3f\n", s, c.frames, 100.0 * c.dark / c.frames, c.sum / c.frames,
               c.darkest);
    }
    return true;
}

bool Decode(const char* path, std::vector<float>& left, std::vector<float>& right) {
    mpg123_init();
    int error = 0;
    mpg123_handle* h = mpg123_new(nullptr, &error);
    if (!h) {
        fprintf(stderr, "content_report: cannot start libmpg123: %s\n", mpg123_plain_strerror(error));
        return false;
    }
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
    mpg123_format_none(h);
    mpg123_format(h, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    bool ok = mpg123_open(h, path) == MPG123_OK;
    if (!ok) fprintf(stderr, "content_report: cannot open %s: %s\n", path, mpg123_strerror(h));
    std::vector<unsigned char> buffer(1 << 16);
    while (ok) {
        size_t got = 0;
        const int r = mpg123_read(h, buffer.data(), buffer.size(), &got);
        for (size_t i = 0; i + 3 < got; i += 4) {
            int16_t l, rr;
            memcpy(&l, &buffer[i], 2);
            memcpy(&rr, &buffer[i + 2], 2);
            left.push_back(l / 32768.0f);
            right.push_back(rr / 32768.0f);
        }
        if (r == MPG123_DONE) break;
        if (r != MPG123_OK && r != MPG123_NEW_FORMAT) {
            fprintf(stderr, "content_report: cannot decode %s: %s\n", path, mpg123_plain_strerror(r));
            ok = false;
        }
    }
    mpg123_close(h);
    mpg123_delete(h);
    if (ok && left.size() < (size_t)SHOW_END_SAMPLE) {
        fprintf(stderr, "content_report: %s holds %zu samples, fewer than the cue table's %d\n", path, left.size(),
                SHOW_END_SAMPLE);
        ok = false;
    }
    return ok;
}

double Db(double power) { return 10 * std::log10(power + 1e-20); }

bool ReportSound(const char* path) {
    std::vector<float> left, right;
    if (!Decode(path, left, right)) return false;
    const size_t end = (size_t)SHOW_END_SAMPLE, window = 4410;  // 100 ms before the end scene's cue
    double square = 0;
    for (size_t i = end - window; i < end; i++) square += (double)left[i] * left[i] + (double)right[i] * right[i];
    double mid = 0, side = 0;
    for (size_t i = 0; i < end; i++) {
        const double m = (left[i] + right[i]) * 0.5, s = (left[i] - right[i]) * 0.5;
        mid += m * m;
        side += s * s;
    }
    printf("Soundtrack (%s): %zu samples\n", path, left.size());
    printf("RMS over the last 100 ms before cue %d (sample %d): %.1f dBFS\n", END_SCENE, SHOW_END_SAMPLE,
           Db(square / (2.0 * window)));
    printf("side (L-R) below mid (L+R), up to cue %d: %.1f dB\n", END_SCENE, Db(mid) - Db(side));
    printf("integrated loudness up to cue %d: %.2f LUFS\n", END_SCENE,
           snd::integratedLufs(left.data(), right.data(), end));
    printf("section      start     LUFS\n");
    for (int s = 0; s < END_SCENE; s++) {
        const size_t a = (size_t)CUE_TABLE[s], b = (size_t)CUE_TABLE[s + 1];
        printf("%7d  %9zu  %7.2f\n", s, a, snd::integratedLufs(left.data() + a, right.data() + a, b - a));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const char* trace = nullptr;
    const char* sound = nullptr;
    for (int i = 1; i < argc; i++) {
        if (i + 1 < argc && strcmp(argv[i], "--trace") == 0) trace = argv[++i];
        else if (i + 1 < argc && strcmp(argv[i], "--sound") == 0) sound = argv[++i];
        else {
            fprintf(stderr, "usage: content_report [--trace TRACE] [--sound MP3]\n");
            return 2;
        }
    }
    const std::string defaultSound = std::string("data/") + SOUNDTRACK_FILE_NAME;  // run from the repository
    if (!trace && !sound) sound = defaultSound.c_str();
    bool ok = true;
    if (trace) ok = ReportTrace(trace) && ok;
    if (sound) {
        if (trace) printf("\n");
        ok = ReportSound(sound) && ok;
    }
    return ok ? 0 : 1;
}
