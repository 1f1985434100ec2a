/*
 * Keeps our offers in one locked map and turns the other end's manifest into entries that can be
 * opened. OfferFiles gathers files within the limits and stores them under a new id,
 * GetOfferManifest gives the JSON for that id, and UploadSession later posts the files and drops
 * the offer. In the other direction DownloadSession lets ParseManifest check everything first,
 * then returns sources that send a request only when opened. Shared state is touched only under
 * g_mutex, and cancel tokens are triggered after it is released.
 */
#include "RemoteCopy/Manager.h"

#include "Json/JsonError.h"
#include "Core/Log.h"
#include "RemoteCopy/OfferEntry.h"
#include "RemoteCopy/OfferId.h"
#include "RemoteCopy/ReceivedPath.h"
#include "RemoteCopy/RelayClient.h"
#include "RemoteCopy/RelaySettings.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTimeZone>

#include <limits>
#include <map>
#include <mutex>

namespace HDS::RemoteCopy {

using Client::Log;
using namespace Client::Http;

namespace {

// Guards the four variables below. It is not recursive, so Now and SharedClient, which lock it
// themselves, must not be called while it is held.
std::mutex g_mutex;
std::map<QString, OfferEntry> g_offers;
std::function<int64_t()> g_clock;
std::chrono::milliseconds g_requestTimeout = Manager::RequestTimeout;
std::shared_ptr<HttpClient> g_client;

constexpr int64_t TicksPerMs = 10'000;

// Adds the zone's offset so that the ticks spell the wall-clock time: 12:00 UTC at UTC+7 adds
// 25,200 s and is written as 19:00.
int64_t LocalTicks(const QDateTime& t)
{
    return OfferId::TicksFromMSecs(t.toMSecsSinceEpoch() + static_cast<int64_t>(t.offsetFromUtc()) * 1000);
}

// Undoes LocalTicks in this machine's zone, so a file stamped 19:00 there shows 19:00 here. The
// division drops anything below a millisecond.
QDateTime FromLocalTicks(int64_t ticks)
{
    // Wall-clock ticks: the same date and time, read as local time.
    const QDateTime asUtc = QDateTime::fromMSecsSinceEpoch((ticks - OfferId::UnixEpochTicks) / TicksPerMs, QTimeZone::utc());
    return QDateTime(asUtc.date(), asUtc.time(), Qt::LocalTime);
}

// Finds and removes in one locked step, so only one caller can get a given entry, and that caller
// can act on it after the lock is gone.
std::optional<OfferEntry> Take(const QString& id)
{
    std::lock_guard lock(g_mutex);
    auto it = g_offers.find(id);
    if (it == g_offers.end()) return std::nullopt;
    OfferEntry e = std::move(it->second);
    g_offers.erase(it);
    return e;
}

class OfferBuilder {
public:
    OfferBuilder(int32_t maxCount, int64_t maxBytes, QDir base) : m_maxCount(maxCount), m_maxBytes(maxBytes), m_base(base) {}

    // False when the file does not fit the limits.
    bool Add(const QFileInfo& fi)
    {
        if (static_cast<int64_t>(m_files.size()) >= m_maxCount) return false;
        const int64_t size = fi.size();
        // Subtracting avoids the overflow that m_total + size could cause when the limit is the
        // largest int64. With a limit of 100 and 70 taken, 30 more bytes fit and 31 do not.
        if (size > m_maxBytes - m_total) return false;
        m_total += size;
        // The path is kept relative to the base, which becomes FromDir; UploadFile joins the two
        // again to open the file.
        m_files.push_back(Session::File{m_base.relativeFilePath(fi.absoluteFilePath()), size, LocalTicks(fi.lastModified())});
        return true;
    }

    std::vector<Session::File> m_files;
    int64_t m_total = 0;

private:
    int64_t m_maxCount;
    int64_t m_maxBytes;
    QDir m_base;
};

bool Skipped(const QFileInfo& fi) { return fi.isSymLink() || fi.isHidden() || fi.fileName().startsWith(u'.'); }

} // namespace

int64_t Manager::Now()
{
    // The clock is copied out and called without the lock, so a test clock may itself call into
    // Manager.
    std::function<int64_t()> clock;
    {
        std::lock_guard lock(g_mutex);
        clock = g_clock;
    }
    return clock ? clock() : OfferId::UtcNowTicks();
}

bool Manager::OfferFiles(const QStringList& paths, int32_t maxCount, int64_t maxBytes, const QString& host,
                         QString& offerId)
{
    offerId.clear();
    PurgeExpiredOffers();
    const int64_t countLimit = maxCount < 1 ? std::numeric_limits<int32_t>::max() : maxCount;
    const int64_t byteLimit = maxBytes < 1 ? std::numeric_limits<int64_t>::max() : maxBytes;
    // Counts the paths as given: 51 paths under a limit of 50 fail before the disk is read, even
    // if some would be skipped.
    if (paths.isEmpty() || paths.size() > countLimit) return false;

    const QFileInfo first(paths.first());
    const QString parent = first.absolutePath();
    // The first path's parent is the base, so "/home/a/docs" gives "/home/a" and entries such as
    // "docs/x.txt". The root has no parent of its own and serves as its own base.
    const QString fromDir = parent.isEmpty() || first.absoluteFilePath() == parent ? first.absoluteFilePath() : parent;
    OfferBuilder builder(static_cast<int32_t>(countLimit), byteLimit, QDir(fromDir));
    for (const QString& path : paths) {
        const QFileInfo fi(path);
        // A dangling link reports that it does not exist; the second test lets it through to be
        // skipped instead of failing the whole offer.
        if (!fi.exists() && !fi.isSymLink()) return false; // vanished
        if (Skipped(fi)) continue;
        if (fi.isFile()) {
            if (!builder.Add(fi)) return false;
        } else if (fi.isDir()) {
            if (!fi.isReadable() || !QDir(fi.absoluteFilePath()).isReadable()) return false;
            // Only files are listed, so an empty folder adds nothing to the offer. Without
            // FollowSymlinks the walk does not enter linked folders, which also keeps it from
            // looping.
            QDirIterator it(fi.absoluteFilePath(), {QStringLiteral("*")}, QDir::Files | QDir::System | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                it.next();
                const QFileInfo child = it.fileInfo();
                if (Skipped(child)) continue;
                if (!builder.Add(child)) return false;
            }
        }
    }
    if (builder.m_files.empty()) return false;

    const int64_t now = Now();
    Session s;
    s.Host = host.isEmpty() ? RelaySettings::BaseUrl() : host;
    s.Id = OfferId::Make(now);
    s.FileList = std::move(builder.m_files);
    s.HasFileList = true;
    // Counted from the session's list, because the builder's list has just been moved away.
    s.FileCount = static_cast<int32_t>(s.FileList.size());
    s.TotalSize = builder.m_total;
    s.FromDir = fromDir;
    {
        std::lock_guard lock(g_mutex);
        // The creation time is the same tick value that is written into the id; expiry is measured
        // from it.
        g_offers[s.Id] = OfferEntry{s, CancelToken::Create(), now};
    }
    offerId = s.Id;
    Log::Info("Offered {0} files, {1} bytes, for copying", s.FileCount, s.TotalSize);
    return true;
}

// Leaves the offer in place, so the manifest can be asked for again until the offer is uploaded,
// cancelled or purged.
std::optional<std::string> Manager::GetOfferManifest(const QString& offerId)
{
    std::lock_guard lock(g_mutex);
    auto it = g_offers.find(offerId);
    if (it == g_offers.end()) return std::nullopt;
    return it->second.session.ToJson();
}

void Manager::CancelOffer(const QString& offerId)
{
    // UploadSession works on its own copy of the entry, so removing the entry here takes nothing
    // away from a running upload. An unknown id does nothing.
    if (std::optional<OfferEntry> e = Take(offerId)) e->cancel.Cancel();
}

void Manager::PurgeExpiredOffers()
{
    const int64_t now = Now();
    // 15 minutes are 900,000 ms, or 9,000,000,000 ticks. An offer of exactly that age is still
    // kept.
    const int64_t lifetime = std::chrono::duration_cast<std::chrono::milliseconds>(OfferLifetime).count() * TicksPerMs;
    // Tokens are collected under the lock and cancelled after it, so whatever a cancellation sets
    // off can take g_mutex without a deadlock.
    std::vector<CancelToken> expired;
    {
        std::lock_guard lock(g_mutex);
        for (auto it = g_offers.begin(); it != g_offers.end();) {
            if (now - it->second.createdTicks > lifetime) {
                expired.push_back(it->second.cancel);
                it = g_offers.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const CancelToken& t : expired) t.Cancel();
}

// The id is taken by value: the coroutine still needs it for the final erase, after the caller's
// string may be gone.
QCoro::Task<bool> Manager::UploadSession(QString offerId)
{
    OfferEntry entry;
    {
        std::lock_guard lock(g_mutex);
        auto it = g_offers.find(offerId);
        if (it == g_offers.end()) co_return false;
        // The other end may ask again while the first upload runs: one
        // upload per offer, the repeat ends at once.
        if (it->second.uploading) {
            Log::Info("Ignored a repeated request for an offer whose upload is running");
            co_return false;
        }
        it->second.uploading = true;
        // Works on a copy from here on, since the lock must not be held across a co_await and the
        // map entry may be erased meanwhile.
        entry = it->second;
    }
    const int64_t lifetime = std::chrono::duration_cast<std::chrono::milliseconds>(OfferLifetime).count() * TicksPerMs;
    // Catches an old offer that no purge has removed yet. It skips the loop but still reaches the
    // erase below.
    bool ok = Now() - entry.createdTicks <= lifetime;
    if (!ok) Log::Warn("Refused the upload of an expired offer");
    const std::shared_ptr<HttpClient> client = SharedClient();
    try {
        // The index is the entry's place in the list and the last part of its URL, so skipped
        // entries leave gaps: sizes 5, 0 and 7 are posted as 0 and 2.
        for (int i = 0; ok && i < entry.session.FileCount; ++i) {
            if (entry.cancel.IsCancelled()) ok = false;
            // The receiving end never asks for an empty entry; a POST of it
            // would wait at the relay for a reader that never comes.
            else if (entry.session.FileList[static_cast<size_t>(i)].Size == 0) continue;
            else ok = co_await RelayClient::UploadFile(client, entry.session, i, entry.cancel);
        }
    } catch (const std::exception& e) {
        // An exception becomes a plain false here, so the erase below still runs.
        Log::Warn("Relay upload session ended: {0}", std::string(e.what()));
        ok = false;
    }
    // An offer is uploaded at most once.
    {
        std::lock_guard lock(g_mutex);
        // Erasing by key does nothing when CancelOffer or a purge has already removed the offer.
        g_offers.erase(offerId);
    }
    co_return ok;
}

std::optional<Session> Manager::ParseManifest(std::string_view manifest)
{
    Session s;
    try {
        s = Session::FromJson(manifest);
    } catch (const Client::JsonError&) {
        return std::nullopt;
    }
    // HasFileList tells a missing list from an empty one; an empty list with a zero count and
    // total passes and gives no entries.
    if (!s.HasFileList || s.FileCount != static_cast<int64_t>(s.FileList.size()) || s.TotalSize < 0) return std::nullopt;
    // Since the count equals the list's size, this also bounds the loop below to MaxReceiveFiles
    // rounds.
    if (s.FileCount > MaxReceiveFiles || s.TotalSize > MaxReceiveBytes) return std::nullopt;
    if (!RelaySettings::IsConfiguredRelay(s.Host) || !OfferId::IsValid(s.Id)) return std::nullopt;
    // "https://relay.example/" is the same relay; the entry URLs add their own "/".
    while (s.Host.endsWith(u'/')) s.Host.chop(1);
    int64_t sum = 0;
    for (const Session::File& f : s.FileList) {
        // The upper bound on the date keeps FromLocalTicks within year 9999.
        if (f.Size < 0 || f.Path.isEmpty() || f.Date < 0 || f.Date > OfferId::MaxTicks) return std::nullopt;
        if (!ReceivedPath::Split(f.Path)) return std::nullopt;
        // Tested before adding, because signed overflow is undefined and a wrapped sum could match
        // a false total.
        if (f.Size > std::numeric_limits<int64_t>::max() - sum) return std::nullopt;
        sum += f.Size;
    }
    // The declared total is what the free-space check trusts.
    if (sum != s.TotalSize) return std::nullopt;
    return s;
}

// Skips the checks of ParseManifest, so a manifest refused there can still be answered by its id.
// One that FromJson rejects gives none.
std::optional<QString> Manager::OfferIdOf(std::string_view manifest)
{
    try {
        const Session s = Session::FromJson(manifest);
        if (OfferId::IsValid(s.Id)) return s.Id;
    } catch (const Client::JsonError&) {
    }
    return std::nullopt;
}

std::optional<std::vector<FileSource>> Manager::DownloadSession(std::string_view manifest, CancelToken token,
                                                                QString& offerId)
{
    offerId.clear();
    std::optional<Session> parsed = ParseManifest(manifest);
    if (!parsed) {
        Log::Warn("Ignored a file offer that failed its checks");
        return std::nullopt;
    }
    // The openers outlive this call, so they share one read-only session instead of each holding a
    // copy of the whole file list.
    auto session = std::make_shared<const Session>(std::move(*parsed));
    std::vector<FileSource> out;
    for (int i = 0; i < session->FileCount; ++i) {
        const Session::File& f = session->FileList[static_cast<size_t>(i)];
        FileSource src;
        src.Path = f.Path;
        src.Size = f.Size;
        src.LastWrite = FromLocalTicks(f.Date);
        src.IsFile = true;
        // UploadSession posts nothing for an empty entry, so a request for it would find no
        // sender; the opener gives a null stream instead.
        if (f.Size == 0) {
            src.Open = []() -> QCoro::Task<std::unique_ptr<HttpStream>> { co_return std::unique_ptr<HttpStream>(); };
        } else {
            // The client is fetched when the source is opened. DownloadFile takes its arguments by
            // value, so its task does not depend on this lambda staying alive.
            src.Open = [session, i, token]() { return RelayClient::DownloadFile(SharedClient(), *session, i, token); };
        }
        out.push_back(std::move(src));
    }
    // Set last, so the id stays empty when the manifest is refused.
    offerId = session->Id;
    return out;
}

std::shared_ptr<HttpClient> Manager::SharedClient()
{
    std::lock_guard lock(g_mutex);
    if (!g_client) {
        HttpClientOptions options;
        options.useProxy = true; // the system proxy, and no resolver of our own
        options.transferLimit = g_requestTimeout;
        g_client = std::make_shared<HttpClient>(std::move(options));
    }
    return g_client;
}

size_t Manager::OfferCount()
{
    std::lock_guard lock(g_mutex);
    return g_offers.size();
}

void Manager::SetClockForTesting(std::function<int64_t()> utcTicks)
{
    std::lock_guard lock(g_mutex);
    g_clock = std::move(utcTicks);
}

void Manager::SetRequestTimeoutForTesting(std::chrono::milliseconds timeout)
{
    std::lock_guard lock(g_mutex);
    g_requestTimeout = timeout;
    // The time limit is fixed when the client is built, so the old client is dropped and the next
    // SharedClient call makes one with the new limit.
    g_client.reset();
}

void Manager::ResetForTesting()
{
    std::map<QString, OfferEntry> offers;
    {
        std::lock_guard lock(g_mutex);
        // Swapped out so that the offers can be cancelled after the lock is released.
        offers.swap(g_offers);
        g_clock = nullptr;
        g_requestTimeout = RequestTimeout;
        g_client.reset();
    }
    for (auto& [id, e] : offers) e.cancel.Cancel();
}

} // namespace HDS::RemoteCopy
