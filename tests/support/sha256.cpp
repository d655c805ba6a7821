// sha256.cpp - SHA-256 through nettle.
#include "support/sha256.h"

#include <nettle/sha2.h>

namespace support {

Sha256::Sha256() : context_(new sha256_ctx) { sha256_init(context_.get()); }

Sha256::~Sha256() = default;

void Sha256::Add(const void* data, size_t length) {
    sha256_update(context_.get(), length, static_cast<const uint8_t*>(data));
}

std::string Sha256::HexDigest() {
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(context_.get(), sizeof digest, digest);  // also resets the context
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : digest) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

}  // namespace support
