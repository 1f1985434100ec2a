/*
 * Manages ownership of a library buffer: a move passes on the pointer together with the duty to
 * free it, and Text copies the content out, so its result outlives the buffer.
 */
#include "ParsecBuffer.h"

#include "NativeCore.h"

#include <cstring>
#include <utility>

namespace HDS::Client {

Parsec::ParsecBuffer::ParsecBuffer(ParsecBuffer&& other) noexcept
    : Ptr(std::exchange(other.Ptr, nullptr)), Size(std::exchange(other.Size, 0)), m_owned(std::exchange(other.m_owned, false))
{
}

Parsec::ParsecBuffer& Parsec::ParsecBuffer::operator=(ParsecBuffer&& other) noexcept
{
    if (this != &other) {
        // The buffer held so far goes back first, or its pointer would be lost.
        Dispose();
        Ptr = std::exchange(other.Ptr, nullptr);
        Size = std::exchange(other.Size, 0);
        m_owned = std::exchange(other.m_owned, false);
    }
    return *this;
}

void Parsec::ParsecBuffer::Dispose()
{
    if (!m_owned) return;
    // Cleared before the release, so a later Dispose or the destructor returns early.
    m_owned = false;
    void* ptr = std::exchange(Ptr, nullptr);
    Size = 0;
    HDS_NATIVE(Sdk_FreeBuffer)(ptr);
}

QByteArray Parsec::ParsecBuffer::Text() const
{
    // A negative Size would become a huge length in the cast below.
    if (!Ptr || Size < 0) return {};
    const auto* bytes = static_cast<const char*>(Ptr);
    // The library ends its text with a NUL after Size bytes; never read past Size.
    const size_t n = ::strnlen(bytes, static_cast<size_t>(Size));
    return QByteArray(bytes, static_cast<qsizetype>(n));
}

} // namespace HDS::Client
