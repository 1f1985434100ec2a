/*
 * Downloads offered files into a fresh private folder and later clears such folders away. Receive
 * adds up the declared sizes, reserves that space in a counter shared by the running receives,
 * then streams each file to disk, giving back the reservation as it writes. A failure while
 * receiving removes the whole folder, so a caller gets either all files or none. RemoveOldReceives
 * deletes folders by age.
 */
#include "RemoteCopy/FileReceiver.h"

#include "Net/Http/HttpError.h"
#include "Core/Log.h"
#include "Core/AppPaths.h"
#include "RemoteCopy/FileHandle.h"
#include "RemoteCopy/ReceivedPath.h"

#include <QDir>
#include <QStorageInfo>

#include <QDirIterator>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace HDS::RemoteCopy {

using Client::Log;
using namespace Client::Http;

namespace {

const QString NoSpaceText = QStringLiteral("Không đủ dung lượng trống để nhận tệp tin từ máy từ xa.");
const QString FailedText = QStringLiteral("Nhận tệp tin từ máy từ xa không thành công.");

// Creates one level only, so the parent must exist. An existing entry is accepted if it is a real
// directory owned by this user; lstat makes a symbolic link fail the test. The chmod narrows a
// directory that already existed with wider rights.
bool MakePrivateDir(const QString& path)
{
    if (::mkdir(path.toUtf8().constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(path.toUtf8().constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
    return ::chmod(path.toUtf8().constData(), 0700) == 0;
}

// A write may take only part of the data, so the rest is offered again; an interrupted call is
// repeated.
bool WriteAll(int fd, const QByteArray& data)
{
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n, left -= n;
    }
    return true;
}

// Bytes that running receives have still to write: the free space a new
// receive may count on is what the disk has less these.
std::mutex g_reserveMutex;
int64_t g_reserved = 0;

// One receive's share of g_reserved, given back as it is written and at the end.
class Reservation {
public:
    Reservation() = default;
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;
    // Gives back whatever was not written, so a failed receive does not hold space from later
    // ones.
    ~Reservation() { Release(m_left); }

    // False, reserving nothing, when `bytes` do not fit in `available` next
    // to what the other receives hold.
    bool Take(int64_t bytes, int64_t available)
    {
        std::lock_guard lock(g_reserveMutex);
        // Subtracting on this side avoids overflow when bytes is the largest int64. With 100
        // available and 60 held by others, 40 still fits and 41 does not.
        if (bytes < 0 || available - g_reserved < bytes) return false;
        g_reserved += bytes;
        m_left = bytes;
        return true;
    }
    // Written bytes already lower the disk's free space, so keeping them reserved would count them
    // twice. The limit to m_left keeps the shared counter from losing more than this receive's
    // share.
    void Written(int64_t bytes) { Release(std::min(bytes, m_left)); }

private:
    void Release(int64_t bytes)
    {
        if (bytes <= 0) return;
        std::lock_guard lock(g_reserveMutex);
        g_reserved -= bytes;
        m_left -= bytes;
    }
    int64_t m_left = 0;
};

} // namespace

const QString FileReceiver::CannotReceiveText = QStringLiteral("Không thể nhận tệp tin từ máy từ xa.");

QString FileReceiver::ReceiveRoot()
{
    return QString::fromStdString(Client::AppPaths::DataDir()) + QStringLiteral("/received");
}

// The order is folder, space, start, download, end. Each refusal or handled failure calls end once
// before returning its error text.
QCoro::Task<FileReceiver::Result> FileReceiver::Receive(std::vector<FileSource> files, std::function<void()> start,
                                                        std::function<void()> end, CancelToken token, QString root)
{
    Result result;
    int64_t total = 0;
    for (const FileSource& f : files) {
        // A sum past what a disk can hold is simply too large.
        total = f.Size < 0 || f.Size > std::numeric_limits<int64_t>::max() - total ? std::numeric_limits<int64_t>::max()
                                                                                     : total + f.Size;
    }

    QString folder;
    if (MakePrivateDir(root)) {
        // mkdtemp replaces the X's in this buffer with a unique suffix and creates the folder for
        // the owner only.
        QByteArray tmpl = (root + QStringLiteral("/offer-XXXXXX")).toUtf8();
        if (::mkdtemp(tmpl.data())) folder = QString::fromUtf8(tmpl);
    }
    if (folder.isEmpty()) {
        Log::Warn("Could not make a folder for received files");
        end();
        result.error = CannotReceiveText;
        co_return result;
    }
    // Asks about the new folder itself, so the figure is for the file system the files will land
    // on.
    const QStorageInfo storage(folder);
    Reservation reservation;
    if (!storage.isValid() || !reservation.Take(total, storage.bytesAvailable())) {
        Log::Warn("Refused a file offer of {0} bytes: not enough free space", total);
        QDir(folder).removeRecursively();
        end();
        result.error = NoSpaceText;
        co_return result;
    }

    start();
    result.started = true;
    try {
        for (const FileSource& f : files) {
            const QStringList segments = *ReceivedPath::Split(f.Path);
            const FileHandle out(ReceivedPath::CreateFile(folder, segments));
            int64_t received = 0;
            // Without a stream nothing is received, which passes the size test below only for an
            // entry declared as 0 bytes.
            if (std::unique_ptr<HttpStream> stream = co_await f.Open()) {
                for (;;) {
                    const QByteArray chunk = co_await stream->ReadChunk();
                    if (chunk.isEmpty()) break;
                    received += chunk.size();
                    // Tested before writing, so the file never outgrows the size the reservation
                    // was made for.
                    if (received > f.Size) throw std::runtime_error("the relay sent more than the offer declared");
                    if (!WriteAll(out.Get(), chunk)) throw std::runtime_error("cannot write a received file");
                    reservation.Written(chunk.size());
                }
            }
            // An early end of the stream looks like a normal one; only the declared size tells
            // them apart.
            if (received != f.Size) throw std::runtime_error("the relay sent less than the offer declared");
            if (token.IsCancelled()) throw HttpError(HttpError::Kind::Cancelled, "The receive was cancelled");
            if (f.LastWrite.isValid()) {
                const int64_t ms = f.LastWrite.toMSecsSinceEpoch();
                // Leaves the access time alone and splits milliseconds into seconds and
                // nanoseconds: 1500 ms becomes 1 s and 500,000,000 ns. It comes after the last
                // write, which would otherwise set a new modification time.
                const struct timespec times[2] = {{0, UTIME_OMIT}, {ms / 1000, (ms % 1000) * 1'000'000}};
                ::futimens(out.Get(), times);
            }
        }
    } catch (const std::exception& e) {
        Log::Warn("Receiving files failed: {0}", std::string(e.what()));
        QDir(folder).removeRecursively();
        end();
        result.error = FailedText;
        co_return result;
    }
    end();
    for (const FileSource& f : files) {
        // Entries sharing a first segment give the same path, which is listed once; a folder with
        // many files is thus a single item.
        const QString top = folder + u'/' + ReceivedPath::Split(f.Path)->first();
        if (!result.topLevel.contains(top)) result.topLevel << top;
    }
    result.ok = true;
    result.folder = folder;
    co_return result;
}

// Keeps going when a folder cannot be examined or removed, and counts only complete removals.
void FileReceiver::RemoveOldReceives(const QString& root, const QDateTime& now)
{
    const int64_t oldest = now.toSecsSinceEpoch() - std::chrono::duration_cast<std::chrono::seconds>(ReceivedKeepTime).count();
    QDirIterator it(root, {QStringLiteral("offer-*")}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    int removed = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        // Our own real folders only: a link in their place is not followed.
        if (::lstat(path.toUtf8().constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
        // With a keep time of 24 hours the limit is 86,400 s before now; a folder changed exactly
        // then is still kept.
        if (st.st_mtim.tv_sec >= oldest) continue;
        if (QDir(path).removeRecursively()) ++removed;
        else Log::Warn("Could not remove an old folder of received files");
    }
    if (removed > 0) Log::Info("Removed {0} old folders of received files", removed);
}

} // namespace HDS::RemoteCopy
