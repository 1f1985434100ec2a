/*
 * Ties a descriptor's lifetime to one object: moving hands it over and leaves -1 behind, copying
 * is ruled out, and Reset closes the old descriptor before taking the next.
 */
#pragma once
// Owns one POSIX file descriptor and closes it when it goes.

#include <unistd.h>

#include <utility>

namespace HDS::RemoteCopy {

class FileHandle {
public:
    FileHandle() = default;
    // Takes ownership of fd; a negative value, as from a failed open, counts as not open.
    explicit FileHandle(int fd) : m_fd(fd) {}
    FileHandle(FileHandle&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FileHandle& operator=(FileHandle&& other) noexcept
    {
        if (this != &other) Reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { Reset(); }

    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    void Reset(int fd = -1)
    {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

} // namespace HDS::RemoteCopy
