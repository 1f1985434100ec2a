#pragma once
// The HTTP side of a copy: one POST (upload) or GET (download) of one entry
// at {host}/{id}/{index} on the piping relay.

#include "Net/Http/CancelToken.h"
#include "Net/Http/HttpClient.h"
#include "RemoteCopy/Session.h"

#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>

namespace HDS::RemoteCopy {

class RelayClient {
public:
    static QUrl EntryUrl(const Session& session, int index);

    // Sends `FromDir`/`Path` of the entry: opened without following links,
    // only while it is a regular file, and never more than the offered size
    // (a file that has shrunk fails). True on a 2xx answer. A refused or
    // broken exchange is false; cancellation and time-out throw HttpError.
    static QCoro::Task<bool> UploadFile(std::shared_ptr<Client::Http::HttpClient> client, Session session, int index,
                                        Client::Http::CancelToken token);

    // Opens the entry's download once the answer's headers are in; the body
    // may not exceed the entry's size. Throws HttpError, also for a non-2xx answer.
    static QCoro::Task<std::unique_ptr<Client::Http::HttpStream>>
    DownloadFile(std::shared_ptr<Client::Http::HttpClient> client, Session session, int index,
                 Client::Http::CancelToken token);
};

} // namespace HDS::RemoteCopy
