/*
 * Hashes passwords with PBKDF2 over SHA-256 and checks them later. Make draws a fresh salt and
 * keeps salt, hash and iteration count together, with the bytes as hex text; Verify repeats Derive
 * with those stored values and compares the results.
 */
#include "PasswordHash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace HDS::LocalService {

namespace {
std::string ToHex(const unsigned char* data, size_t n)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        // High half first: byte 0xAF gives "af".
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// Odd length or a character that is not a hex digit gives an empty result, which Verify turns into
// a refusal.
std::vector<unsigned char> FromHex(const std::string& hex)
{
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::vector<unsigned char> out;
    if (hex.size() % 2) return {};
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0) return {};
        out.push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
    return out;
}

std::vector<unsigned char> Derive(const std::string& password, const std::vector<unsigned char>& salt, int iterations)
{
    // 32 bytes, the length that Verify demands of a stored hash.
    std::vector<unsigned char> key(32);
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(), static_cast<int>(salt.size()),
                          iterations, EVP_sha256(), static_cast<int>(key.size()), key.data())
        != 1)
        throw std::runtime_error("PBKDF2 failed");
    return key;
}
} // namespace

std::string PasswordHash::RandomHex(size_t bytes)
{
    std::vector<unsigned char> buf(bytes);
    if (RAND_bytes(buf.data(), static_cast<int>(buf.size())) != 1) throw std::runtime_error("no random bytes");
    return ToHex(buf.data(), buf.size());
}

PasswordHash PasswordHash::Make(const std::string& password, int iterations)
{
    PasswordHash h;
    h.iterations = iterations;
    // 16 bytes, so 32 hex characters. Derive gets the decoded bytes, not the text, here and in
    // Verify alike.
    h.salt = RandomHex(16);
    const auto key = Derive(password, FromHex(h.salt), iterations);
    h.hash = ToHex(key.data(), key.size());
    return h;
}

bool PasswordHash::Verify(const std::string& password) const
{
    const auto salt = FromHex(this->salt);
    const auto stored = FromHex(hash);
    // The length check keeps the comparison below from reading past a short hash, and the upper
    // limit on iterations stops a damaged record from tying up the thread.
    if (salt.empty() || stored.size() != 32 || iterations < 1 || iterations > 10'000'000) return false;
    const auto key = Derive(password, salt, iterations);
    // CRYPTO_memcmp takes the same time wherever the first difference lies, so timing does not
    // show how much matched.
    return CRYPTO_memcmp(key.data(), stored.data(), key.size()) == 0;
}

} // namespace HDS::LocalService
