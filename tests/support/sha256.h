// sha256.h - SHA-256 for the tests' checksums, through nettle (on Windows, CNG).
//
//   Sha256 hash;  hash.Add(data, n); ...;  std::string hex = hash.HexDigest();
#pragma once
#include <cstddef>
#include <memory>
#include <string>

struct sha256_ctx;

namespace support {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Add(const void* data, size_t length);
    // The digest of everything added, as 64 lower-case hex digits; starts over.
    std::string HexDigest();

private:
    std::unique_ptr<sha256_ctx> context_;
};

}  // namespace support
