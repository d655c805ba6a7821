// Signal-processing building blocks of the soundtrack synthesizer: a seeded
// noise source, band-limited oscillators, envelopes, filters, a stereo
// reverb, and a BS.1770 loudness meter. Header-only so tests can use the
// pieces directly. Everything is deterministic: no clocks, no global state.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace snd {

constexpr double RATE = 44100.0;
constexpr double PI = 3.14159265358979323846;

inline double midiHz(double m) { return 440.0 * std::pow(2.0, (m - 69.0) / 12.0); }
inline double dbGain(double db) { return std::pow(10.0, db / 20.0); }

// xorshift64* noise: same sequence for the same seed on every machine.
struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed = 0x9E3779B97F4A7C15ull) : s(seed ? seed : 1) {}
    uint64_t next() {
        s ^= s >> 12;
        s ^= s << 25;
        s ^= s >> 27;
        return s * 0x2545F4914F6CDD1Dull;
    }
    double uni() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }  // [0, 1)
    double bi() { return uni() * 2.0 - 1.0; }                                   // [-1, 1)
};

// Correction residual that removes the aliasing of a unit step inside one
// sample of the discontinuity.
inline double polyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// Saw, square or pulse with PolyBLEP edges; phase in [0, 1).
struct Osc {
    double phase = 0.0;
    double saw(double hz) {
        double dt = hz / RATE;
        double v = 2.0 * phase - 1.0 - polyBlep(phase, dt);
        advance(dt);
        return v;
    }
    double pulse(double hz, double width) {
        double dt = hz / RATE;
        double v = phase < width ? 1.0 : -1.0;
        v += polyBlep(phase, dt);
        double t2 = phase - width;
        if (t2 < 0.0) t2 += 1.0;
        v -= polyBlep(t2, dt);
        advance(dt);
        return v - (2.0 * width - 1.0);  // remove the DC of an uneven pulse
    }
    double sine(double hz) {
        double v = std::sin(2.0 * PI * phase);
        advance(hz / RATE);
        return v;
    }
    void advance(double dt) {
        phase += dt;
        phase -= std::floor(phase);
    }
};

// Attack-decay-sustain-release with linear attack and exponential segments.
// Release starts from whatever level the note reached, so a note cut during
// its attack ends without a step.
struct Adsr {
    double a, d, s, r;  // seconds, seconds, level, seconds
    // Level at time t after note-on for a note held for `held` seconds.
    double at(double t, double held) const {
        auto pre = [&](double x) {
            if (x < a) return x / a;
            double k = std::exp(-(x - a) / std::max(d, 1e-4) * 4.0);
            return s + (1.0 - s) * k;
        };
        if (t < held) return pre(t);
        double from = pre(held);
        double x = (t - held) / std::max(r, 1e-4);
        if (x >= 1.0) return 0.0;
        // exponential fall reaching exactly zero at the end of the release
        double e = (std::exp(-5.0 * x) - std::exp(-5.0)) / (1.0 - std::exp(-5.0));
        return from * e;
    }
    double length(double held) const { return held + r; }
};

// Trapezoidal state-variable filter (zero-delay feedback): stays stable and
// click-free while cutoff and resonance move every sample.
struct Svf {
    double ic1 = 0.0, ic2 = 0.0;
    double a1 = 0, a2 = 0, a3 = 0, k = 1;
    void set(double hz, double q) {
        hz = std::clamp(hz, 10.0, RATE * 0.45);
        double g = std::tan(PI * hz / RATE);
        k = 1.0 / q;
        a1 = 1.0 / (1.0 + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    struct Out {
        double low, band, high;
    };
    Out run(double v0) {
        double v3 = v0 - ic2;
        double v1 = a1 * ic1 + a2 * v3;
        double v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2.0 * v1 - ic1;
        ic2 = 2.0 * v2 - ic2;
        return {v2, v1, v0 - k * v1 - v2};
    }
    double low(double x) { return run(x).low; }
    double high(double x) { return run(x).high; }
    double band(double x) { return run(x).band; }
};

// Direct-form biquad, used for fixed filters (K-weighting, DC removal).
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double z1 = 0, z2 = 0;
    double run(double x) {
        double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
    static Biquad lowpass(double hz, double q) {
        double w = 2.0 * PI * hz / RATE, c = std::cos(w), al = std::sin(w) / (2.0 * q);
        double a0 = 1.0 + al;
        Biquad f;
        f.b0 = (1.0 - c) / 2.0 / a0;
        f.b1 = (1.0 - c) / a0;
        f.b2 = (1.0 - c) / 2.0 / a0;
        f.a1 = -2.0 * c / a0;
        f.a2 = (1.0 - al) / a0;
        return f;
    }
    static Biquad highpass(double hz, double q) {
        double w = 2.0 * PI * hz / RATE, c = std::cos(w), al = std::sin(w) / (2.0 * q);
        double a0 = 1.0 + al;
        Biquad f;
        f.b0 = (1.0 + c) / 2.0 / a0;
        f.b1 = -(1.0 + c) / a0;
        f.b2 = (1.0 + c) / 2.0 / a0;
        f.a1 = -2.0 * c / a0;
        f.a2 = (1.0 - al) / a0;
        return f;
    }
};

// One-pole low-pass, for damping inside feedback loops.
struct OnePole {
    double z = 0.0, c = 0.0;
    void set(double hz) { c = std::exp(-2.0 * PI * hz / RATE); }
    double run(double x) { return z = x * (1.0 - c) + z * c; }
};

// Schroeder-Moorer stereo reverb: eight damped combs and four all-passes per
// side, the right side's delays slightly longer for width.
class Reverb {
public:
    Reverb(double room, double damp) {
        static const int combs[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
        static const int alls[4] = {556, 441, 341, 225};
        for (int side = 0; side < 2; ++side) {
            for (int i = 0; i < 8; ++i) comb_[side][i].init(combs[i] + side * 23, room, damp);
            for (int i = 0; i < 4; ++i) all_[side][i].init(alls[i] + side * 23);
        }
    }
    void run(double inL, double inR, double& outL, double& outR) {
        double in = (inL + inR) * 0.5;
        double o[2] = {0, 0};
        for (int side = 0; side < 2; ++side) {
            for (auto& c : comb_[side]) o[side] += c.run(in);
            for (auto& a : all_[side]) o[side] = a.run(o[side]);
        }
        outL = o[0];
        outR = o[1];
    }

private:
    struct Comb {
        std::vector<double> buf;
        size_t i = 0;
        double fb = 0, damp = 0, store = 0;
        void init(int n, double room, double d) {
            buf.assign(n, 0.0);
            fb = room;
            damp = d;
        }
        double run(double x) {
            double y = buf[i];
            store = y * (1.0 - damp) + store * damp;
            buf[i] = x + store * fb;
            if (++i == buf.size()) i = 0;
            return y;
        }
    };
    struct AllPass {
        std::vector<double> buf;
        size_t i = 0;
        void init(int n) { buf.assign(n, 0.0); }
        double run(double x) {
            double b = buf[i];
            buf[i] = x + b * 0.5;
            if (++i == buf.size()) i = 0;
            return b - x;
        }
    };
    Comb comb_[2][8];
    AllPass all_[2][4];
};

// ITU-R BS.1770 K-weighting for 44.1 kHz (pre-filter shelf plus RLB high-pass,
// derived from the analog prototypes the standard's 48 kHz values come from).
inline void kWeighting(Biquad& shelf, Biquad& hp) {
    double f0 = 1681.974450955533, G = 3.999843853973347, Q = 0.7071752369554196;
    double K = std::tan(PI * f0 / RATE);
    double Vh = std::pow(10.0, G / 20.0), Vb = std::pow(Vh, 0.4996667741545416);
    double a0 = 1.0 + K / Q + K * K;
    shelf = Biquad{};
    shelf.b0 = (Vh + Vb * K / Q + K * K) / a0;
    shelf.b1 = 2.0 * (K * K - Vh) / a0;
    shelf.b2 = (Vh - Vb * K / Q + K * K) / a0;
    shelf.a1 = 2.0 * (K * K - 1.0) / a0;
    shelf.a2 = (1.0 - K / Q + K * K) / a0;
    f0 = 38.13547087602444;
    Q = 0.5003270373238773;
    K = std::tan(PI * f0 / RATE);
    hp = Biquad{};
    hp.b0 = 1.0;
    hp.b1 = -2.0;
    hp.b2 = 1.0;
    hp.a1 = 2.0 * (K * K - 1.0) / (1.0 + K / Q + K * K);
    hp.a2 = (1.0 - K / Q + K * K) / (1.0 + K / Q + K * K);
}

// Mean-square power of K-weighted stereo in 400 ms blocks with 75 % overlap.
inline std::vector<double> loudnessBlocks(const float* L, const float* R, size_t n) {
    Biquad s[2], h[2];
    kWeighting(s[0], h[0]);
    kWeighting(s[1], h[1]);
    const size_t hop = size_t(RATE * 0.1);
    std::vector<double> hops;
    double acc = 0.0;
    size_t count = 0;
    for (size_t i = 0; i < n; ++i) {
        double l = h[0].run(s[0].run(L[i]));
        double r = h[1].run(s[1].run(R[i]));
        acc += l * l + r * r;
        if (++count == hop) {
            hops.push_back(acc / double(hop));
            acc = 0.0;
            count = 0;
        }
    }
    std::vector<double> blocks;
    for (size_t i = 0; i + 4 <= hops.size(); ++i)
        blocks.push_back((hops[i] + hops[i + 1] + hops[i + 2] + hops[i + 3]) / 4.0);
    return blocks;
}

inline double blockLufs(double power) { return -0.691 + 10.0 * std::log10(std::max(power, 1e-20)); }

// Gated integrated loudness in LUFS; -70 for silence.
inline double integratedLufs(const float* L, const float* R, size_t n) {
    auto blocks = loudnessBlocks(L, R, n);
    double sum = 0.0;
    size_t cnt = 0;
    for (double b : blocks)
        if (blockLufs(b) > -70.0) sum += b, ++cnt;
    if (!cnt) return -70.0;
    double rel = blockLufs(sum / double(cnt)) - 10.0;
    sum = 0.0;
    cnt = 0;
    for (double b : blocks)
        if (blockLufs(b) > -70.0 && blockLufs(b) > rel) sum += b, ++cnt;
    return cnt ? blockLufs(sum / double(cnt)) : -70.0;
}

// Peak of the signal reconstructed between samples: each sample plus three
// positions in between, interpolated with a windowed sinc (4x oversampling).
struct TruePeak {
    static constexpr int TAPS = 16;  // per side
    double coef[3][2 * TAPS];
    TruePeak() {
        for (int p = 0; p < 3; ++p) {
            double frac = (p + 1) / 4.0;
            for (int j = 0; j < 2 * TAPS; ++j) {
                double x = double(j - TAPS + 1) - frac;  // distance to tap
                double w = 0.5 + 0.5 * std::cos(PI * x / (TAPS + 0.5));
                double s = std::abs(x) < 1e-12 ? 1.0 : std::sin(PI * x) / (PI * x);
                coef[p][j] = s * w;
            }
        }
    }
    // Largest absolute value around sample i (i and the points after it).
    double at(const float* x, size_t n, size_t i) const {
        double best = std::abs(double(x[i]));
        for (int p = 0; p < 3; ++p) {
            double acc = 0.0;
            for (int j = 0; j < 2 * TAPS; ++j) {
                long k = long(i) + j - TAPS + 1;
                if (k >= 0 && size_t(k) < n) acc += coef[p][j] * x[k];
            }
            best = std::max(best, std::abs(acc));
        }
        return best;
    }
};

}  // namespace snd
