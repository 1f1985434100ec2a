#pragma once
// One file of an offer from the other end, as the paste step receives it.

#include "Net/Http/HttpStream.h"

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace HDS::RemoteCopy {

struct FileSource {
    using Opener = std::function<QCoro::Task<std::unique_ptr<Client::Http::HttpStream>>()>;

    QString Path;       // relative, as the manifest gives it
    int64_t Size = 0;
    QDateTime LastWrite; // local wall-clock time
    bool IsFile = true;
    // Opens the content; a null stream is an empty file (nothing is asked of
    // the relay). Throws when the relay refuses or the request fails.
    Opener Open;
};

} // namespace HDS::RemoteCopy
