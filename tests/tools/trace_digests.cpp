// trace_digests.cpp - prints the digests of a frame trace as
// tests/data/headless_trace.sha256 keeps them (tools/update-trace-checksum.sh).
//
// Usage: trace_digests TRACE
#include <cstdio>

#include "support/files.h"
#include "support/trace.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: trace_digests TRACE\n");
        return 2;
    }
    const std::vector<uint8_t> trace = support::ReadBytes(argv[1]);
    support::TraceDigests digests;
    std::string why;
    if (trace.empty() || !support::ComputeTraceDigests(trace, digests, why)) {
        fprintf(stderr, "trace_digests: %s: %s\n", argv[1], trace.empty() ? "cannot be read or is empty" : why.c_str());
        return 1;
    }
    fputs(support::FormatTraceDigests(digests).c_str(), stdout);
    return 0;
}
