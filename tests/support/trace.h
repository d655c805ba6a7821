// trace.h - reading the frame traces of headless runs, their committed
// digests, and the whole demo's trace that a test run renders once.
//
// A trace is "VTRACE01", then one record per loop iteration: position,
// elapsed, scene and frame count (little-endian 32-bit), then that many
// frames of 80 x 50 (glyph, attribute) byte pairs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ConsoleModel;

namespace support {

struct TraceRecord {
    int32_t position, elapsed, scene, frames;
    size_t start;  // offset of the record in the trace bytes
    size_t cells;  // offset of its frame's cells
    size_t end;    // offset just past the record
};

constexpr size_t TRACE_FRAME_BYTES = 8000;

// Copies a frame's 80 x 50 (glyph, attribute) pairs, from cells on, into the
// model's cells.
void LoadTraceFrame(const uint8_t* cells, ConsoleModel& model);

// Splits a trace into records; false (with why) if its layout is broken.
bool ParseTrace(const std::vector<uint8_t>& trace, std::vector<TraceRecord>& records, std::string& why);

// The digests kept in tests/data/headless_trace.sha256: one over the whole
// trace, and one per scene over that scene's records (header and cells), so
// that a changed frame names its scene.
struct TraceDigests {
    std::string demo;
    std::vector<std::string> scenes;  // SCENE_COUNT of them
};

bool ComputeTraceDigests(const std::vector<uint8_t>& trace, TraceDigests& digests, std::string& why);
// As the file holds them: "<hex>  demo", then "<hex>  scene N" for each scene.
std::string FormatTraceDigests(const TraceDigests& digests);
bool ParseTraceDigests(const std::string& text, TraceDigests& digests, std::string& why);

// The committed digests' file in the source tree.
std::string CommittedTraceDigestsPath();

// The whole demo's trace. Under ctest it is rendered once per test run, by
// the test HeadlessFullDemo.RenderTrace, into the file that
// VORPALINE_FULL_DEMO_TRACE names; run directly, the test program renders it
// itself, once per process. False (with why) if it cannot be had.
bool LoadFullDemoTrace(std::vector<uint8_t>& trace, std::string& why);

}  // namespace support
