// Master bus of the soundtrack: ping-pong echo and reverb returns, DC
// removal, loudness normalisation to a target in LUFS, a look-ahead
// true-peak limiter, and the 16-bit WAV writer with seeded TPDF dither.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>

#include "dsp.hpp"
#include "synth.hpp"
#include "tempo.hpp"

namespace snd {
namespace {

// Dotted-eighth ping-pong echo: the left line feeds the right and back.
void echo(Mix& m) {
    const size_t d = size_t(23040 * 0.75);
    std::vector<double> bl(d, 0.0), br(d, 0.0);
    OnePole lpL, lpR;
    lpL.set(3800);
    lpR.set(3800);
    Biquad hpL = Biquad::highpass(250, 0.7), hpR = Biquad::highpass(250, 0.7);
    size_t k = 0;
    for (size_t i = 0; i < m.n; ++i) {
        double outL = bl[k], outR = br[k];
        double in = (m.dlyL[i] + m.dlyR[i]) * 0.5;
        bl[k] = hpL.run(lpL.run(in + outR * 0.42));
        br[k] = hpR.run(lpR.run(outL * 0.42));
        if (++k == d) k = 0;
        m.L[i] += float(outL * 0.55);
        m.R[i] += float(outR * 0.55);
        m.revL[i] += float(outL * 0.2);
        m.revR[i] += float(outR * 0.2);
    }
}

void reverb(Mix& m) {
    Reverb rv(0.86, 0.35);
    Biquad hpL = Biquad::highpass(220, 0.7), hpR = Biquad::highpass(220, 0.7);
    // short pre-delay keeps the attacks clear of the wash
    const size_t pre = size_t(0.025 * RATE);
    std::vector<double> ql(pre, 0.0), qr(pre, 0.0);
    size_t k = 0;
    for (size_t i = 0; i < m.n; ++i) {
        double inL = ql[k], inR = qr[k];
        ql[k] = hpL.run(m.revL[i]);
        qr[k] = hpR.run(m.revR[i]);
        if (++k == pre) k = 0;
        double l, r;
        rv.run(inL, inR, l, r);
        m.L[i] += float(l * 0.07);
        m.R[i] += float(r * 0.07);
    }
}

// Removes DC and infrasound, and rolls off above 16 kHz, where the MP3
// encoder would cut anyway (so the file measures like the render).
void bandLimit(Mix& m) {
    Biquad a = Biquad::highpass(18.0, 0.7071), b = Biquad::highpass(18.0, 0.7071);
    Biquad c = Biquad::lowpass(16000.0, 0.7071), d = Biquad::lowpass(16000.0, 0.7071);
    for (size_t i = 0; i < m.n; ++i) {
        m.L[i] = float(c.run(a.run(m.L[i])));
        m.R[i] = float(d.run(b.run(m.R[i])));
    }
}

// Gain curve that keeps the true peak of (gain * x) under `ceiling`: the
// needed gain is held for a look-ahead window, given a release, then
// averaged over the same window so it ramps down before each peak instead of
// snapping.
std::vector<float> limiterGain(const Mix& m, double ceiling, double& maxReduction) {
    const size_t n = m.n;
    const size_t win = size_t(0.004 * RATE);
    TruePeak tp;
    std::vector<float> need(n);
    for (size_t i = 0; i < n; ++i) {
        double p = std::max(tp.at(m.L.data(), n, i), tp.at(m.R.data(), n, i));
        // the window's own overshoot between samples is checked again below
        need[i] = float(p > ceiling ? ceiling / p : 1.0);
    }
    // sliding minimum over [i, i + win]
    std::vector<float> hold(n);
    std::deque<size_t> q;
    for (size_t j = n; j-- > 0;) {
        while (!q.empty() && need[q.back()] >= need[j]) q.pop_back();
        q.push_back(j);
        while (q.front() > j + win) q.pop_front();
        hold[j] = need[q.front()];
    }
    // release: recover towards unity with a 120 ms time constant
    const double rel = 1.0 - std::exp(-1.0 / (0.12 * RATE));
    double g = 1.0;
    for (size_t i = 0; i < n; ++i) {
        g = std::min<double>(hold[i], g + (1.0 - g) * rel);
        hold[i] = float(g);
    }
    // box average over the last win + 1 samples: never above any needed gain
    std::vector<float> out(n);
    double acc = 0.0;
    maxReduction = 1.0;
    for (size_t i = 0; i < n; ++i) {
        acc += hold[i];
        if (i > win) acc -= hold[i - win - 1];
        size_t cnt = std::min(i + 1, win + 1);
        double v = acc / double(cnt);
        if (i < win) v = std::min<double>(v, hold[i]);
        out[i] = float(std::min(v, 1.0));
        maxReduction = std::min<double>(maxReduction, out[i]);
    }
    return out;
}

double truePeakOf(const Mix& m) {
    TruePeak tp;
    double p = 0;
    for (size_t i = 0; i < m.n; ++i)
        p = std::max({p, tp.at(m.L.data(), m.n, i), tp.at(m.R.data(), m.n, i)});
    return p;
}

}  // namespace

void effectsOnly(Mix& m) {
    echo(m);
    reverb(m);
    bandLimit(m);
}

MasterReport master(Mix& m, double targetLufs, double ceilingDb) {
    echo(m);
    reverb(m);
    bandLimit(m);
    // the last half second fades to silence
    const size_t fade = size_t(0.5 * RATE);
    for (size_t i = m.n - fade; i < m.n; ++i) {
        double g = double(m.n - i) / double(fade);
        m.L[i] *= float(g * g);
        m.R[i] *= float(g * g);
    }

    MasterReport rep;
    std::vector<float> dryL = m.L, dryR = m.R;
    double gainDb = targetLufs - integratedLufs(m.L.data(), m.R.data(), m.n);
    const double ceiling = dbGain(ceilingDb);
    // Limiting lowers loudness a little; iterate the make-up gain.
    for (int pass = 0; pass < 4; ++pass) {
        double g = dbGain(gainDb);
        for (size_t i = 0; i < m.n; ++i) {
            m.L[i] = float(dryL[i] * g);
            m.R[i] = float(dryR[i] * g);
        }
        double red = 1.0;
        // Twice: the gain curve itself can leave small overshoots between samples.
        for (int rep2 = 0; rep2 < 2; ++rep2) {
            auto gc = limiterGain(m, ceiling, red);
            for (size_t i = 0; i < m.n; ++i) {
                m.L[i] *= gc[i];
                m.R[i] *= gc[i];
            }
            if (rep2 == 0) {
                rep.maxReductionDb = 20.0 * std::log10(red);
                size_t over1 = 0, over3 = 0;
                for (float v : gc) over1 += v < 0.891f, over3 += v < 0.708f;
                std::fprintf(stderr, "limiter: %.2f %% of the time over 1 dB, %.3f %% over 3 dB\n",
                             100.0 * double(over1) / double(m.n), 100.0 * double(over3) / double(m.n));
            }
        }
        double l = integratedLufs(m.L.data(), m.R.data(), m.n);
        std::fprintf(stderr, "master pass %d: gain %+.2f dB, loudness %.2f LUFS, max reduction %.2f dB\n",
                     pass, gainDb, l, rep.maxReductionDb);
        rep.lufs = l;
        rep.gainDb = gainDb;
        if (std::abs(l - targetLufs) < 0.05) break;
        gainDb += targetLufs - l;
    }
    rep.truePeakDb = 20.0 * std::log10(truePeakOf(m));
    double sp = 0;
    for (size_t i = 0; i < m.n; ++i) sp = std::max({sp, double(std::abs(m.L[i])), double(std::abs(m.R[i]))});
    rep.samplePeakDb = 20.0 * std::log10(sp);
    return rep;
}

bool writeWav16(const std::string& path, const Mix& m) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    auto u32 = [&](uint32_t v) {
        unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        std::fwrite(b, 1, 4, f);
    };
    auto u16 = [&](uint16_t v) {
        unsigned char b[2] = {uint8_t(v), uint8_t(v >> 8)};
        std::fwrite(b, 1, 2, f);
    };
    uint32_t bytes = uint32_t(m.n * 4);
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);
    u16(2);
    u32(44100);
    u32(44100 * 4);
    u16(4);
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(bytes);
    Rng rng(0xD17E4ull);
    std::vector<unsigned char> buf(m.n * 4);
    for (size_t i = 0; i < m.n; ++i) {
        for (int c = 0; c < 2; ++c) {
            double x = (c ? m.R[i] : m.L[i]) * 32767.0;
            double d = rng.uni() - rng.uni();  // triangular dither, one LSB peak
            if (std::abs(x) >= 1.0) x += d;     // true digital silence stays silent
            long v = std::lround(x);
            v = std::clamp(v, -32768L, 32767L);
            uint16_t u = uint16_t(int16_t(v));
            buf[i * 4 + c * 2] = uint8_t(u);
            buf[i * 4 + c * 2 + 1] = uint8_t(u >> 8);
        }
    }
    bool ok = std::fwrite(buf.data(), 1, buf.size(), f) == buf.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace snd
