// sha256.cpp - SHA-256 through nettle, or on Windows through CNG (bcrypt).
#include "support/sha256.h"

#ifdef _WIN32
#include <windows.h>
#include <bcrypt.h>

Sha256::Sha256() {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) == 0)
        BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0);
    algorithm_ = algorithm;
    hash_ = hash;
}

Sha256::~Sha256() {
    if (hash_) BCryptDestroyHash(hash_);
    if (algorithm_) BCryptCloseAlgorithmProvider(algorithm_, 0);
}

void Sha256::Add(const void* data, size_t length) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    while (hash_ && length > 0) {
        const ULONG part = length > 0x40000000 ? 0x40000000 : (ULONG)length;
        BCryptHashData(hash_, const_cast<PUCHAR>(bytes), part, 0);
        bytes += part;
        length -= part;
    }
}

static std::string Hex(const uint8_t* digest, size_t size) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; i++) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

std::string Sha256::HexDigest() {
    uint8_t digest[32] = {};
    if (hash_) BCryptFinishHash(hash_, digest, sizeof digest, 0);
    return Hex(digest, sizeof digest);
}
#else

Sha256::Sha256() { sha256_init(&context_); }
Sha256::~Sha256() = default;

void Sha256::Add(const void* data, size_t length) {
    sha256_update(&context_, length, static_cast<const uint8_t*>(data));
}

std::string Sha256::HexDigest() {
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context_, sizeof digest, digest);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : digest) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}
#endif
