// Shared types of the soundtrack synthesizer: the note list the score writes,
// the mix buffers the instruments play into, and the three stages
// (score -> instruments -> master) that main() runs in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace snd {

enum class Inst {
    Kick,     // pitch-swept sine with a click; `a` scales the decay (boom for big downbeats)
    Snare,    // tone plus band-passed noise; `a` scales the decay
    HatC,     // closed hat
    HatO,     // open hat, choked at t1
    Crash,    // long metallic noise
    Bass,     // saw plus a sine at the fundamental through a resonant low-pass
    Pad,      // detuned unison saws, slow envelope; `a` = voices per note
    Arp,      // short pulse pluck
    Bell,     // two-operator FM bell
    Lead,     // detuned saws through a resonant low-pass, delayed vibrato; `a` = voices
    Pluck,    // square lead with a plucked filter
    Riser,    // band-pass noise sweeping upwards
    Film,     // projector hum, flutter and dust crackle; vel = level, a = level at t1
    Clap,     // three quick band-passed noise bursts and a short tail
    Swell,    // reversed cymbal: high-passed noise rising to t1, then cut
};
constexpr int INSTRUMENTS = 15;

struct Note {
    Inst inst;
    double t0, t1;      // sample positions of note-on and note-off
    double pitch = 0;   // MIDI note number
    double vel = 1;     // linear level
    double pan = 0;     // -1 left .. +1 right
    double cut0 = 0;    // filter cutoff at note-on (Hz), where the instrument has one
    double cut1 = 0;    // filter cutoff at note-off (Hz); 0 = same as cut0
    double a = 0;       // instrument-specific, see above
    double rel = 0;     // release time in seconds; 0 = the instrument's own
};

struct Mix {
    size_t n = 0;
    std::vector<float> L, R;         // dry
    std::vector<float> revL, revR;   // reverb send
    std::vector<float> dlyL, dlyR;   // echo send
    std::vector<float> duck;         // sidechain shape from the kicks, 0..1
    explicit Mix(size_t frames)
        : n(frames), L(frames), R(frames), revL(frames), revR(frames), dlyL(frames), dlyR(frames),
          duck(frames) {}
};

// The whole arrangement, in time order per instrument.
std::vector<Note> buildScore();

// Plays every note into the mix (kicks first, which also shape `duck`).
void renderNotes(const std::vector<Note>& notes, Mix& mix);

struct MasterReport {
    double lufs = 0, truePeakDb = 0, samplePeakDb = 0, gainDb = 0, maxReductionDb = 0;
};

// Echo, reverb, DC removal, loudness normalisation and true-peak limiting;
// leaves the finished stereo signal in mix.L / mix.R.
MasterReport master(Mix& mix, double targetLufs, double ceilingDb);

// Only the echo and reverb returns and the band limits, no gain: for
// comparing the levels of single instruments.
void effectsOnly(Mix& mix);

bool writeWav16(const std::string& path, const Mix& mix);

}  // namespace snd
