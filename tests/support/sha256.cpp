// sha256.cpp - SHA-256 through nettle.
#include "support/sha256.h"

Sha256::Sha256() { sha256_init(&context_); }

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
