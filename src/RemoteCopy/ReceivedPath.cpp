/*
 * Turns a received path into checked segments and creates the file they name. Split works on text
 * alone; CreateFile does not repeat its checks, so it must be given segments that came from Split.
 */
#include "RemoteCopy/ReceivedPath.h"

#include "RemoteCopy/FileHandle.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace HDS::RemoteCopy {

std::optional<QStringList> ReceivedPath::Split(const QString& path)
{
    if (path.isEmpty()) return std::nullopt;
    QString p = path;
    // Done first, so that the tests below see "..\x" as "../x".
    p.replace(u'\\', u'/');
    for (const QChar c : p)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control) return std::nullopt;
    if (p.startsWith(u'/')) return std::nullopt; // absolute, and UNC ("//server")
    if (p.size() >= 2 && p[1] == u':') return std::nullopt; // drive letter
    // Empty parts are kept by split, so "a//b" and "a/" are refused below.
    const QStringList segments = p.split(u'/');
    for (const QString& s : segments)
        if (s.isEmpty() || s == QLatin1String(".") || s == QLatin1String("..")) return std::nullopt;
    return segments;
}

namespace {

[[noreturn]] void Fail(const std::string& what, int err)
{
    throw std::runtime_error(what + ": " + std::strerror(err));
}

} // namespace

int ReceivedPath::CreateFile(const QString& root, const QStringList& segments)
{
    if (segments.isEmpty()) throw std::runtime_error("empty path");
    FileHandle dir(::open(root.toUtf8().constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.IsOpen()) Fail("cannot open the destination folder", errno);
    // Handles all segments but the last: for a, b, c.txt it makes a, then b inside a.
    for (qsizetype i = 0; i + 1 < segments.size(); ++i) {
        const QByteArray name = segments[i].toUtf8();
        // A name that already exists is accepted here; the openat below decides whether it is a
        // real folder.
        if (::mkdirat(dir.Get(), name.constData(), 0700) != 0 && errno != EEXIST) Fail("cannot create a folder", errno);
        // An existing link in its place fails here instead of being followed.
        const int next = ::openat(dir.Get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) Fail("cannot open a folder", errno);
        // The next name is now looked up inside this folder.
        dir.Reset(next);
    }
    // O_EXCL makes an existing file or link an error, so nothing is overwritten.
    const int fd = ::openat(dir.Get(), segments.last().toUtf8().constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) Fail("cannot create the file", errno);
    return fd;
}

} // namespace HDS::RemoteCopy
