#pragma once
// Receives the other end's offer into a private folder of ours and hands the
// files to the clipboard: checks the free space first, tells the host to
// start (start), downloads each entry under its relative path, and tells the
// host the offer is done (end). A receive that cannot be done or fails never
// calls start without end, and leaves no partial files behind. The free space
// is checked against what every running receive still has to write.

#include "Net/Http/CancelToken.h"
#include "RemoteCopy/FileSource.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <vector>

namespace HDS::RemoteCopy {

class FileReceiver {
public:
    struct Result {
        bool ok = false;
        bool started = false;    // start was called
        QString error;           // Vietnamese, for the user, when not ok
        QString folder;          // where the files are, when ok
        QStringList topLevel;    // absolute paths of the offer's top-level items
    };

    // The tip when files cannot be received at all.
    static const QString CannotReceiveText;

    // The folder under which each receive makes its own; created owner-only.
    static QString ReceiveRoot();

    // How long the folder of a receive is kept: the files were handed to the
    // clipboard, and a paste of them is over well within a day.
    static constexpr std::chrono::hours ReceivedKeepTime{24};
    // Removes the folders of receives ("offer-*" under `root`) last changed
    // more than ReceivedKeepTime before `now`; links and anything else under
    // `root` are left alone. Run at start-up, off the UI thread.
    static void RemoveOldReceives(const QString& root, const QDateTime& now);

    static QCoro::Task<Result> Receive(std::vector<FileSource> files, std::function<void()> start,
                                       std::function<void()> end, Client::Http::CancelToken token, QString root);
};

} // namespace HDS::RemoteCopy
