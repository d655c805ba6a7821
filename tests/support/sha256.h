// sha256.h - SHA-256 of frame traces, through nettle (on Windows, its own
// cryptography API).
//
//   Sha256 hash;  hash.Add(data, n); ...;  std::string hex = hash.HexDigest();
#pragma once
#include <cstddef>
#include <string>

#ifndef _WIN32
#include <nettle/sha2.h>
#endif

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void Add(const void* data, size_t length);
    // The digest of everything added, as 64 lower-case hex digits. Ends the hash.
    std::string HexDigest();

private:
#ifdef _WIN32
    void* algorithm_ = nullptr;  // BCRYPT_ALG_HANDLE
    void* hash_ = nullptr;       // BCRYPT_HASH_HANDLE
#else
    sha256_ctx context_;
#endif
};
