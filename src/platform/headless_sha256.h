// headless_sha256.h - SHA-256 (FIPS 180-4), for checksums of frame traces.
//
//   Sha256 hash;  hash.Add(data, n); ...;  std::string hex = hash.HexDigest();
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class Sha256 {
public:
    Sha256();
    void Add(const void* data, size_t length);
    // The digest of everything added, as 64 lower-case hex digits. Ends the hash.
    std::string HexDigest();

private:
    void Block(const uint8_t* block);
    uint32_t state_[8];
    uint8_t pending_[64];
    size_t pendingLength_ = 0;
    uint64_t totalLength_ = 0;
};
