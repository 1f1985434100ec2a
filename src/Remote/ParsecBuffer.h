#pragma once
// A payload buffer that the streaming library handed out for a user-data
// message; the library's own memory, released exactly once.

#include "Remote/Parsec.h"

#include <QByteArray>

#include <cstdint>

namespace HDS::Client {

class Parsec::ParsecBuffer {
public:
    ParsecBuffer() = default;
    ParsecBuffer(void* ptr, int32_t size, bool fetched) : Ptr(ptr), Size(size), m_owned(fetched) {}
    ParsecBuffer(ParsecBuffer&& other) noexcept;
    ParsecBuffer& operator=(ParsecBuffer&& other) noexcept;
    ParsecBuffer(const ParsecBuffer&) = delete;
    ParsecBuffer& operator=(const ParsecBuffer&) = delete;
    ~ParsecBuffer() { Dispose(); }

    // Hands the buffer back to the library (once, also for a null pointer,
    // which the library ignores) and sets both fields to zero.
    void Dispose();

    // The bytes up to the first NUL (or Size bytes when there is none).
    QByteArray Text() const;

    void* Ptr = nullptr;
    int32_t Size = 0;

private:
    bool m_owned = false;
};

} // namespace HDS::Client
