// The arrangement of "Ombrelune": which notes each of the twenty sections
// plays. D minor, one chord per bar, a seven-note motif that returns on bell,
// saw lead, square pluck and unison lead, and a lift to F major at the climax.
// Positions are (section, beat) pairs turned into samples by the tempo map, so
// every section's downbeat lands on its cue.
#include <algorithm>
#include <array>
#include <cmath>

#include "dsp.hpp"
#include "synth.hpp"
#include "tempo.hpp"

namespace snd {
namespace {

struct Chord {
    int root;  // pitch class, C = 0
    bool minor;
    int pc(int i) const { return (root + (i == 0 ? 0 : i == 1 ? (minor ? 3 : 4) : 7)) % 12; }
};
constexpr Chord D_MINOR{2, true}, G_MINOR{7, true}, B_FLAT_MAJOR{10, false}, F_MAJOR{5, false}, C_MAJOR{0, false}, A_MAJOR{9, false};

using Bars = std::array<Chord, 4>;
constexpr Bars MAIN{D_MINOR, B_FLAT_MAJOR, F_MAJOR, C_MAJOR};
constexpr Bars TURN{D_MINOR, G_MINOR, B_FLAT_MAJOR, A_MAJOR};
constexpr Bars DARK{D_MINOR, B_FLAT_MAJOR, G_MINOR, A_MAJOR};
constexpr Bars LIFT{F_MAJOR, D_MINOR, B_FLAT_MAJOR, C_MAJOR};
constexpr Bars LIFT_HOME{F_MAJOR, D_MINOR, B_FLAT_MAJOR, A_MAJOR};

// A melody note in scale degrees of D natural minor (0 = D5).
struct MNote {
    double beat, dur;
    int degree;
};

// The motif, over the first two bars of a progression: a rising D minor
// arpeggio that leaps to A5 on the last beat and settles back through G to F.
const std::vector<MNote> MOTIF = {{0, .75, -3}, {.75, .75, 0}, {1.5, 1, 2}, {2.5, .5, 1},
                                   {3, 2.5, 4},  {5.5, .5, 3},  {6, 2, 2}};
// Its answers over bars three and four, one for each pair of closing chords:
// F - C, Bb - A, Gm - A and Bb - C. Each keeps the motif's rhythm and its
// rise to a peak on the second half of beat two.
const std::vector<MNote> ANSWER = {{8, .75, -1}, {8.75, .75, 2}, {9.5, 1, 4}, {10.5, .5, 3},
                                    {11, 2.5, 1}, {13.5, .5, 0},  {14, 2, -1}};
const std::vector<MNote> ANSWER_TURN = {{8, .75, 0}, {8.75, .75, 2}, {9.5, 1, 5}, {10.5, .5, 4},
                                        {11, 1, 2},  {12, 1.5, 1},   {13.5, .5, 0}, {14, 2, -1}};
const std::vector<MNote> ANSWER_DARK = {{8, .75, -2}, {8.75, .75, 0}, {9.5, 1, 3}, {10.5, .5, 2},
                                        {11, 1, 0},   {12, 1.5, 1},   {13.5, .5, 0}, {14, 2, -1}};
const std::vector<MNote> ANSWER_LIFT = {{8, .75, 0}, {8.75, .75, 2}, {9.5, 1, 5}, {10.5, .5, 4},
                                        {11, 1, 2},  {12, 1.5, 3},   {13.5, .5, 2}, {14, 2, 1}};

// Arpeggios alternate between the two sides.
constexpr double ARP_PAN = 0.8;

// The arrangement's dynamic curve, in dB per section (every note takes the
// level of the section it starts in): the beat enters softly, the globe and
// plasma sections and the variations (11, 12) are thinner, the builds (14
// and 16) rise through their sections by BUILD_RISE, and the climax (17, 18)
// stands clearly above everything around it.
constexpr std::array<double, SECTIONS> SECTION_LEVEL = {-3,   -3, -2.5, -3,   -3, -5,   -3, -3.5, -6, -3.5,
                                                         -3.5, -5, -6,   -4.5, -2, -3.5, 0,  1,    1,  -2.5};
constexpr double BUILD_RISE = 4.0;  // dB from a build's first beat to its last

double levelAt(double t) {
    const int s = sectionOf(t);
    double db = SECTION_LEVEL[s];
    if (s == 14 || s == 16) db -= BUILD_RISE * (1.0 - beatOf(t) / BEATS[s]);
    return dbGain(db);
}

int degreeToMidi(int d) {
    static const int off[7] = {0, 2, 3, 5, 7, 8, 10};
    int oct = (d >= 0 ? d / 7 : -((-d + 6) / 7));
    int idx = d - oct * 7;
    return 74 + 12 * oct + off[idx];
}

class Score {
public:
    std::vector<Note> notes;

    // Sample position of a beat counted from a section's downbeat; beats past
    // the section's end continue into the following sections at their tempo.
    static double T(int sec, double beat) {
        while (sec < SECTIONS - 1 && beat >= BEATS[sec]) {
            beat -= BEATS[sec];
            ++sec;
        }
        return at(sec, beat);
    }

    Rng rng{0x0B5E7u};
    double human(double v, double amount = 0.06) { return v * (1.0 + amount * rng.bi()); }

    void add(Inst inst, int sec, double b0, double b1, double pitch, double vel, double pan = 0,
             double cut0 = 0, double cut1 = 0, double a = 0, double rel = 0) {
        const double t0 = T(sec, b0);
        Note n{inst, t0, T(sec, b1), pitch, vel * levelAt(t0), pan, cut0, cut1, a, rel};
        notes.push_back(n);
    }

    // Chord timeline for fitting melodies: C becomes C# over an A major chord.
    struct Span {
        double t0;
        Chord c;
    };
    std::vector<Span> spans;
    void chord(int sec, double beat, Chord c) { spans.push_back({T(sec, beat), c}); }
    void progression(int sec, const Bars& bars) {
        for (int i = 0; i < 4; ++i) chord(sec, i * 4.0, bars[i]);
    }
    Chord chordAt(double t) const {
        Chord c = D_MINOR;
        for (const auto& s : spans)
            if (s.t0 <= t + 1.0) c = s.c;
        return c;
    }
    int fit(int midi, double t) const {
        Chord c = chordAt(t);
        if (c.root == 9 && !c.minor && midi % 12 == 0) return midi + 1;
        return midi;
    }

    // ---- parts -------------------------------------------------------------

    void kicks(int sec, double from, double to, double step, double vel) {
        for (double b = from; b < to - 1e-9; b += step) add(Inst::Kick, sec, b, b + 0.5, 0, human(vel, 0.03));
    }
    void hats(int sec, double from, double to, double step, double vel, bool offbeatOnly = false) {
        for (double b = from; b < to - 1e-9; b += step) {
            double f = b - std::floor(b);
            if (offbeatOnly && std::abs(f - 0.5) > 1e-9) continue;
            double accent = std::abs(f - 0.5) < 1e-9 ? 1.0 : (f < 1e-9 ? 0.7 : 0.5);
            add(Inst::HatC, sec, b, b + 0.1, 0, human(vel * accent, 0.12), 0.35);
        }
    }
    void openHats(int sec, double from, double to, double vel) {
        for (double b = from + 0.5; b < to; b += 1.0) add(Inst::HatO, sec, b, b + 0.45, 0, human(vel, 0.08), -0.4);
    }
    void snares(int sec, std::initializer_list<double> beats, double vel, double decay = 1.0) {
        for (double b : beats) add(Inst::Snare, sec, b, b + 0.3, 0, human(vel, 0.04), 0.05, 0, 0, decay);
    }
    void backbeat(int sec, double vel) {
        for (double bar = 0; bar < BEATS[sec] - 1e-9; bar += 4) snares(sec, {bar + 1, bar + 3}, vel);
    }
    // Ghost notes and a pushed kick that keep a straight four-on-the-floor
    // from sounding mechanical: quiet snares on the last sixteenth of beats
    // two and four, and an extra kick before the second and fourth downbeats.
    void groove(int sec, double vel) {
        for (double bar = 0; bar < BEATS[sec] - 1e-9; bar += 4) {
            snares(sec, {bar + 1.75}, vel * 0.22, 0.5);
            if (int(bar / 4) % 2 == 1) snares(sec, {bar + 3.75}, vel * 0.3, 0.5);
            if (int(bar / 4) % 2 == 0) add(Inst::Kick, sec, bar + 3.5, bar + 4, 0, vel * 0.55);
        }
    }
    void crash(int sec, double beat, double vel) { add(Inst::Crash, sec, beat, beat + 4, 0, vel); }
    void claps(int sec, double vel) {
        for (double bar = 0; bar < BEATS[sec] - 1e-9; bar += 4)
            for (double b : {bar + 1, bar + 3}) add(Inst::Clap, sec, b, b + 0.3, 0, human(vel, 0.05), -0.1);
    }
    // A reversed cymbal rising into the next section's downbeat.
    void swellInto(int next, double beats, double vel) {
        int sec = next - 1;
        add(Inst::Swell, sec, BEATS[sec] - beats, BEATS[sec], 0, vel);
    }
    // One long high note per bar on the chord's third, above the lead.
    void descant(int sec, const Bars& bars, double vel) {
        for (int bar = 0; bar < 4; ++bar) {
            int m = 81 + ((bars[bar].pc(1) - 81 % 12) + 12) % 12;  // A5 .. G#6
            add(Inst::Bell, sec, bar * 4.0 + 0.5, bar * 4.0 + 3.5, m, vel, bar % 2 ? 0.4 : -0.4);
        }
    }

    static int bassRoot(const Chord& c) {
        int m = 36 + c.root;           // C2 .. B2
        return m > 44 ? m - 12 : m;    // keep within A1 .. G#2
    }

    // style: 0 offbeat eighths, 1 eighths with octave, 2 driving sixteenths,
    // 3 long notes, 4 half-time syncopation
    void bassLine(int sec, const Bars& bars, int style, double vel, double cut0, double cut1 = 0) {
        if (cut1 <= 0) cut1 = cut0;
        for (int bar = 0; bar < 4; ++bar) {
            int r = bassRoot(bars[bar]);
            double b0 = bar * 4.0;
            auto cut = [&](double b) { return cut0 * std::pow(cut1 / cut0, b / 16.0); };
            auto note = [&](double b, double len, int m, double v) {
                add(Inst::Bass, sec, b0 + b, b0 + b + len, m, human(vel * v, 0.05), 0, cut(b0 + b), 0, 0);
            };
            switch (style) {
                case 0:
                    for (int i = 0; i < 4; ++i) note(i + 0.5, 0.4, r, 1.0);
                    break;
                case 1:
                    for (int i = 0; i < 8; ++i) note(i * 0.5, 0.4, r + ((i % 4 == 3) ? 12 : 0), i % 2 ? 1.0 : 0.8);
                    break;
                case 2:
                    for (int i = 0; i < 16; ++i) {
                        if (i % 4 == 0) continue;  // the kick owns the beat
                        int m = r + ((i % 8 == 6) ? 12 : (i % 8 == 7 ? 7 : 0));
                        note(i * 0.25, 0.2, m, (i % 2) ? 0.85 : 1.0);
                    }
                    break;
                case 3:
                    note(0, 3.6, r, 1.0);
                    break;
                case 4:
                    note(0, 1.3, r, 1.0);
                    note(1.5, 0.4, r + 12, 0.8);
                    note(2.5, 1.2, r, 0.9);
                    break;
            }
        }
    }

    // Close-position triad between G3 and F#4, plus the root below.
    void pads(int sec, const Bars& bars, double vel, double cut0, double cut1, double barsLen = 4.0,
              int voices = 5, bool high = false) {
        for (int bar = 0; bar < 4; ++bar) {
            double b0 = bar * barsLen, b1 = b0 + barsLen;
            double c0 = cut0 * std::pow(cut1 / cut0, bar / 4.0), c1 = cut0 * std::pow(cut1 / cut0, (bar + 1) / 4.0);
            padChord(sec, b0, b1, bars[bar], vel, c0, c1, voices, high);
        }
    }
    // A release of 0 keeps the pad's own (short enough that one bar's chord
    // does not smear into the next); the quiet sections let chords ring longer.
    void padChord(int sec, double b0, double b1, const Chord& c, double vel, double c0, double c1, int voices = 5,
                  bool high = false, bool add9 = false, double rel = 0) {
        for (int i = 0; i < 3; ++i) {
            int m = 55 + ((c.pc(i) - 55 % 12) + 12) % 12;  // G3 .. F#4
            add(Inst::Pad, sec, b0, b1, m, vel, 0, c0, c1, voices, rel);
        }
        add(Inst::Pad, sec, b0, b1, 43 + ((c.root - 43 % 12) + 12) % 12, vel * 0.8, 0, c0, c1, 3, rel);
        if (high) add(Inst::Pad, sec, b0, b1, 67 + ((c.pc(1) - 67 % 12) + 12) % 12, vel * 0.6, 0, c0, c1, voices, rel);
        if (add9) add(Inst::Pad, sec, b0, b1, 64, vel * 0.55, 0, c0, c1, voices, rel);
    }

    // Chord tones rising and falling over two octaves from octave `base`.
    void arpeggio(int sec, const Bars& bars, double step, double vel, double cut0, double cut1, int base = 62) {
        static const int shape[8] = {0, 1, 2, 3, 4, 3, 2, 1};
        for (int bar = 0; bar < 4; ++bar) {
            const Chord& c = bars[bar];
            int tones[5];
            for (int i = 0; i < 5; ++i) {
                int pc = c.pc(i % 3);
                int m = base + ((pc - base % 12) + 12) % 12 + (i / 3) * 12;
                tones[i] = m;
            }
            std::sort(tones, tones + 5);
            int k = 0;
            for (double b = 0; b < 4.0 - 1e-9; b += step, ++k) {
                double beat = bar * 4.0 + b;
                double cut = cut0 * std::pow(cut1 / cut0, beat / 16.0);
                double accent = (std::abs(b - std::floor(b)) < 1e-9) ? 1.0 : 0.75;
                add(Inst::Arp, sec, beat, beat + step * 0.8, tones[shape[k % 8]], human(vel * accent, 0.08),
                    (k % 2 ? ARP_PAN : -ARP_PAN), cut, 0);
            }
        }
    }

    // A phrase in any instrument: degree shift moves it along the scale,
    // `scale` slows it down, `legato` ties notes to the next one.
    void phrase(Inst inst, int sec, double b0, const std::vector<MNote>& ph, int shift, int octave, double vel,
                double cut0, double cut1, double a = 0, double scale = 1.0, bool legato = true, double pan = 0) {
        for (size_t i = 0; i < ph.size(); ++i) {
            double s = b0 + ph[i].beat * scale - ph.front().beat * scale;
            // legato notes end just before the next one; detached ones after 90 %
            double e = legato ? s + ph[i].dur * scale - 0.02 : s + 0.9 * ph[i].dur * scale;
            double t = T(sec, s);
            int m = fit(degreeToMidi(ph[i].degree + shift) + 12 * octave, t);
            double frac = (s - b0) / std::max(1.0, (ph.back().beat + ph.back().dur - ph.front().beat) * scale);
            double cut = cut0 > 0 ? cut0 * std::pow(cut1 / cut0, frac) : 0.0;  // 0: no filter (bell)
            add(inst, sec, s, e, m, human(vel, 0.04), pan, cut, cut, a);
        }
    }
    void motifAndAnswer(Inst inst, int sec, const std::vector<MNote>& answer, int octave, double vel,
                        double cut0, double cut1, double a = 0, double pan = 0) {
        phrase(inst, sec, 0, MOTIF, 0, octave, vel, cut0, cut1, a, 1.0, true, pan);
        phrase(inst, sec, 8, answer, 0, octave, vel, cut1, cut1, a, 1.0, true, pan);
    }

    void riser(int sec, double b0, double b1, double vel) { add(Inst::Riser, sec, b0, b1, 0, vel); }
    void filmBed(int sec, double b0, double b1, double v0, double v1) {
        add(Inst::Film, sec, b0, b1, 0, v0, 0, 0, 0, v1);
    }

    // ---- the sections --------------------------------------------------------

    void build() {
        // 0: worn film, a pad on D minor (add 9), turning to B flat for the pickup.
        filmBed(0, 0, 12, 0.35, 0.3);
        padChord(0, 0, 8, D_MINOR, 0.16, 350, 900, 5, false, true, 1.6);
        padChord(0, 8, 12, B_FLAT_MAJOR, 0.16, 900, 1200, 5, false, false, 1.2);
        add(Inst::Bass, 0, 0, 7.5, 38, 0.10, 0, 150, 200, 0.01);
        riser(0, 8, 12, 0.06);

        // 1: the film clears; pad, arpeggio, the motif on the bell; A major pulls into the beat.
        filmBed(1, 0, 10, 0.3, 0.0);
        {
            const Bars five{D_MINOR, B_FLAT_MAJOR, F_MAJOR, C_MAJOR};
            for (int i = 0; i < 4; ++i) chord(1, i * 4.0, five[i]);
            chord(1, 16, A_MAJOR);
            pads(1, five, 0.17, 900, 1800);
            padChord(1, 16, 20, A_MAJOR, 0.17, 1800, 2600);
            arpeggio(1, five, 0.5, 0.10, 700, 1600);
            for (int k = 0; k < 8; ++k) {
                static const int tones[8] = {57, 61, 64, 69, 64, 61, 64, 69};
                add(Inst::Arp, 1, 16 + k * 0.5, 16.4 + k * 0.5, tones[k], human(0.1), k % 2 ? ARP_PAN : -ARP_PAN,
                    1700 + k * 100.0);
            }
            phrase(Inst::Bell, 1, 0, MOTIF, 0, 0, 0.22, 0, 0, 0, 1.0, true, -0.1);
            phrase(Inst::Bell, 1, 8, ANSWER, 0, 0, 0.2, 0, 0, 0, 1.0, true, 0.1);
            add(Inst::Bell, 1, 16, 19, 76, 0.14, 0.3);  // E5 over A
            for (int bar = 0; bar < 5; ++bar) {
                int r = bassRoot(bar < 4 ? five[bar] : A_MAJOR);
                add(Inst::Bass, 1, bar * 4.0, bar * 4.0 + 3.8, r, 0.16, 0, 220, 320, 0.5);
            }
            riser(1, 16, 20, 0.12);
            snares(1, {19.0, 19.25, 19.5, 19.75}, 0.12, 0.6);
        }

        // 2: the globe; the beat enters.
        progression(2, MAIN);
        crash(2, 0, 0.25);
        kicks(2, 0, 16, 1, 0.95);
        hats(2, 0, 16, 0.5, 0.16, true);
        bassLine(2, MAIN, 0, 0.42, 380, 600);
        pads(2, MAIN, 0.15, 1400, 2000);
        arpeggio(2, MAIN, 0.5, 0.08, 1200, 2200);
        phrase(Inst::Bell, 2, 8, ANSWER, 0, 1, 0.08, 0, 0, 0, 1.0, true, 0.3);
        swellInto(3, 2, 0.12);

        // 3: globe into fire: snare, and the motif on a filtered saw lead.
        progression(3, MAIN);
        crash(3, 0, 0.18);
        kicks(3, 0, 16, 1, 0.95);
        hats(3, 0, 16, 0.5, 0.16);
        backbeat(3, 0.5);
        bassLine(3, MAIN, 1, 0.42, 420, 800);
        pads(3, MAIN, 0.13, 1500, 2200);
        motifAndAnswer(Inst::Lead, 3, ANSWER, 0, 0.2, 700, 2600);

        // 4: globe and fire half and half: the turn towards the dominant.
        progression(4, TURN);
        crash(4, 0, 0.2);
        kicks(4, 0, 16, 1, 0.95);
        hats(4, 0, 16, 0.25, 0.14);
        backbeat(4, 0.52);
        groove(4, 0.9);
        snares(4, {14.5, 15.0, 15.5, 15.75}, 0.3, 0.7);
        bassLine(4, TURN, 1, 0.42, 450, 900);
        pads(4, TURN, 0.13, 1800, 2600);
        arpeggio(4, TURN, 0.25, 0.05, 1500, 3000, 74);
        motifAndAnswer(Inst::Lead, 4, ANSWER_TURN, 0, 0.21, 1600, 3200);

        // 5: the globe alone, thinned out: the bell takes the motif back over the
        // pad, off-beat hats, a snare on every fourth beat.
        progression(5, MAIN);
        crash(5, 0, 0.18);
        kicks(5, 0, 16, 1, 0.9);
        hats(5, 0, 16, 0.5, 0.15, true);
        snares(5, {3, 7, 11, 15}, 0.4);
        bassLine(5, MAIN, 0, 0.42, 420, 520);
        pads(5, MAIN, 0.15, 2000, 1500);
        motifAndAnswer(Inst::Bell, 5, ANSWER, 0, 0.2, 0, 0, 0, -0.15);

        // 6: the tunnel: sixteenth hats, driving bass.
        progression(6, DARK);
        crash(6, 0, 0.28);
        kicks(6, 0, 16, 1, 1.0);
        hats(6, 0, 16, 0.25, 0.17);
        backbeat(6, 0.55);
        bassLine(6, DARK, 2, 0.42, 500, 1100);
        pads(6, DARK, 0.11, 1000, 1600);
        arpeggio(6, DARK, 0.25, 0.07, 1000, 2500, 62);
        phrase(Inst::Pluck, 6, 0, MOTIF, 0, 0, 0.1, 1400, 1800, 0, 1.0, false, 0.2);
        phrase(Inst::Pluck, 6, 8, ANSWER_DARK, 0, 0, 0.12, 1800, 2400, 0, 1.0, false, 0.2);
        swellInto(7, 2, 0.12);

        // 7: the tunnel on film: the same drive with the projector back, saw motif.
        progression(7, DARK);
        crash(7, 0, 0.2);
        filmBed(7, 0, 16, 0.12, 0.18);
        kicks(7, 0, 16, 1, 1.0);
        hats(7, 0, 16, 0.25, 0.17);
        openHats(7, 0, 16, 0.1);
        backbeat(7, 0.55);
        groove(7, 0.9);
        snares(7, {12.5, 13.5, 14, 14.5, 15, 15.25, 15.5, 15.75}, 0.35, 0.7);
        bassLine(7, DARK, 2, 0.42, 600, 1300);
        pads(7, DARK, 0.11, 1200, 2000);
        motifAndAnswer(Inst::Lead, 7, ANSWER_DARK, 0, 0.2, 1200, 3000);

        // 8: the plasma: open, half-time, the motif in full on lead and bell.
        progression(8, MAIN);
        crash(8, 0, 0.3);
        kicks(8, 0, 16, 2, 0.95);
        for (double b = 2; b < 16; b += 4) snares(8, {b}, 0.5);
        openHats(8, 0, 16, 0.1);
        bassLine(8, MAIN, 3, 0.4, 350, 500);
        pads(8, MAIN, 0.16, 2400, 3400, 4.0, 7, true);
        motifAndAnswer(Inst::Lead, 8, ANSWER, 0, 0.2, 2200, 3800, 3);
        motifAndAnswer(Inst::Bell, 8, ANSWER, 1, 0.07, 0, 0, 0, 0.35);

        // 9: the mosaic builds: the full arrangement.
        progression(9, MAIN);
        crash(9, 0, 0.3);
        kicks(9, 0, 16, 1, 1.0);
        hats(9, 0, 16, 0.25, 0.16);
        openHats(9, 0, 16, 0.09);
        backbeat(9, 0.58);
        groove(9, 1.0);
        bassLine(9, MAIN, 1, 0.44, 600, 1000);
        pads(9, MAIN, 0.12, 2000, 2800);
        arpeggio(9, MAIN, 0.25, 0.06, 1800, 3000, 74);
        motifAndAnswer(Inst::Lead, 9, ANSWER, 0, 0.2, 2200, 3600);
        claps(9, 0.3);
        descant(9, MAIN, 0.05);
        swellInto(10, 2, 0.12);

        // 10: the negative mosaic: turn progression, motif on the square pluck, bell answers.
        progression(10, TURN);
        crash(10, 0, 0.26);
        claps(10, 0.3);
        kicks(10, 0, 16, 1, 1.0);
        hats(10, 0, 16, 0.25, 0.16);
        openHats(10, 0, 16, 0.09);
        backbeat(10, 0.58);
        groove(10, 1.0);
        bassLine(10, TURN, 2, 0.42, 650, 1200);
        pads(10, TURN, 0.12, 2400, 1800);
        arpeggio(10, TURN, 0.5, 0.06, 1600, 2400, 62);
        phrase(Inst::Pluck, 10, 0, MOTIF, 0, 0, 0.17, 2200, 2200);
        phrase(Inst::Bell, 10, 8, ANSWER_TURN, 0, 0, 0.17, 0, 0, 0, 1.0, true, 0.2);
        phrase(Inst::Lead, 10, 8, ANSWER_TURN, 0, -1, 0.1, 1500, 2500);
        swellInto(11, 2, 0.12);

        // 11: variation, thinned out: the pad filter sweeps open, the motif on the
        // pluck with echoes, off-beat hats, the snare only in the second half.
        progression(11, MAIN);
        crash(11, 0, 0.22);
        kicks(11, 0, 16, 1, 0.95);
        hats(11, 0, 16, 0.5, 0.15, true);
        snares(11, {9, 11, 13, 15}, 0.5);
        bassLine(11, MAIN, 1, 0.42, 300, 1200);
        pads(11, MAIN, 0.16, 300, 6000, 4.0, 7);
        motifAndAnswer(Inst::Pluck, 11, ANSWER, 0, 0.15, 1000, 2600);

        // 12: the blobs: half-time, a resonant sweep on the bass, the bell motif.
        progression(12, DARK);
        crash(12, 0, 0.22);
        add(Inst::Kick, 12, 0, 1, 0, 0.7, 0, 0, 0, 2.0);
        kicks(12, 0, 16, 2, 0.9);
        kicks(12, 2.5, 16, 4, 0.6);
        for (double b = 2; b < 16; b += 4) snares(12, {b}, 0.5, 1.3);
        hats(12, 0, 16, 0.5, 0.13, true);
        bassLine(12, DARK, 4, 0.45, 1500, 300);
        pads(12, DARK, 0.15, 5000, 700, 4.0, 7);
        motifAndAnswer(Inst::Bell, 12, ANSWER_DARK, 0, 0.21, 0, 0);
        swellInto(13, 2, 0.12);

        // 13: back up: sweeps open again, the lead brings the motif home.
        progression(13, MAIN);
        crash(13, 0, 0.26);
        claps(13, 0.3);
        descant(13, MAIN, 0.05);
        kicks(13, 0, 16, 1, 1.0);
        hats(13, 0, 16, 0.25, 0.15);
        backbeat(13, 0.55);
        groove(13, 1.0);
        bassLine(13, MAIN, 2, 0.42, 400, 1300);
        pads(13, MAIN, 0.14, 700, 3000);
        arpeggio(13, MAIN, 0.25, 0.05, 600, 3200, 74);
        motifAndAnswer(Inst::Lead, 13, ANSWER, 0, 0.2, 900, 3400);

        // 14: the build: everything, a riser over the second half, a fill at the end.
        progression(14, TURN);
        claps(14, 0.32);
        crash(14, 0, 0.28);
        kicks(14, 0, 16, 1, 1.0);
        hats(14, 0, 16, 0.25, 0.17);
        openHats(14, 0, 12, 0.09);
        backbeat(14, 0.58);
        groove(14, 1.0);
        snares(14, {12.5, 13.5, 14, 14.5, 15, 15.25, 15.5, 15.75}, 0.4, 0.7);
        bassLine(14, TURN, 1, 0.44, 700, 1500);
        pads(14, TURN, 0.13, 2000, 3200);
        arpeggio(14, TURN, 0.25, 0.06, 1800, 4000, 74);
        motifAndAnswer(Inst::Lead, 14, ANSWER_TURN, 1, 0.17, 2400, 4200);
        riser(14, 8, 16, 0.12);

        // 15: breakdown: no drums, the bell states the motif over held chords.
        chord(15, 0, D_MINOR);
        chord(15, 4, B_FLAT_MAJOR);
        crash(15, 0, 0.2);
        padChord(15, 0, 4, D_MINOR, 0.15, 1200, 900, 7, true, false, 1.2);
        padChord(15, 4, 8, B_FLAT_MAJOR, 0.15, 900, 1100, 7, true, false, 1.2);
        add(Inst::Bass, 15, 0, 3.8, 38, 0.35, 0, 180, 180, 0.2);
        add(Inst::Bass, 15, 4, 7.8, 34, 0.35, 0, 180, 200, 0.2);
        phrase(Inst::Bell, 15, 0, MOTIF, 0, 0, 0.2, 0, 0);

        // 16: build into the climax: IV and V of F, snare roll, riser, rising arpeggio.
        chord(16, 0, B_FLAT_MAJOR);
        chord(16, 4, C_MAJOR);
        padChord(16, 0, 4, B_FLAT_MAJOR, 0.14, 900, 2000);
        padChord(16, 4, 7.5, C_MAJOR, 0.14, 2000, 4000);
        {
            for (int k = 0; k < 30; ++k) {
                double b = k * 0.25;
                const Chord& c = b < 4 ? B_FLAT_MAJOR : C_MAJOR;
                int m = 62 + ((c.pc(k % 3) - 62 % 12) + 12) % 12 + 12 * ((k / 3) % 2);
                add(Inst::Arp, 16, b, b + 0.2, m, human(0.04 + 0.05 * b / 8.0), k % 2 ? ARP_PAN : -ARP_PAN,
                    900 * std::pow(5.0, b / 8.0));
            }
        }
        for (double b = 0; b < 4; b += 1) snares(16, {b}, 0.2 + 0.04 * b, 0.6);
        for (double b = 4; b < 6; b += 0.5) snares(16, {b}, 0.3 + 0.03 * (b - 4), 0.5);
        for (double b = 6; b < 7; b += 0.25) snares(16, {b}, 0.38 + 0.05 * (b - 6), 0.4);
        for (double b = 7; b < 7.5; b += 0.125) snares(16, {b}, 0.45 + 0.1 * (b - 7), 0.35);
        kicks(16, 4, 7.5, 1, 0.8);
        riser(16, 0, 7.5, 0.2);
        add(Inst::Bass, 16, 0, 3.8, bassRoot(B_FLAT_MAJOR), 0.35, 0, 300, 500);
        add(Inst::Bass, 16, 4, 7.4, bassRoot(C_MAJOR), 0.38, 0, 500, 900);

        // 17: the climax in F major: unison lead, octave bass, everything open.
        for (int sec : {17, 18}) {
            const Bars& bars = sec == 17 ? LIFT : LIFT_HOME;
            progression(sec, bars);
            crash(sec, 0, 0.33);
            if (sec == 17) add(Inst::Kick, 17, 0, 1, 0, 0.9, 0, 0, 0, 3.0);  // boom under the crash
            // the drums no harder than before: the climax gets its weight from the
            // sustained parts, which the limiter leaves alone
            kicks(sec, sec == 17 ? 1 : 0, 16, 1, 0.65);
            hats(sec, 0, 16, 0.25, 0.18);
            openHats(sec, 0, 16, 0.11);
            backbeat(sec, 0.5);
            claps(sec, 0.3);
            groove(sec, 0.8);
            bassLine(sec, bars, 1, 0.4, 700, 1200);
            pads(sec, bars, 0.2, 2600, 3600, 4.0, 7, true);
            arpeggio(sec, bars, 0.25, 0.06, 2200, 3600, 74);
            phrase(Inst::Lead, sec, 0, MOTIF, 2, 0, 0.26, 3000, 4000, 5);
            const auto& answer = sec == 17 ? ANSWER_LIFT : ANSWER_TURN;
            phrase(Inst::Lead, sec, 8, answer, 0, 0, 0.26, 4000, 4000, 5);
            // the motif an octave down underneath, for weight
            phrase(Inst::Lead, sec, 0, MOTIF, 2, -1, 0.1, 1500, 2000, 2);
            phrase(Inst::Lead, sec, 8, answer, 0, -1, 0.1, 2000, 2000, 2);
            phrase(Inst::Bell, sec, 0, MOTIF, 2, 1, 0.06, 0, 0, 0, 1.0, true, 0.3);
            phrase(Inst::Bell, sec, 8, answer, 0, 1, 0.06, 0, 0, 0, 1.0, true, 0.3);
        }
        filmBed(17, 4, 16, 0.0, 0.1);
        filmBed(18, 0, 10, 0.1, 0.0);
        snares(18, {14, 14.5, 15, 15.25, 15.5, 15.75}, 0.38, 0.7);

        // 19: outro: the motif at two-thirds speed over i - III - iv - V, settling on D,
        // then a last chord that dies away before the end scene.
        chord(19, 0, D_MINOR);
        chord(19, 4.5, F_MAJOR);
        chord(19, 7.5, G_MINOR);
        chord(19, 9, A_MAJOR);
        chord(19, 12, D_MINOR);
        crash(19, 0, 0.2);
        for (int b = 0; b < 6; ++b) add(Inst::Kick, 19, b, b + 0.5, 0, 0.8 - 0.08 * b);  // fading out
        hats(19, 0, 6, 0.5, 0.1, true);
        {
            static const Chord cs[4] = {D_MINOR, F_MAJOR, G_MINOR, A_MAJOR};
            static const double at[5] = {0, 4.5, 7.5, 9, 12};
            for (int i = 0; i < 4; ++i) {
                padChord(19, at[i], at[i + 1], cs[i], 0.15, 2000 - 150 * i, 1850 - 150 * i, 7);
                add(Inst::Bass, 19, at[i], at[i + 1] - 0.1, bassRoot(cs[i]), 0.3, 0, 350, 300, 0.8);
            }
        }
        {
            std::vector<MNote> slow(MOTIF.begin(), MOTIF.end() - 1);
            slow.push_back({6, 1, 2});
            slow.push_back({7, 1, 1});
            phrase(Inst::Lead, 19, 0, slow, 0, 0, 0.17, 1800, 1300, 2, 1.5);
            phrase(Inst::Bell, 19, 0, slow, 0, 0, 0.08, 0, 0, 0, 1.5, true, 0.25);
        }
        // the final chord: D minor with an added ninth, released after two and a half beats so
        // that it and its echoes have died away before the end scene's cue
        const double end = 14.5;
        padChord(19, 12, end, D_MINOR, 0.17, 1400, 900, 7, false, true, 1.8);
        add(Inst::Lead, 19, 12, end, 74, 0.15, 0, 1300, 800, 2, 1.5);
        add(Inst::Bell, 19, 12, 13, 74, 0.12, -0.3);
        add(Inst::Bell, 19, 12.75, 13.5, 81, 0.07, 0.35);
        add(Inst::Bass, 19, 12, end, 38, 0.32, 0, 250, 160, 0.3, 1.6);
    }
};

}  // namespace

std::vector<Note> buildScore() {
    Score s;
    s.build();
    return s.notes;
}

}  // namespace snd
