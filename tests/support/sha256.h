// sha256.h - SHA-256 of frame traces, through nettle.
//
//   Sha256 hash;  hash.Add(data, n); ...;  std::string hex = hash.HexDigest();
#pragma once
#include <cstddef>
#include <string>

#include <nettle/sha2.h>

class Sha256 {
public:
    Sha256();
    void Add(const void* data, size_t length);
    // The digest of everything added, as 64 lower-case hex digits. Ends the hash.
    std::string HexDigest();

private:
    sha256_ctx context_;
};
