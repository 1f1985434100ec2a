/*
 * Carries one entry of a session over HTTP. Both directions build the same URL from host, id and
 * index, which is how sender and receiver meet at the relay. UploadFile streams from an open
 * descriptor and mostly reports failure as false, while DownloadFile throws and hands back a
 * stream still to be read.
 */
#include "RemoteCopy/RelayClient.h"

#include "Net/Http/HttpError.h"
#include "Core/Log.h"
#include "RemoteCopy/FileHandle.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace HDS::RemoteCopy {

using Client::Log;
using namespace Client::Http;

QUrl RelayClient::EntryUrl(const Session& session, int index)
{
    return QUrl(session.Host + u'/' + session.Id + u'/' + QString::number(index), QUrl::StrictMode);
}

QCoro::Task<bool> RelayClient::UploadFile(std::shared_ptr<HttpClient> client, Session session, int index,
                                          CancelToken token)
{
    // Refers into the session parameter, which the coroutine holds by value, so it stays valid
    // across the co_await. An index out of range throws.
    const Session::File& entry = session.FileList.at(static_cast<size_t>(index));
    const QString local = session.FromDir + u'/' + entry.Path;
    auto file = std::make_shared<FileHandle>(::open(local.toUtf8().constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    // The check is made on the open descriptor, so the file tested is the one that is read, even
    // if the path is replaced meanwhile.
    if (!file->IsOpen() || ::fstat(file->Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        Log::Warn("Relay upload: entry {0} is no longer a readable regular file", index);
        co_return false;
    }

    HttpRequest request;
    request.method = "POST";
    request.url = EntryUrl(session, index);
    request.cancel = token;
    request.headers.Add("Content-Type", "application/octet-stream");
    request.bodySourceSize = entry.Size;
    // Shared, like the file, so that copies of the body callback go on from the same position.
    auto remaining = std::make_shared<qint64>(entry.Size);
    request.bodySource = [file, remaining](char* buffer, qint64 max) -> qint64 {
        if (*remaining == 0) return 0;
        // A file that has grown is cut at the offered size: offered at 10 bytes and now 15, it
        // sends 10.
        const ssize_t n = ::read(file->Get(), buffer, static_cast<size_t>(std::min(max, *remaining)));
        if (n <= 0) return -1; // shrunk or unreadable: the announced length cannot be met
        *remaining -= n;
        return n;
    };
    try {
        const HttpResponse response = co_await client->Send(std::move(request));
        if (!response.IsSuccess()) Log::Warn("Relay upload of entry {0} answered {1}", index, response.status);
        co_return response.IsSuccess();
    } catch (const HttpError& e) {
        // Passed on so that UploadSession stops instead of taking it for an ordinary failed entry.
        if (e.IsCancellation()) throw;
        Log::Warn("Relay upload of entry {0} failed: {1}", index, std::string(e.what()));
        co_return false;
    }
}

QCoro::Task<std::unique_ptr<HttpStream>> RelayClient::DownloadFile(std::shared_ptr<HttpClient> client,
                                                                   Session session, int index, CancelToken token)
{
    HttpRequest request;
    request.url = EntryUrl(session, index);
    request.cancel = token;
    // A relay that sends more than the offer declared fails the read at the
    // declared size.
    request.maxBodyBytes = std::max<qint64>(session.FileList.at(static_cast<size_t>(index)).Size, 1);
    std::unique_ptr<HttpStream> stream = co_await client->OpenStream(std::move(request));
    // Checked before the stream is handed out, so an error page is not saved as file content.
    if (stream->Status() < 200 || stream->Status() > 299)
        throw HttpError(HttpError::Kind::Status, "The relay answered " + std::to_string(stream->Status()));
    co_return stream;
}

} // namespace HDS::RemoteCopy
