// The soundtrack's instruments: each turns one Note into samples in the mix
// (dry, reverb send, echo send). Every voice starts and ends at zero level, so
// nothing clicks at note boundaries; noise comes from a generator seeded by the
// note itself, so a render is the same every time.
#include <algorithm>
#include <cmath>

#include "dsp.hpp"
#include "synth.hpp"
#include "tempo.hpp"

namespace snd {
namespace {

// Adds one synthesised voice per note into a shared Mix. renderNotes first writes the kicks'
// ducking curve into m.duck, then picks a voice function by instrument. Each voice counts time in
// seconds from the note's start, builds its signal from local oscillators, filters and generators,
// and hands every sample to a Writer. The Writer applies ducking and adds the result to the dry,
// reverb and echo buffers, which the effects stage reads afterwards. Voices running at a ducked
// level read m.duck as they go, so the curve must be complete before the first one starts.
struct Sends {
    double rev, dly;
};

// Adds one voice to the mix. Both sends are tapped after panning and ducking, so a ducked voice
// also feeds less into the reverb and echo.
struct Writer {
    Mix& m;
    double gl, gr;
    Sends s;
    double duckDepth;
    Writer(Mix& mix, double pan, Sends sends, double duck = 0.0)
        : m(mix), s(sends), duckDepth(duck) {
        // Equal-power pan, scaled so the centre has unit gain: pan 0 gives an angle of PI/4 and
        // both gains are 1, while pan -1 gives about 1.414 on the left and 0 on the right.
        double a = (std::clamp(pan, -1.0, 1.0) + 1.0) * PI / 4.0;
        gl = std::cos(a) * std::sqrt(2.0);
        gr = std::sin(a) * std::sqrt(2.0);
    }
    // Stereo sample at absolute index i (already panned by the caller).
    void put2(int64_t i, double l, double r) {
        // Voices may start before the mix or ring past its end, and the outside samples are
        // dropped here. The sign test has to come first, because a negative index turns into a
        // huge size_t.
        if (i < 0 || size_t(i) >= m.n) return;
        if (duckDepth > 0) {
            // With a depth of 0.55 and the duck curve at 1, the voice drops to 0.45 of its level.
            double g = 1.0 - duckDepth * m.duck[i];
            l *= g;
            r *= g;
        }
        m.L[i] += float(l);
        m.R[i] += float(r);
        m.revL[i] += float(l * s.rev);
        m.revR[i] += float(r * s.rev);
        m.dlyL[i] += float(l * s.dly);
        m.dlyR[i] += float(r * s.dly);
    }
    void put(int64_t i, double v) { put2(i, v * gl, v * gr); }
};

// Start, instrument and pitch alone decide the seed, so editing a note's velocity or length keeps
// its noise sequence. Pitch counts in sixteenths of a semitone; two notes equal in all three get
// the same noise and add up in phase.
uint64_t seedOf(const Note& n) {
    return uint64_t(n.t0) * 0x9E3779B97F4A7C15ull ^ (uint64_t(n.inst) + 1) * 0xC2B2AE3D27D4EB4Full ^
           uint64_t(n.pitch * 16.0 + 1.0);
}

// Short fade-in and fade-out so a voice never starts or stops on a step.
double edge(double t, double len, double fade = 0.002) {
    double g = 1.0;
    if (t < fade) g = t / fade;
    // Taking the smaller ramp lets the two fades overlap in a voice shorter than both together,
    // and the inner max stops the gain from going negative past len.
    if (len - t < fade) g = std::min(g, std::max(0.0, (len - t) / fade));
    return g;
}

// Filter sweep over the held part, even in octaves rather than in hertz: from 500 to 2000 Hz it
// passes 1000 Hz halfway. A cut1 of zero or less means no sweep, and after note-off the clamp
// holds the end value. cut0 must be above zero, since it is a divisor.
double cutoffAt(const Note& n, double t, double held) {
    double c0 = n.cut0, c1 = n.cut1 > 0 ? n.cut1 : n.cut0;
    double x = held > 0 ? std::clamp(t / held, 0.0, 1.0) : 1.0;
    return c0 * std::pow(c1 / c0, x);
}

void kick(const Note& n, Mix& m) {
    double decay = 0.24 * (n.a > 0 ? n.a : 1.0);
    // The body has only decayed to about a tenth by this point, so edge() is what brings it to
    // zero. With the default decay the voice lasts 0.578 s, whatever the note's t1 is.
    double len = decay * 2.2 + 0.05;
    Writer w(m, 0.0, {0.02, 0.0});
    Rng rng(seedOf(n));
    Svf click;
    click.set(3500, 0.7);
    double ph = 0.0;
    int64_t t0 = int64_t(n.t0);
    for (int64_t i = 0, N = int64_t(len * RATE); i < N; ++i) {
        double t = i / RATE;
        // The pitch drops from 194 Hz at the strike towards 44 Hz. Because the frequency changes
        // at each sample, the phase is summed step by step; computing it as f * t would bend the
        // sweep.
        double f = 44.0 + 120.0 * std::exp(-t / 0.028) + 30.0 * std::exp(-t / 0.25);
        ph += 2.0 * PI * f / RATE;
        double env = std::exp(-t / decay) * edge(t, len, 0.001);
        double body = std::sin(ph) * env;
        // Dividing by tanh(1.6) keeps a full-scale peak at 1, so the drive thickens the body
        // without raising its ceiling.
        body = std::tanh(1.6 * body) / std::tanh(1.6);
        double c = click.high(rng.bi()) * std::exp(-t / 0.004) * 0.5;
        w.put(t0 + i, (body + c) * n.vel * 0.44);
    }
}

void snare(const Note& n, Mix& m) {
    // a stretches the length and both decays together; zero or less means the normal size.
    double k = n.a > 0 ? n.a : 1.0;
    double len = 0.45 * k + 0.02;
    Writer w(m, n.pan, {0.28, 0.0});
    Rng rng(seedOf(n));
    Svf bp, hp;
    bp.set(2200, 0.8);
    hp.set(900, 0.7);
    double p1 = 0, p2 = 0;
    int64_t t0 = int64_t(n.t0);
    for (int64_t i = 0, N = int64_t(len * RATE); i < N; ++i) {
        double t = i / RATE;
        double f1 = 185.0 * (1.0 + 0.3 * std::exp(-t / 0.01));
        p1 += 2.0 * PI * f1 / RATE;
        p2 += 2.0 * PI * 330.0 / RATE;
        double tone = (std::sin(p1) * 0.7 + std::sin(p2) * 0.3) * std::exp(-t / (0.055 * k));
        // One draw feeds both filters, so they shape the same noise. A second draw would also
        // shift the rest of the sequence.
        double nz = rng.bi();
        double noise = (bp.band(nz) * 1.2 + hp.high(nz) * 0.6) * std::exp(-t / (0.13 * k));
        w.put(t0 + i, (tone * 0.55 + noise * 0.75) * edge(t, len, 0.0008) * n.vel * 1.4);
    }
}

// Six detuned squares, as in the classic analogue hat, blended with noise.
void hat(const Note& n, Mix& m, bool open) {
    double decay = open ? 0.22 : 0.035;
    // A closed hat ignores its note length: 10 s is never reached, as len is capped at 5 decays,
    // or 0.175 s. An open hat is choked at t1 over 30 ms, and lasts 1.1 s at most.
    double held = open ? std::max(0.02, (n.t1 - n.t0) / RATE) : 10.0;
    double len = std::min(held + 0.03, decay * 5.0);
    Writer w(m, n.pan, {0.10, 0.0});
    Rng rng(seedOf(n));
    static const double freqs[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    Osc osc[6];
    for (int j = 0; j < 6; ++j) osc[j].phase = rng.uni();
    Svf hp1, hp2, bp, lp;
    hp1.set(7000, 0.7);
    hp2.set(7000, 0.7);
    bp.set(10500, 1.2);
    lp.set(13000, 0.7);  // keep the sizzle out of the top octave
    int64_t t0 = int64_t(n.t0);
    for (int64_t i = 0, N = int64_t(len * RATE); i < N; ++i) {
        double t = i / RATE;
        double metal = 0;
        for (int j = 0; j < 6; ++j) metal += osc[j].pulse(freqs[j] * 1.7, 0.5);
        double x = rng.bi() * 0.7 + metal * 0.08;
        // Two equal highpasses in series give a steeper cut than one, removing the low partials of
        // the squares.
        x = hp2.high(hp1.high(x));
        x = lp.low(x * 0.7 + bp.band(x) * 0.5);
        double env = std::exp(-t / decay);
        if (t > held) env *= std::max(0.0, 1.0 - (t - held) / 0.03);
        w.put(t0 + i, x * env * edge(t, len, 0.0005) * n.vel * 3.0);
    }
}

void crash(const Note& n, Mix& m) {
    double len = 3.0;
    Writer w(m, 0.0, {0.30, 0.0});
    Rng rng(seedOf(n));
    Svf hl, hr, bl, br;
    hl.set(4500, 0.7);
    hr.set(4500, 0.7);
    bl.set(7800, 1.5);
    br.set(6900, 1.5);
    static const double freqs[6] = {233.1, 341.7, 412.3, 587.9, 611.0, 903.2};
    Osc osc[6];
    int64_t t0 = int64_t(n.t0);
    for (int64_t i = 0, N = int64_t(len * RATE); i < N; ++i) {
        double t = i / RATE;
        double metal = 0;
        for (int j = 0; j < 6; ++j) metal += osc[j].pulse(freqs[j] * 2.3, 0.5);
        double env = (std::exp(-t / 0.9) * 0.8 + std::exp(-t / 0.08) * 0.4) * edge(t, len, 0.001);
        // A linear fade over the last half second takes the slow decay down to zero at the fixed
        // length; pan and t1 play no part in this voice.
        if (t > len - 0.5) env *= (len - t) / 0.5;
        // Each side draws its own noise while sharing the metal part, which makes the crash wide
        // but keeps its tone centred.
        double xl = hl.high(rng.bi() + metal * 0.05), xr = hr.high(rng.bi() + metal * 0.05);
        xl += bl.band(xl) * 0.4;
        xr += br.band(xr) * 0.4;
        w.put2(t0 + i, xl * env * n.vel * 0.75, xr * env * n.vel * 0.75);
    }
}

void bass(const Note& n, Mix& m) {
    double held = (n.t1 - n.t0) / RATE;
    Adsr env{0.004, 0.25, 0.75, n.rel > 0 ? n.rel : 0.04};
    double len = env.length(held);
    Writer w(m, 0.0, {0.03, 0.0}, 0.55);
    Osc saw, sub;
    Svf lp;
    double hz = midiHz(n.pitch);
    double envAmt = n.a > 0 ? n.a : 2.5;
    int64_t t0 = int64_t(n.t0);
    for (int64_t i = 0, N = int64_t(len * RATE); i < N; ++i) {
        double t = i / RATE;
        // Filter coefficients are refreshed every 16 samples to save the cost of pow and exp.
        // Sample 0 passes the test too, so the filter is set before its first use. With the
        // default amount the cutoff starts at 3.5 times the swept value and settles in a few
        // tenths of a second.
        if ((i & 15) == 0) lp.set(cutoffAt(n, t, held) * (1.0 + envAmt * std::exp(-t / 0.09)), 1.4);
        double x = saw.saw(hz) * 0.6 + sub.sine(hz) * 0.6;
        double y = lp.low(x);
        y = std::tanh(1.3 * y);
        w.put(t0 + i, y * env.at(t, held) * n.vel * 1.25);
    }
}

void pad(const Note& n, Mix& m) {
    double held = (n.t1 - n.t0) / RATE;
    Adsr env{0.6, 1.5, 0.85, n.rel > 0 ? n.rel : 0.9};
    double len = env.length(held);
    // Here a is the number of voices, cut to a whole number. It must lie between 1 and 9 when
    // given, as the arrays below hold nine.
    int voices = n.a > 0 ? int(n.a) : 5;
    Writer w(m, 0.0, {0.55, 0.12}, 0.35);
    Rng rng(seedOf(n));
    Osc osc[9];
    double det[9], pan[9];
    for (int v = 0; v < voices; ++v) {
        osc[v].phase = rng.uni();
        // Spreads the voices evenly from -1 to 1, five of them at -1, -0.5, 0, 0.5 and 1. The same
        // x sets both detune and pan, so the flattest voice sits hard left and the sharpest hard
        // right.
        double x = voices > 1 ? double(v) / (voices - 1) * 2.0 - 1.0 : 0.0;
        det[v] = std::pow(2.0, x * 0.14 / 12.0);  // +-14 cents
        pan[v] = x;
    }
    Svf fl, fr;
    double hz = midiHz(n.pitch);
    // Voices with unrelated phases add in power, not in amplitude, so dividing by the square root
    // keeps the loudness about level when the voice count changes.
    double norm = 1.0 / std::sqrt(double(voices));
    int64_t t0 = int64_t(n.t0);
    for (int64_t i = 0, N = int64_t(len * RATE); i < N; ++i) {
        double t = i / RATE;
        if ((i & 31) == 0) {
            double c = cutoffAt(n, t, held);
            fl.set(c, 0.9);
            fr.set(c, 0.9);
        }
        double l = 0, r = 0;
        for (int v = 0; v < voices; ++v) {
            double s = osc[v].saw(hz * det[v]);
            double a = (pan[v] + 1.0) * PI / 4.0;
            l += s * std::cos(a);
            r += s * std::sin(a);
        }
        double e = env.at(t, held) * n.vel * norm;
        w.put2(t0 + i, fl.low(l) * e, fr.low(r) * e);
    }
}

// Two instruments share this voice: pluckLead selects a longer, unducked sound with a second saw
// slightly sharp, while the plain arp has a narrower pulse, a saw an octave up and a ducking depth
// of 0.3. Both envelopes are fixed, so the note's rel has no effect.
void arp(const Note& n, Mix& m, bool pluckLead) {
    double held = (n.t1 - n.t0) / RATE;
    Adsr env = pluckLead ? Adsr{0.003, 0.35, 0.45, 0.12} : Adsr{0.003, 0.14, 0.25, 0.07};
    double len = env.length(held);
    Writer w(m, n.pan, pluckLead ? Sends{0.28, 0.30} : Sends{0.22, 0.30}, pluckLead ? 0.0 : 0.3);
    Osc a, b;
    Svf lp;
    double hz = midiHz(n.pitch);
    int64_t t0 = int64_t(n.t0);
    for (int64_t i = 0, N = int64_t(len * RATE); i < N; ++i) {
        double t = i / RATE;
        if ((i & 15) == 0)
            lp.set(cutoffAt(n, t, held) * (1.0 + (pluckLead ? 3.0 : 4.0) * std::exp(-t / 0.07)), 2.2);
        double x = pluckLead ? (a.pulse(hz, 0.5) * 0.7 + b.saw(hz * 1.003) * 0.3) * 1.4
                             : (a.pulse(hz, 0.32) * 0.8 + b.saw(hz * 2.0) * 0.15) * 2.0;
        w.put(t0 + i, lp.low(x) * env.at(t, held) * n.vel);
    }
}

// Carrier with an inharmonic modulator (ratio 3.5) whose index decays: bright
// strike, pure ring. A second pair an octave up adds shimmer.
void bell(const Note& n, Mix& m) {
    double held = (n.t1 - n.t0) / RATE;
    // The ring grows with the held time up to 2 s: a note held for 0.5 s rings 2.1 s more, and one
    // held for 3 s rings 3.6 s more.
    double ring = 1.6 + std::min(held, 2.0);
    double len = held + ring;
    Writer w(m, n.pan, {0.40, 0.28});
    double hz = midiHz(n.pitch);
    double pc = 0, pm = 0, pc2 = 0, pm2 = 0;
    int64_t t0 = int64_t(n.t0);
    for (int64_t i = 0, N = int64_t(len * RATE); i < N; ++i) {
        double t = i / RATE;
        // a narrower strike for high notes keeps the sidebands below Nyquist
        double idx = (0.3 + 2.2 * std::exp(-t / 0.35)) * std::min(1.0, 900.0 / hz);
        double mod = std::sin(pm) * idx;
        double mod2 = std::sin(pm2) * (0.8 * std::exp(-t / 0.15));
        double y = std::sin(pc + mod) * 0.8 + std::sin(pc2 + mod2) * 0.22 * std::exp(-t / 0.4);
        pc += 2 * PI * hz / RATE;
        pm += 2 * PI * hz * 3.5 / RATE;
        pc2 += 2 * PI * hz * 2.0 / RATE;
        // The second modulator runs at the note's own pitch under a carrier at twice that, so its
        // sidebands fall on harmonics of the note, unlike those of the first pair.
        pm2 += 2 * PI * hz * 1.0 / RATE;
        // Wrapping by whole turns leaves the sine unchanged and keeps the phases small, so
        // precision holds through long rings.
        pc = std::fmod(pc, 2 * PI);
        pm = std::fmod(pm, 2 * PI);
        pc2 = std::fmod(pc2, 2 * PI);
        pm2 = std::fmod(pm2, 2 * PI);
        double e = std::exp(-t / (0.9 + 0.25 * held)) * edge(t, len, 0.0015);
        if (t > held) e *= std::max(0.0, 1.0 - (t - held) / ring);  // damped after note-off
        w.put(t0 + i, y * e * n.vel);
    }
}

void lead(const Note& n, Mix& m) {
    double held = (n.t1 - n.t0) / RATE;
    Adsr env{0.012, 0.4, 0.72, n.rel > 0 ? n.rel : 0.16};
    double len = env.length(held);
    // a is the voice count again, from 1 to 7 when given, to fit the arrays below.
    int voices = n.a > 0 ? int(n.a) : 2;
    Writer w(m, n.pan, {0.30, 0.32});
    Rng rng(seedOf(n));
    Osc osc[7];
    double det[7], gl[7], gr[7];
    for (int v = 0; v < voices; ++v) {
        osc[v].phase = rng.uni();
        double x = voices > 1 ? double(v) / (voices - 1) * 2.0 - 1.0 : 0.0;
        // Two voices sit 9 cents either side of the pitch; three or more spread out to 20 cents.
        det[v] = std::pow(2.0, x * (voices > 2 ? 0.2 : 0.09) / 12.0);
        // the detuned voices spread around the note's place in the field
        double a = (std::clamp(n.pan + x * 0.5, -1.0, 1.0) + 1.0) * PI / 4.0;
        gl[v] = std::cos(a) * std::sqrt(2.0);
        gr[v] = std::sin(a) * std::sqrt(2.0);
    }
    Svf lpL, lpR;
    double hz = midiHz(n.pitch);
    double norm = 1.0 / std::sqrt(double(voices));
    int64_t t0 = int64_t(n.t0);
    for (int64_t i = 0, N = int64_t(len * RATE); i < N; ++i) {
        double t = i / RATE;
        if ((i & 15) == 0) {
            double c = cutoffAt(n, t, held) * (1.0 + 1.2 * std::exp(-t / 0.12));
            lpL.set(c, 2.8);
            lpR.set(c, 2.8);
        }
        // Vibrato waits 0.25 s and reaches full depth at 0.65 s, so short notes stay straight. Its
        // depth is about 10 cents, and all voices share it, which keeps their detuning ratios
        // fixed.
        double vib = 1.0 + 0.006 * std::sin(2 * PI * 5.2 * t) * std::clamp((t - 0.25) / 0.4, 0.0, 1.0);
        double l = 0, r = 0;
        for (int v = 0; v < voices; ++v) {
            double x = osc[v].saw(hz * det[v] * vib);
            l += x * gl[v];
            r += x * gr[v];
        }
        double e = env.at(t, held) * n.vel * norm;
        w.put2(t0 + i, lpL.low(l) * e, lpR.low(r) * e);
    }
}

void riser(const Note& n, Mix& m) {
    double held = (n.t1 - n.t0) / RATE;
    double len = held + 0.02;
    Writer w(m, 0.0, {0.45, 0.15});
    // A different seed for the right side gives it separate noise, for width.
    Rng rl(seedOf(n)), rr(seedOf(n) ^ 0x5555);
    Svf fl, fr;
    int64_t t0 = int64_t(n.t0);
    for (int64_t i = 0, N = int64_t(len * RATE); i < N; ++i) {
        double t = i / RATE;
        // The voice runs 20 ms past t1, so the clamp holds level and cutoff at their peak there
        // while edge() fades out over exactly that tail. The note must have a length above zero,
        // as held is the divisor.
        double x = std::clamp(t / held, 0.0, 1.0);
        if ((i & 15) == 0) {
            // Rises from 300 to 9000 Hz evenly in octaves, passing about 1643 Hz halfway, when the
            // squared level is at a quarter.
            double c = 300.0 * std::pow(9000.0 / 300.0, x);
            fl.set(c, 2.5);
            fr.set(c * 1.05, 2.5);
        }
        double e = x * x * edge(t, len, 0.02) * n.vel;
        w.put2(t0 + i, fl.band(rl.bi()) * e, fr.band(rr.bi()) * e);
    }
}

// Worn film: mains-like projector hum with a shutter flutter, dust hiss and
// sparse crackles. Level goes linearly from vel to a over the note.
void film(const Note& n, Mix& m) {
    double held = (n.t1 - n.t0) / RATE;
    Writer w(m, 0.0, {0.08, 0.0});
    Rng rng(seedOf(n));
    Osc hum;
    Svf humLp, hissBp, crackHp;
    humLp.set(420, 0.8);
    hissBp.set(3000, 0.5);
    crackHp.set(1500, 0.7);
    double crack = 0, crackPan = 0;
    int64_t t0 = int64_t(n.t0);
    for (int64_t i = 0, N = int64_t(held * RATE); i < N; ++i) {
        double t = i / RATE;
        double x = t / held;
        // In this voice a is the final level, not an optional setting, so zero means a fade to
        // silence. From vel 0.2 to a 0.6 the level is 0.4 halfway.
        double lvl = (n.vel + (n.a - n.vel) * x) * edge(t, held, 0.05);
        double flutter = 1.0 + 0.25 * std::sin(2 * PI * 24.0 * t);
        double h = humLp.low(hum.saw(50.0)) * 0.35 * flutter;
        double hiss = hissBp.band(rng.bi()) * 0.05 * flutter;
        // This draw happens at each sample, and a hit takes further draws from the same generator,
        // so changing the order or number of draws moves every later crackle.
        if (rng.uni() < 9.0 / RATE) {  // about nine crackles a second
            crack = (0.3 + 0.7 * rng.uni()) * (rng.uni() < 0.5 ? -1 : 1);
            crackPan = rng.bi() * 0.7;
        }
        double c = crackHp.high(crack * rng.bi());
        // A crackle is a burst of noise that falls below a tenth in 32 samples, under a
        // millisecond. A new hit replaces whatever is left of the last one.
        crack *= 0.93;
        double mono = (h + hiss) * lvl * 1.5;
        double cl = c * lvl * 1.4 * (1.0 - crackPan), cr = c * lvl * 1.4 * (1.0 + crackPan);
        w.put2(t0 + i, mono + cl, mono + cr);
    }
}

void clap(const Note& n, Mix& m) {
    double len = 0.35;
    Writer w(m, n.pan, {0.35, 0.0});
    Rng rng(seedOf(n));
    Svf bp, hp;
    bp.set(1300, 1.4);
    hp.set(600, 0.7);
    int64_t t0 = int64_t(n.t0);
    for (int64_t i = 0, N = int64_t(len * RATE); i < N; ++i) {
        double t = i / RATE;
        // bursts at 0, 11 and 22 ms, the last one decaying into the tail
        double env = 0;
        for (int b = 0; b < 3; ++b) {
            double tb = t - b * 0.011;
            // The three bursts are summed. The first two die with a 4 ms time constant, so each is
            // down to about 6 % when the next begins, and they stay distinct; the third takes 90
            // ms.
            if (tb >= 0) env += (b < 2 ? std::exp(-tb / 0.004) : std::exp(-tb / 0.09));
        }
        double x = hp.high(bp.band(rng.bi()));
        w.put(t0 + i, x * env * edge(t, len, 0.0005) * n.vel * 3.2);
    }
}

// A crash played backwards: noise whose level and brightness rise until t1.
void swell(const Note& n, Mix& m) {
    double held = (n.t1 - n.t0) / RATE;
    Writer w(m, 0.0, {0.25, 0.0});
    Rng rl(seedOf(n)), rr(seedOf(n) ^ 0xABCD);
    Svf fl, fr;
    int64_t t0 = int64_t(n.t0);
    for (int64_t i = 0, N = int64_t(held * RATE); i < N; ++i) {
        double t = i / RATE;
        double x = t / held;
        if ((i & 15) == 0) {
            double c = 2000.0 * std::pow(3.0, x);
            fl.set(c, 0.7);
            fr.set(c * 1.03, 0.7);
        }
        // The cubic rise keeps most of the swell near the end: halfway through it is at an eighth.
        // The 4 ms edge then closes it right at t1.
        double e = std::pow(x, 3.0) * edge(t, held, 0.004) * n.vel;
        w.put2(t0 + i, fl.high(rl.bi()) * e, fr.high(rr.bi()) * e);
    }
}

// Sidechain shape: jumps to 1 in 3 ms at each kick, falls back over 40 % of a beat.
void addDuck(const Note& n, Mix& m) {
    // The length is in samples, taken from the tempo of the section in which the kick starts.
    double fall = beatLength(sectionOf(n.t0)) * 0.42;
    int64_t t0 = int64_t(n.t0);
    for (int64_t i = 0; i < int64_t(fall); ++i) {
        int64_t k = t0 + i;
        // Skips instead of stopping, because a kick that starts before the mix can still reach
        // into it.
        if (k < 0 || size_t(k) >= m.n) continue;
        double att = std::min(1.0, i / (0.003 * RATE));
        double x = double(i) / fall;
        double s = att * (1.0 - x) * (1.0 - x) * (0.5 + 0.5 * std::cos(PI * x));
        // Keeping the larger value stops overlapping kicks from adding up, and with velocity
        // capped at 1 a kick never pushes the curve past 1. A Writer's gain therefore stays at or
        // above 1 minus its depth.
        m.duck[k] = std::max(m.duck[k], float(s * std::min(1.0, n.vel)));
    }
}

}  // namespace

void renderNotes(const std::vector<Note>& notes, Mix& mix) {
    // A separate pass, because a pad or bass note earlier in the list may still sound when a later
    // kick lands. Without kicks in the list, as when main renders another instrument alone, no
    // ducking is added.
    for (const Note& n : notes)
        if (n.inst == Inst::Kick) addDuck(n, mix);
    for (const Note& n : notes) {
        switch (n.inst) {
            case Inst::Kick: kick(n, mix); break;
            case Inst::Snare: snare(n, mix); break;
            case Inst::HatC: hat(n, mix, false); break;
            case Inst::HatO: hat(n, mix, true); break;
            case Inst::Crash: crash(n, mix); break;
            case Inst::Bass: bass(n, mix); break;
            case Inst::Pad: pad(n, mix); break;
            case Inst::Arp: arp(n, mix, false); break;
            case Inst::Pluck: arp(n, mix, true); break;
            case Inst::Bell: bell(n, mix); break;
            case Inst::Lead: lead(n, mix); break;
            case Inst::Riser: riser(n, mix); break;
            case Inst::Film: film(n, mix); break;
            case Inst::Clap: clap(n, mix); break;
            case Inst::Swell: swell(n, mix); break;
        }
    }
}

}  // namespace snd
