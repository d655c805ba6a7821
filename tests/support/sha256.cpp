// sha256.cpp - SHA-256 through nettle; on Windows through its own
// cryptography API (CNG), whose handles then make up the context.
#include "support/sha256.h"

#ifdef _WIN32
#include <windows.h>
#include <bcrypt.h>

#include <cstdint>

// Computes SHA-256 over data handed in pieces, with CNG on Windows and nettle elsewhere, chosen at
// compile time. The constructor prepares a context, Add feeds it and HexDigest finishes the
// message. That last step also readies the context again, so one object can hash several messages
// in turn.
struct sha256_ctx {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
};
#else
#include <nettle/sha2.h>
#endif

namespace support {

#ifdef _WIN32
Sha256::Sha256() : context_(new sha256_ctx) {
    if (BCryptOpenAlgorithmProvider(&context_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) == 0)
        BCryptCreateHash(context_->algorithm, &context_->hash, nullptr, 0, nullptr, 0, BCRYPT_HASH_REUSABLE_FLAG);
}

Sha256::~Sha256() {
    // The hash object goes first, since it was created from the provider closed after it.
    if (context_->hash) BCryptDestroyHash(context_->hash);
    if (context_->algorithm) BCryptCloseAlgorithmProvider(context_->algorithm, 0);
}

void Sha256::Add(const void* data, size_t length) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    while (context_->hash && length > 0) {
        // BCryptHashData takes a 32-bit length, so longer data goes in pieces of at most 1 GiB:
        // 2.5 GiB takes three calls.
        const ULONG part = length > 0x40000000 ? 0x40000000 : (ULONG)length;
        BCryptHashData(context_->hash, const_cast<PUCHAR>(bytes), part, 0);
        bytes += part;
        length -= part;
    }
}
#else
Sha256::Sha256() : context_(new sha256_ctx) { sha256_init(context_.get()); }

Sha256::~Sha256() = default;

void Sha256::Add(const void* data, size_t length) {
    sha256_update(context_.get(), length, static_cast<const uint8_t*>(data));
}
#endif

std::string Sha256::HexDigest() {
    uint8_t digest[32] = {};
#ifdef _WIN32
    if (context_->hash) BCryptFinishHash(context_->hash, digest, sizeof digest, 0);  // reusable: starts over
#else
    sha256_digest(context_.get(), sizeof digest, digest);  // also resets the context
#endif
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : digest) {
        // High half first: 0xAF becomes "af".
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

}  // namespace support
