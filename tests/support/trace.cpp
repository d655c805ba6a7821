// trace.cpp - frame trace records, their digests, the whole demo's trace.
#include "support/trace.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "driver/show.h"
#include "platform/core/console_model.h"
#include "support/files.h"
#include "support/run.h"
#include "support/sha256.h"

namespace support {

// Splits a frame trace into records, reduces them to SHA-256 digests and converts those to and
// from their text form. ComputeTraceDigests hashes by the offsets that ParseTrace has checked
// against the trace's size. FormatTraceDigests and ParseTraceDigests mirror each other and rely on
// scene order, since a scene's index in the vector is its number. Functions that can fail return
// false and leave the reason in why.
void LoadTraceFrame(const uint8_t* cells, ConsoleModel& model) {
    // Row by row, two bytes a cell: column 3 of row 1 is read from byte 2 * (80 + 3) = 166. The
    // length is not checked here, so cells must have a whole frame behind it.
    for (int y = 0; y < CONSOLE_ROWS; y++)
        for (int x = 0; x < CONSOLE_COLUMNS; x++, cells += 2) {
            model.cells[y][x].Char.UnicodeChar = cells[0];
            model.cells[y][x].Attributes = cells[1];
        }
}

namespace {

int32_t LittleEndian32(const uint8_t* p) {
    return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

// Lower case only, as HexDigest writes it, so that digests compare as plain strings.
bool IsHexDigest(const std::string& text) {
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

// Appends to records without clearing it; after a failure it still holds the records before the
// broken one.
bool ParseTrace(const std::vector<uint8_t>& trace, std::vector<TraceRecord>& records, std::string& why) {
    if (trace.size() < 8 || memcmp(trace.data(), "VTRACE01", 8) != 0) {
        why = "no VTRACE01 header";
        return false;
    }
    size_t at = 8;
    while (at < trace.size()) {
        // at never exceeds the size here, so the unsigned subtraction cannot wrap.
        if (trace.size() - at < 16) {
            why = "a record header is cut short at byte " + std::to_string(at);
            return false;
        }
        TraceRecord r{LittleEndian32(&trace[at]), LittleEndian32(&trace[at + 4]), LittleEndian32(&trace[at + 8]),
                      LittleEndian32(&trace[at + 12]), at, at + 16, 0};
        // Checked before the multiplication below, where a negative count would turn into a huge
        // size_t.
        if (r.frames < 0 || r.frames > 1) {
            why = "record " + std::to_string(records.size()) + " claims " + std::to_string(r.frames) + " frames";
            return false;
        }
        // A record at byte 8 with one frame has its cells at 24 and ends at 8024; without a frame
        // it ends at 24.
        r.end = at + 16 + r.frames * TRACE_FRAME_BYTES;
        if (r.end > trace.size()) {
            why = "the cells of record " + std::to_string(records.size()) + " are cut short";
            return false;
        }
        records.push_back(r);
        at = r.end;
    }
    return true;
}

bool ComputeTraceDigests(const std::vector<uint8_t>& trace, TraceDigests& digests, std::string& why) {
    std::vector<TraceRecord> records;
    if (!ParseTrace(trace, records, why)) return false;
    Sha256 hash;
    hash.Add(trace.data(), trace.size());
    digests.demo = hash.HexDigest();
    digests.scenes.clear();
    // HexDigest starts the hash over, so one object serves every scene. A scene without records
    // still gets an entry, the digest of no bytes, which keeps index and scene number equal.
    for (int scene = 0; scene < SCENE_COUNT; scene++) {
        for (const TraceRecord& r : records)
            if (r.scene == scene) hash.Add(&trace[r.start], r.end - r.start);
        digests.scenes.push_back(hash.HexDigest());
    }
    return true;
}

std::string FormatTraceDigests(const TraceDigests& digests) {
    std::string text =
        "# SHA-256 of the whole demo's frame trace, then of each scene's records in it.\n"
        "# Refreshed by tools/update-trace-checksum.sh when frames change on purpose.\n";
    text += digests.demo + "  demo\n";
    for (size_t scene = 0; scene < digests.scenes.size(); scene++)
        text += digests.scenes[scene] + "  scene " + std::to_string(scene) + "\n";
    return text;
}

bool ParseTraceDigests(const std::string& text, TraceDigests& digests, std::string& why) {
    digests = TraceDigests{};
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); number++) {
        if (line.empty() || line[0] == '#') continue;
        const std::string hex = line.substr(0, 64), name = line.size() > 66 ? line.substr(66) : "";
        // The digests read so far decide the only name accepted next, so a repeated, missing or
        // swapped line is refused.
        const std::string expectedName =
            digests.demo.empty() ? "demo" : "scene " + std::to_string(digests.scenes.size());
        // The hex test comes first: it guarantees 64 characters, without which compare(64, ...)
        // would throw on a short line.
        if (!IsHexDigest(hex) || line.compare(64, 2, "  ") != 0 || name != expectedName) {
            why = "line " + std::to_string(number) + " is not \"<sha-256>  " + expectedName + "\"";
            return false;
        }
        if (digests.demo.empty()) {
            digests.demo = hex;
        } else {
            digests.scenes.push_back(hex);
        }
    }
    // Catches a file that ends early as well as one with too many scenes.
    if (digests.demo.empty() || digests.scenes.size() != (size_t)SCENE_COUNT) {
        why = "it holds " + std::to_string(digests.scenes.size()) + " scene digests, not " +
              std::to_string(SCENE_COUNT);
        return false;
    }
    return true;
}

std::string CommittedTraceDigestsPath() { return SourcePath("tests/data/headless_trace.sha256"); }

bool LoadFullDemoTrace(std::vector<uint8_t>& trace, std::string& why) {
    // Once the variable is set, an unreadable or empty file is a failure; the demo is not rendered
    // instead.
    if (const char* rendered = getenv("VORPALINE_FULL_DEMO_TRACE")) {
        trace = ReadBytes(rendered);
        if (trace.empty()) why = std::string("no trace at ") + rendered + " (HeadlessFullDemo.RenderTrace makes it)";
        return !trace.empty();
    }
    TempDir dir;
    const RunResult run = RunProgram({"--trace", dir / "demo.trace"}, {.timeoutSeconds = 1200});
    // Also covers a run that was killed or timed out, whose exit code stays -1.
    if (run.exitCode != 0) {
        why = "the whole-demo run failed: " + run.errors;
        return false;
    }
    trace = ReadBytes(dir / "demo.trace");
    return true;
}

}  // namespace support
