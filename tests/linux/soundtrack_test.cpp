// Tests of the soundtrack synthesizer (tools/soundtrack): the tempo map
// against the cue table, the loudness meter, the oscillators and envelopes,
// the score's alignment and a rendered excerpt; and of the shipped file
// data/Ombrelune.mp3 as the demo decodes it.
#include <gtest/gtest.h>
#include <mpg123.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "driver/show.h"
#include "dsp.hpp"
#include "synth.hpp"
#include "tempo.hpp"

using namespace snd;

namespace {

TEST(SoundtrackTempo, SectionsStartOnTheCuesAtNearlyOneTempo) {
    ASSERT_EQ(SECTIONS, END_SCENE);
    for (int s = 0; s < SECTIONS; ++s) {
        EXPECT_EQ(at(s, 0.0), double(CUE_TABLE[s])) << s;
        EXPECT_DOUBLE_EQ(at(s, BEATS[s]), double(CUE_TABLE[s + 1])) << s;
        EXPECT_NEAR(beatLength(s), 23040.0, 23040.0 * 0.02) << "section " << s;
        EXPECT_EQ(sectionOf(double(CUE_TABLE[s])), s);
        EXPECT_EQ(sectionOf(double(CUE_TABLE[s + 1]) - 1.0), s);
    }
    EXPECT_EQ(BEATS[15], 8);
    EXPECT_EQ(BEATS[16], 8);
    // the file runs on past the end scene's cue, where the show stops it
    EXPECT_GE(TOTAL_SAMPLES, SHOW_END_SAMPLE + 44100);
}

std::vector<float> sine(double hz, double amp, size_t n) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = float(amp * std::sin(2.0 * PI * hz * double(i) / RATE));
    return v;
}

TEST(SoundtrackLoudness, MeasuresSinesLikeTheStandard) {
    // BS.1770: a 997 Hz sine at full scale in both channels reads 0 LUFS,
    // in one channel -3.01 LUFS. Five seconds of silence before it are gated
    // away (ungated it would read -23); only the blocks straddling the onset
    // still count, a little under the tone's own level.
    struct Case {
        double amp;
        bool both, leadingSilence;
        double lufs, tolerance;
    } cases[] = {{1.0, true, false, 0.0, 0.05}, {0.1, true, false, -20.0, 0.05}, {1.0, false, false, -3.01, 0.05},
                 {0.1, true, true, -20.15, 0.1}};
    for (const auto& c : cases) {
        auto tone = sine(997.0, c.amp, size_t(RATE * 5));
        std::vector<float> L, R;
        if (c.leadingSilence) L.assign(size_t(RATE * 5), 0.0f);
        L.insert(L.end(), tone.begin(), tone.end());
        R = c.both ? L : std::vector<float>(L.size(), 0.0f);
        EXPECT_NEAR(integratedLufs(L.data(), R.data(), L.size()), c.lufs, c.tolerance) << c.amp;
    }
}

// Level of one frequency in a signal (Goertzel), relative to full scale.
double levelAt(const std::vector<double>& x, double hz) {
    double w = 2.0 * PI * hz / RATE, c = 2.0 * std::cos(w), s1 = 0, s2 = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        double wnd = 0.5 - 0.5 * std::cos(2.0 * PI * double(i) / double(x.size()));
        double s0 = x[i] * wnd + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    double p = s1 * s1 + s2 * s2 - c * s1 * s2;
    return 20.0 * std::log10(std::sqrt(p) / (double(x.size()) * 0.25) + 1e-20);
}

TEST(SoundtrackOscillators, BandLimitedAndCentred) {
    // A 3 kHz saw's 14th and 15th harmonics fold back to 2100 Hz and 900 Hz;
    // a naive saw puts them only ~27 dB under the fundamental.
    for (bool square : {false, true}) {
        Osc o;
        std::vector<double> x(44100);
        double sum = 0, peak = 0;
        for (auto& v : x) {
            v = square ? o.pulse(3000.0, 0.5) : o.saw(3000.0);
            sum += v;
            peak = std::max(peak, std::abs(v));
        }
        double fundamental = levelAt(x, 3000.0);
        EXPECT_LT(levelAt(x, 900.0) - fundamental, -40.0) << square;
        EXPECT_LT(levelAt(x, 2100.0) - fundamental, -40.0) << square;
        EXPECT_LT(std::abs(sum / double(x.size())), 1e-3) << square;
        EXPECT_LT(peak, 1.3) << square;
    }
    // an uneven pulse has its DC removed
    Osc o;
    double sum = 0;
    for (int i = 0; i < 44100; ++i) sum += o.pulse(441.0, 0.3);
    EXPECT_LT(std::abs(sum / 44100.0), 1e-3);
}

TEST(SoundtrackEnvelope, StartsAndEndsAtZeroWithoutSteps) {
    struct Case {
        Adsr env;
        double held;
    } cases[] = {{{0.01, 0.2, 0.6, 0.3}, 1.0},   // full note
                 {{0.5, 0.2, 0.6, 0.3}, 0.1},    // released during the attack
                 {{0.002, 0.1, 0.0, 0.05}, 0.5}, // decayed to silence before release
                 {{0.9, 1.5, 0.85, 1.6}, 2.0}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.env.at(0.0, c.held), 0.0);
        EXPECT_EQ(c.env.at(c.env.length(c.held), c.held), 0.0);
        double prev = 0, biggest = 0;
        for (double t = 0; t <= c.env.length(c.held); t += 1.0 / RATE) {
            double v = c.env.at(t, c.held);
            EXPECT_GE(v, 0.0);
            EXPECT_LE(v, 1.0);
            biggest = std::max(biggest, std::abs(v - prev));
            prev = v;
        }
        // the steepest move is the attack: at most one attack-step per sample
        EXPECT_LE(biggest, std::max(1.0 / (c.env.a * RATE), 0.002) + 1e-9) << c.env.a;
    }
}

TEST(SoundtrackScore, EverySectionStartsOnItsCue) {
    auto notes = buildScore();
    std::map<int, int> onCue, inside;
    for (const Note& n : notes) {
        EXPECT_GE(n.t0, 0.0);
        EXPECT_GE(n.t1, n.t0);
        EXPECT_LT(n.t1, double(TOTAL_SAMPLES));
        int s = sectionOf(n.t0);
        inside[s]++;
        if (n.t0 == double(CUES[s])) onCue[s]++;
    }
    for (int s = 0; s < SECTIONS; ++s) {
        EXPECT_GT(inside[s], 0) << "section " << s << " is empty";
        EXPECT_GT(onCue[s], 0) << "no note starts exactly on cue " << s;
    }
    // nothing starts after the end scene's cue
    for (const Note& n : notes) EXPECT_LT(n.t0, double(CUES[SECTIONS]));
}

TEST(SoundtrackScore, RendersTheSameTwiceWithoutClicksOrDc) {
    // Render the breakdown and the build (sections 15 and 16) twice.
    // Moved to start one second into a short buffer.
    auto notes = buildScore();
    const double shift = double(CUES[15]) - RATE;
    std::vector<Note> part;
    for (Note n : notes)
        if (n.t0 >= double(CUES[15]) && n.t0 < double(CUES[17])) {
            n.t0 -= shift;
            n.t1 -= shift;
            part.push_back(n);
        }
    ASSERT_FALSE(part.empty());
    const size_t len = size_t(CUES[17] - CUES[15]) + size_t(4 * RATE);
    Mix a(len), b(len);
    renderNotes(part, a);
    renderNotes(part, b);
    EXPECT_EQ(a.L, b.L);
    EXPECT_EQ(a.R, b.R);
    double sum = 0, peak = 0;
    size_t n0 = size_t(RATE), n1 = len;
    for (size_t i = n0; i < n1; ++i) {
        sum += a.L[i] + a.R[i];
        peak = std::max(peak, double(std::abs(a.L[i])));
    }
    EXPECT_GT(peak, 0.05);
    EXPECT_LT(std::abs(sum / double(2 * (n1 - n0))), peak * 1e-2);
    // before the first note-on the buffer stays silent
    for (size_t i = n0 - 1000; i < n0; ++i) ASSERT_EQ(a.L[i], 0.0f);
}

TEST(SoundtrackFile, DecodesToTheRenderedLengthWithHeadroom) {
    const std::string file = std::string(VORPALINE_SOURCE_DIR "/data/") + SOUNDTRACK_FILE_NAME;
    const char* path = file.c_str();
    if (FILE* f = std::fopen(path, "rb")) std::fclose(f);
    else FAIL() << "no data/Ombrelune.mp3";
    mpg123_init();
    int err = 0;
    mpg123_handle* h = mpg123_new(nullptr, &err);
    ASSERT_NE(h, nullptr);
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
    mpg123_format_none(h);
    mpg123_format(h, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    ASSERT_EQ(mpg123_open(h, path), MPG123_OK);
    long rate = 0;
    int channels = 0, enc = 0;
    ASSERT_EQ(mpg123_getformat(h, &rate, &channels, &enc), MPG123_OK);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(mpg123_length(h), TOTAL_SAMPLES);
    std::vector<int16_t> pcm;
    std::vector<unsigned char> buf(1 << 16);
    for (;;) {
        size_t got = 0;
        int r = mpg123_read(h, buf.data(), buf.size(), &got);
        const int16_t* s = reinterpret_cast<const int16_t*>(buf.data());
        pcm.insert(pcm.end(), s, s + got / 2);
        if (r == MPG123_DONE) break;
        if (r != MPG123_OK && r != MPG123_NEW_FORMAT) FAIL() << mpg123_plain_strerror(r);
    }
    mpg123_close(h);
    mpg123_delete(h);
    ASSERT_EQ(int64_t(pcm.size() / 2), TOTAL_SAMPLES);
    int peak = 0;
    for (int16_t v : pcm) peak = std::max(peak, std::abs(int(v)));
    EXPECT_LT(peak, int(32767 * dbGain(-1.0))) << "peak above -1 dBFS";
    // sound in every scene, and silence at the very end
    for (int s = 0; s < SECTIONS; ++s) {
        double sq = 0;
        for (int64_t i = CUES[s] * 2; i < CUES[s + 1] * 2; ++i) sq += double(pcm[i]) * pcm[i];
        double rmsDb = 10.0 * std::log10(sq / double(2 * (CUES[s + 1] - CUES[s])) / (32768.0 * 32768.0));
        EXPECT_GT(rmsDb, -40.0) << "scene " << s;
    }
    for (size_t i = pcm.size() - 200; i < pcm.size(); ++i) EXPECT_LE(std::abs(int(pcm[i])), 2);
    // The show stops the music at the end scene's cue: by then the last chord
    // has died away (under -50 dBFS RMS over the last 100 ms), so nothing is cut.
    double sq = 0;
    const int64_t window = 4410;
    for (int64_t i = (SHOW_END_SAMPLE - window) * 2; i < SHOW_END_SAMPLE * 2; ++i) sq += double(pcm[i]) * pcm[i];
    EXPECT_LT(10.0 * std::log10(sq / double(2 * window) / (32768.0 * 32768.0) + 1e-20), -50.0);
}

}  // namespace
