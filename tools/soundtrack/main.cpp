// soundtrack: renders "Ombrelune", the demo's music, to a 16-bit stereo WAV at
// 44.1 kHz. Usage: soundtrack OUT.wav [--report]. The score, the instruments
// and the master are all in this folder; the output depends on nothing but
// this source, so two runs write identical files.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "dsp.hpp"
#include "synth.hpp"
#include "tempo.hpp"

using namespace snd;

namespace {

// Loudness, level, DC and the largest sample step around each cue, per section.
void report(const Mix& m) {
    std::printf("sec      start   LUFS    RMS dB  peak dB  DC         step@cue\n");
    for (int s = 0; s <= kSections; ++s) {
        size_t a = size_t(kCues[s]);
        size_t b = s < kSections ? size_t(kCues[s + 1]) : m.n;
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
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: soundtrack OUT.wav [--report]\n");
        return 2;
    }
    bool wantReport = argc > 2 && std::strcmp(argv[2], "--report") == 0;
    Mix mix(static_cast<size_t>(kTotalSamples));
    auto notes = buildScore();
    std::fprintf(stderr, "%zu notes, %lld samples\n", notes.size(), static_cast<long long>(kTotalSamples));
    renderNotes(notes, mix);
    MasterReport r = master(mix, -14.0, -1.6);
    std::fprintf(stderr, "integrated %.2f LUFS, true peak %.2f dBTP, sample peak %.2f dBFS, gain %+.2f dB, "
                 "max limiting %.2f dB\n", r.lufs, r.truePeakDb, r.samplePeakDb, r.gainDb, r.maxReductionDb);
    if (wantReport) report(mix);
    if (!writeWav16(argv[1], mix)) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
