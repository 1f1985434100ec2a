#pragma once
// Passwords are kept as PBKDF2-HMAC-SHA256 over a random 16-byte salt; the
// password itself is never stored.

#include <string>

namespace HDS::LocalService {

struct PasswordHash {
    static constexpr int DefaultIterations = 120'000;

    std::string salt; // hexadecimal
    std::string hash; // hexadecimal
    int iterations = DefaultIterations;

    static PasswordHash Make(const std::string& password, int iterations = DefaultIterations);
    // Constant-time comparison of the derived key.
    bool Verify(const std::string& password) const;

    static std::string RandomHex(size_t bytes);
};

} // namespace HDS::LocalService
