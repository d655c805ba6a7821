// soundtrack: renders "Ombrelune", the demo's music, to a 16-bit stereo WAV at
// 44.1 kHz. Usage: soundtrack OUT.wav [--report | --stems | --clashes | --only INST,INST],
// or soundtrack --cues (prints the cue of each section and of the end scene, one a line)
// (--only renders just the named instruments; --stems prints each instrument's loudness per section, unmastered;
// --clashes lists melody notes a semitone from the chord under them). The score, the instruments
// and the master are all in this folder; the output depends on nothing but
// this source, so two runs write identical files.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dsp.hpp"
#include "synth.hpp"
#include "tempo.hpp"

using namespace snd;

namespace {

// Loudness, level, DC and the largest sample step around each cue, per section.
void report(const Mix& m) {
    std::printf("sec      start   LUFS    RMS dB  peak dB  DC         step@cue\n");
    for (int s = 0; s <= SECTIONS; ++s) {
        size_t a = size_t(CUES[s]);
        size_t b = s < SECTIONS ? size_t(CUES[s + 1]) : m.n;
        double lufs = integratedLufs(m.L.data() + a, m.R.data() + a, b - a);
        double sq = 0, dc = 0, pk = 0;
        for (size_t i = a; i < b; ++i) {
            sq += double(m.L[i]) * m.L[i] + double(m.R[i]) * m.R[i];
            dc += m.L[i] + m.R[i];
            pk = std::fmax(pk, std::fmax(std::fabs(m.L[i]), std::fabs(m.R[i])));
        }
        double step = 0;
        for (size_t i = (a > 441 ? a - 441 : 1); i < a + 441 && i < m.n; ++i)
            step = std::fmax(step, std::fmax(std::fabs(m.L[i] - m.L[i - 1]), std::fabs(m.R[i] - m.R[i - 1])));
        std::printf("%3d %10zu %7.2f %8.2f %8.2f %+.6f  %.4f\n", s, a, lufs,
                    10.0 * std::log10(sq / double(2 * (b - a)) + 1e-20), 20.0 * std::log10(pk + 1e-20),
                    dc / double(2 * (b - a)), step);
    }
    // Where the show stops the music: what still sounds there is cut off.
    const size_t end = size_t(CUES[SECTIONS]), window = size_t(RATE / 10);
    double sq = 0, mid = 0, side = 0;
    for (size_t i = end - window; i < end; ++i) sq += double(m.L[i]) * m.L[i] + double(m.R[i]) * m.R[i];
    for (size_t i = 0; i < end; ++i) {
        mid += (double(m.L[i]) + m.R[i]) * (double(m.L[i]) + m.R[i]);
        side += (double(m.L[i]) - m.R[i]) * (double(m.L[i]) - m.R[i]);
    }
    std::printf("RMS over the last 100 ms before the end scene's cue: %.1f dBFS\n",
                10.0 * std::log10(sq / double(2 * window) + 1e-20));
    std::printf("side (L-R) below mid (L+R) up to that cue: %.1f dB\n", 10.0 * std::log10(mid / (side + 1e-20)));
}

// Loudness of each instrument alone, per section, before the master gain.
void stems(const std::vector<Note>& notes) {
    static const char* names[] = {"Kick", "Snare", "HatC", "HatO", "Crash", "Bass", "Pad",
                                  "Arp",  "Bell",  "Lead", "Pluck", "Riser", "Film", "Clap", "Swell"};
    std::printf("%-6s", "sec");
    for (auto* nm : names) std::printf("%7s", nm);
    std::printf("\n");
    std::vector<std::vector<double>> table(INSTRUMENTS, std::vector<double>(SECTIONS, -70));
    for (int k = 0; k < INSTRUMENTS; ++k) {
        std::vector<Note> part;
        for (const Note& n : notes)
            if (int(n.inst) == k) part.push_back(n);
        Mix mix(static_cast<size_t>(TOTAL_SAMPLES));
        renderNotes(part, mix);
        effectsOnly(mix);
        for (int s = 0; s < SECTIONS; ++s) {
            size_t a = size_t(CUES[s]), b = size_t(CUES[s + 1]);
            table[k][s] = integratedLufs(mix.L.data() + a, mix.R.data() + a, b - a);
        }
    }
    for (int s = 0; s < SECTIONS; ++s) {
        std::printf("%-6d", s);
        for (int k = 0; k < INSTRUMENTS; ++k) std::printf("%7.1f", table[k][s]);
        std::printf("\n");
    }
}

// Melody notes that sit a semitone from a tone of the pad chord under them.
void clashes(const std::vector<Note>& notes) {
    static const char* pcName[12] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B"};
    for (const Note& m : notes) {
        if (m.inst != Inst::Lead && m.inst != Inst::Bell && m.inst != Inst::Pluck) continue;
        std::string chord;
        bool clash = false;
        for (const Note& p : notes) {
            if (p.inst != Inst::Pad || p.t0 > m.t0 + 100 || p.t1 <= m.t0 + 100) continue;
            int d = ((int(m.pitch) - int(p.pitch)) % 12 + 12) % 12;
            chord += std::string(pcName[int(p.pitch) % 12]) + " ";
            if (d == 1 || d == 11) clash = true;
        }
        if (clash)
            std::printf("section %2d beat %5.2f: %-3s over %s\n", sectionOf(m.t0), beatOf(m.t0),
                        pcName[int(m.pitch) % 12], chord.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: soundtrack OUT.wav [--report | --stems | --clashes | --only INST,INST]\n"
                             "       soundtrack --cues\n");
        return 2;
    }
    if (std::strcmp(argv[1], "--cues") == 0) {
        for (int s = 0; s <= SECTIONS; ++s) std::printf("%d\n", int(CUES[s]));
        return 0;
    }
    bool wantReport = argc > 2 && std::strcmp(argv[2], "--report") == 0;
    if (argc > 2 && std::strcmp(argv[2], "--clashes") == 0) {
        clashes(buildScore());
        return 0;
    }
    if (argc > 3 && std::strcmp(argv[2], "--only") == 0) {
        // Only the named instruments, through the echo and reverb, at the
        // master's usual gain and without the limiter: for inspecting one part.
        static const char* names[] = {"Kick", "Snare", "HatC", "HatO", "Crash", "Bass", "Pad", "Arp",
                                      "Bell", "Lead", "Pluck", "Riser", "Film", "Clap", "Swell"};
        std::string list = std::string(",") + argv[3] + ",";
        std::vector<Note> part;
        for (const Note& n : buildScore())
            if (list.find(std::string(",") + names[int(n.inst)] + ",") != std::string::npos) part.push_back(n);
        Mix mix(static_cast<size_t>(TOTAL_SAMPLES));
        renderNotes(part, mix);
        effectsOnly(mix);
        for (size_t i = 0; i < mix.n; ++i) {
            mix.L[i] *= 0.56f;
            mix.R[i] *= 0.56f;
        }
        return writeWav16(argv[1], mix) ? 0 : 1;
    }
    if (argc > 2 && std::strcmp(argv[2], "--stems") == 0) {
        stems(buildScore());
        return 0;
    }
    Mix mix(static_cast<size_t>(TOTAL_SAMPLES));
    auto notes = buildScore();
    std::fprintf(stderr, "%zu notes, %lld samples\n", notes.size(), static_cast<long long>(TOTAL_SAMPLES));
    renderNotes(notes, mix);
    MasterReport r = master(mix, -14.0, -2.5);
    std::fprintf(stderr, "integrated %.2f LUFS, true peak %.2f dBTP, sample peak %.2f dBFS, gain %+.2f dB, "
                 "max limiting %.2f dB\n", r.lufs, r.truePeakDb, r.samplePeakDb, r.gainDb, r.maxReductionDb);
    if (wantReport) report(mix);
    if (!writeWav16(argv[1], mix)) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
