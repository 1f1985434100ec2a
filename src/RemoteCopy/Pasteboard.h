#pragma once
// The system clipboard as a list of files. Copied files arrive as
// "text/uri-list"; files put back carry "text/uri-list" and
// "x-special/gnome-copied-files", which the common file managers paste.
// ChangeCount moves with every change of the clipboard's content. UI thread
// only, except ChangeCount, which any thread may read.

#include <QString>
#include <QStringList>

#include <cstdint>

namespace HDS::RemoteCopy {

class Pasteboard {
public:
    // 0 while there is no clipboard (no application object).
    static int64_t ChangeCount();
    // Local file paths on the clipboard, possibly none.
    static QStringList FilePaths();
    // Puts the files (absolute paths) on the clipboard to be pasted as copies.
    static void SetFilePaths(const QStringList& paths);
    // Whether there is a clipboard to read and fill (a GUI application).
    static bool Available();
    // Starts counting changes; called on the UI thread before the first read.
    static void Watch();
};

} // namespace HDS::RemoteCopy
