#pragma once
// Entry paths of an offer from the other end, and the files they become here.
// A path is taken only when it cannot name anything outside the folder it is
// received into: "\" counts as "/", and absolute paths, drive letters, UNC
// paths, "." or ".." segments, empty segments, NUL and control characters are
// refused. Files are created below the folder without following any link
// already there, and never over an existing file.

#include <QString>
#include <QStringList>

#include <optional>

namespace HDS::RemoteCopy {

class ReceivedPath {
public:
    // The path's segments, or nothing when it is refused.
    static std::optional<QStringList> Split(const QString& path);

    // Creates `root`/`segments` as a new file for writing, making the
    // folders between as needed (owner-only), each step opened relative to
    // the one before without following links. Returns the open descriptor;
    // throws std::runtime_error when that cannot be done.
    static int CreateFile(const QString& root, const QStringList& segments);
};

} // namespace HDS::RemoteCopy
