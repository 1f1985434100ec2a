// The update check and the download into a verified staging folder.

#include "Updater/Updater.h"

#include "Core/AppConfig.h"
#include "Core/AsyncSignal.h"
#include "Core/Log.h"
#include "Net/Http/CancelToken.h"
#include "Net/Http/HttpClient.h"
#include "Net/Http/HttpError.h"
#include "Net/HttpUtil.h"
#include "Net/IpAddress.h"
#include "Core/Revision.h"
#include "Updater/PackageExtractor.h"

#include <QTimer>
#include <QUuid>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace HDS::Client {

namespace fs = std::filesystem;

namespace {

// Upper bound for a manifest's body, 33,554,432 bytes; FetchString sets it on its request. The
// package download does not use it.
constexpr int64_t kMaxManifestBytes = 32 * 1024 * 1024;
constexpr auto kStaleStaging = std::chrono::hours(24);

// Held only around g_kept, and not across a co_await. g_durations and g_clock are read without it,
// so set them while no check or download is running.
std::mutex g_mutex;
Updater::Durations g_durations;
Updater::Clock g_clock;
std::atomic<int> g_selectedHost{0};
// Carries the manifest from CheckUpdate to DownloadPackage. When a later fetch fails, the older
// manifest stays here, but g_selectedHost then equals the number of hosts, so DownloadPackage
// still refuses to start.
std::optional<Updater::Manifest> g_kept;

std::unique_ptr<Http::HttpClient> MakeClient()
{
    Http::HttpClientOptions options = HttpUtil::EphemeralHttpClient::MakeOptions(nullptr);
    // Hands the client the same rule the callers apply to their first URL, so both follow one
    // definition of an allowed address.
    options.allowUrl = &Updater::IsAllowedUrl;
    return std::make_unique<Http::HttpClient>(std::move(options));
}

QUrl HostFileUrl(const QString& host, const QString& extension)
{
    // Joined as they are: a host ending in "/" gives two slashes in a row.
    return QUrl(host + u'/' + Updater::PackageName() + extension, QUrl::StrictMode);
}

// Gives nothing for a missing, non-numeric or negative length. DownloadPackage turns that into a
// total of 0, so a host that sends no length does not fail the download.
std::optional<int64_t> ContentLength(const Http::HttpHeaders& headers)
{
    const auto value = headers.Value("Content-Length");
    if (!value) return std::nullopt;
    bool ok = false;
    const qlonglong n = value->trimmed().toLongLong(&ok);
    if (!ok || n < 0) return std::nullopt;
    return n;
}

std::string CacheHome()
{
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // A relative XDG_CACHE_HOME is ignored, as the XDG base directory rules ask, and $HOME/.cache
    // is used instead. An empty HOME counts as no home.
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (!home || !*home) throw std::runtime_error("The update cannot be staged: no home folder is known.");
    return std::string(home) + "/.cache";
}

// Makes the folder when missing (0700) and checks that it is a real folder
// of this user, private to it.
void EnsurePrivateFolder(const std::string& path)
{
    // An existing path is accepted here only to be judged by the checks below, which run for new
    // and old folders alike.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("The update cannot be staged: cannot create " + path + ": " + std::strerror(errno) + ".");
    struct stat st {};
    // lstat does not follow links, so a symbolic link is refused even when it points to a folder
    // of this user.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        throw std::runtime_error("The update cannot be staged: " + path + " is not this user's own folder.");
    // The mask picks the group and other bits: 0755 leaves 055 and is changed to 0700, while 0700
    // leaves 0 and needs no chmod.
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0)
        throw std::runtime_error("The update cannot be staged: cannot make " + path + " private.");
}

// Errors are dropped so that a failed clean-up cannot replace the failure being reported. What
// stays in the staging root is tried again by RemoveStaleStaging once it is a day old.
void RemoveTree(const std::string& path)
{
    std::error_code ec;
    fs::remove_all(path, ec);
}

} // namespace

// ---- settings and state

const Updater::Durations& Updater::GetDurations() { return g_durations; }
void Updater::SetDurationsForTesting(const Durations& durations) { g_durations = durations; }
void Updater::SetClockForTesting(Clock clock) { g_clock = std::move(clock); }

QStringList Updater::Hosts() { return AppConfig::UpdateHosts(); }
int Updater::SelectedHost() { return g_selectedHost; }

std::optional<Updater::Manifest> Updater::KeptManifest()
{
    std::lock_guard lock(g_mutex);
    return g_kept;
}

void Updater::ResetForTesting()
{
    {
        std::lock_guard lock(g_mutex);
        g_kept.reset();
    }
    g_selectedHost = 0;
    g_durations = Durations();
    g_clock = nullptr;
    SetAppDirForTesting({});
    SetInstallRecordPathForTesting({});
    SetExitRequestForTesting(nullptr);
}

// An URL with a user name or password is refused whatever its scheme. Plain http passes only for
// the name "localhost" or a host that parses as a loopback address; host names are not resolved
// here.
bool Updater::IsAllowedUrl(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    if (scheme != QLatin1String("http")) return false;
    if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const std::optional<IpAddress> address = IpAddress::Parse(url.host());
    return address && address->IsLoopback();
}

// ---- staging

std::string Updater::StagingRootPath() { return CacheHome() + "/HalvoraDesk/update"; }

// Works from the outside in, since each mkdir needs its parent. An error from creating the cache
// home is not examined: if that folder is missing, the first EnsurePrivateFolder fails and throws.
// Only the two inner folders are forced to 0700.
std::string Updater::StagingRoot()
{
    const std::string app = CacheHome() + "/HalvoraDesk";
    std::error_code ec;
    fs::create_directories(CacheHome(), ec);
    EnsurePrivateFolder(app);
    const std::string root = app + "/update";
    EnsurePrivateFolder(root);
    return root;
}

void Updater::RemoveStaleStaging()
{
    const std::string root = StagingRoot();
    const auto now = fs::file_time_type::clock::now();
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root, ec)) {
        std::error_code ec2;
        // is_directory follows links, so the second test is what keeps a link to a folder from
        // being treated as a staging folder.
        if (!e.is_directory(ec2) || e.is_symlink(ec2)) continue;
        const auto changed = fs::last_write_time(e.path(), ec2);
        // The age is that of the folder's own modification time. When it could not be read, the
        // folder is kept.
        if (!ec2 && now - changed > kStaleStaging) RemoveTree(e.path().string());
    }
}

// ---- check

QCoro::Task<QByteArray> Updater::FetchString(QUrl url)
{
    // The client lives in the coroutine's frame, so it outlasts the wait for Send. The URL is
    // taken by value for the same reason: a reference could dangle once the coroutine is
    // suspended.
    std::unique_ptr<Http::HttpClient> client = MakeClient();
    Http::HttpRequest request;
    request.url = std::move(url);
    request.timeout = g_durations.manifestRequest;
    request.maxBodyBytes = kMaxManifestBytes;
    const Http::HttpResponse response = co_await client->Send(std::move(request));
    if (!response.IsSuccess())
        throw Http::HttpError(Http::HttpError::Kind::Status, "HTTP status " + std::to_string(response.status));
    co_return response.body;
}

QCoro::Task<Updater::Manifest> Updater::FetchManifest()
{
    // Counts the hosts passed over. If the first two of three fail, it ends at 2, the index of the
    // third; if all fail, it ends at 3, which is no valid index and which DownloadPackage rejects.
    g_selectedHost = 0;
    const QStringList hosts = Hosts();
    for (const QString& host : hosts) {
        const QUrl url = HostFileUrl(host, QStringLiteral(".json"));
        std::optional<Manifest> manifest;
        try {
            // A host whose URL is not allowed is skipped like one that failed: manifest stays
            // empty and the counter moves on.
            if (IsAllowedUrl(url)) {
                const QByteArray body = co_await FetchString(url);
                manifest = UpdaterJson::Default().Deserialize(std::string_view(body.constData(), static_cast<size_t>(body.size())));
            }
        } catch (const std::exception&) {
            // This host failed; the next one is tried.
            manifest.reset();
        }
        // A manifest without a version or build still offers an update (it
        // differs from this client); one that lists no files offers nothing
        // that could be installed, so the next host may have a better one.
        if (manifest && manifest->package && !manifest->package->Empty()) co_return std::move(*manifest);
        ++g_selectedHost;
    }
    throw std::runtime_error(AllHostsFailed);
}

// Clears old staging folders, fetches a manifest, compares it with this client and keeps it for
// DownloadPackage. When no host gives a usable manifest, the exception from FetchManifest leaves
// through here and g_kept is unchanged.
QCoro::Task<bool> Updater::CheckUpdate()
{
#if defined(__APPLE__)
    co_return false;
#else
    try {
        RemoveStaleStaging();
    } catch (const std::exception&) {
        // Leftovers are only disk space; the check goes on.
    }
    Manifest manifest = co_await FetchManifest();
    // Tests for difference, not for newer: an older version is offered too. An absent version or
    // build compares unequal to any string, so it also counts as a difference.
    bool differs = manifest.version != std::string(Revision::Version) || manifest.build != std::string(Revision::Build);
    if (differs) {
        if (const std::optional<std::string> skip = SkipReason(manifest)) {
            Log::Warn("The update to version {0}, build {1} is not taken: {2}", manifest.version.value_or("(none)"),
                      manifest.build.value_or("(none)"), *skip);
            differs = false;
        }
    }
    {
        // Kept even when the answer is false, so a caller must respect that answer:
        // DownloadPackage does not compare versions again. The move comes last because the
        // comparison and the log line above still read the manifest.
        std::lock_guard lock(g_mutex);
        g_kept = std::move(manifest);
    }
    co_return differs;
#endif
}

// ---- download

void Updater::VerifyFolder(const std::string& folder, const Manifest& manifest,
                           const std::unordered_map<std::string, std::string>* written)
{
    // Always throws, so the code after each call may rely on the condition it tested, such as item
    // not being null.
    auto fail = [](const std::string& why) {
        throw std::runtime_error("The downloaded update does not match its manifest: " + why + ".");
    };
    if (!manifest.package || manifest.package->Empty()) fail("the manifest lists no files");
    std::set<std::string> found;
    std::error_code ec;
    // The trailing slash makes the cut below give a relative key: for folder "/a/b" the base has 5
    // characters, and "/a/b/bin/x" becomes "bin/x". The folder's name must not be empty, since
    // back() needs a character.
    const std::string base = folder.back() == '/' ? folder : folder + '/';
    for (auto it = fs::recursive_directory_iterator(base, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Looks at the entry itself, not at a link's target. A link to a folder is therefore not
        // skipped as a folder but refused below as not a plain file.
        const auto status = it->symlink_status(ec);
        if (ec) break;
        if (fs::is_directory(status)) continue;
        const std::string path = it->path().string();
        const std::string key = path.substr(base.size());
        if (!fs::is_regular_file(status)) fail(key + " is not a plain file");
        const FileItem* item = manifest.package->Find(key);
        if (!item) fail(key + " is not listed");
        int64_t size = 0;
        std::string hash;
        const std::string* known = nullptr;
        if (written)
            if (const auto f = written->find(key); f != written->end()) known = &f->second;
        if (known) {
            // Hashed as it was written; what lies on disk must still have its size.
            const uintmax_t onDisk = it->file_size(ec);
            // Checked at once, because the loop's increment reuses ec and would overwrite the
            // error.
            if (ec) fail(key + " cannot be read (" + ec.message() + ")");
            size = static_cast<int64_t>(onDisk);
            hash = *known;
        } else {
            try {
                hash = GetXxHash3(path, size);
            } catch (const std::system_error& e) {
                fail(key + " cannot be read (" + e.code().message() + ")");
            }
        }
        if (size != item->size) fail(key + " has another size");
        // An item without a hash in the manifest fails as well; it is never accepted on its size
        // alone.
        if (!item->hash || hash != *item->hash) fail(key + " has another hash");
        found.insert(key);
    }
    // A read error ends the walk early. It must be reported before the search for missing files,
    // which would otherwise blame a file that was merely not reached.
    if (ec) fail("the staging folder cannot be read (" + ec.message() + ")");
    for (const auto& [key, item] : *manifest.package)
        if (!found.count(key)) fail(key + " is missing");
}

QCoro::Task<std::string> Updater::DownloadPackage(std::function<void(int)> progress)
{
    // A copy, so a later check cannot change what this download is measured against.
    const std::optional<Manifest> manifest = KeptManifest();
    if (!manifest) throw std::runtime_error("No update has been checked; nothing to download.");
    const QStringList hosts = Hosts();
    // The package must come from the host that served the manifest, since another host may offer a
    // different build.
    const int index = g_selectedHost;
    if (index < 0 || index >= hosts.size()) throw std::runtime_error("No update host served the manifest.");
    const QUrl url = HostFileUrl(hosts[index], QStringLiteral(".zip"));
    if (!IsAllowedUrl(url)) throw std::runtime_error("The update host is not an https address.");

    // A fresh random name for each download. Unlike in EnsurePrivateFolder, an existing folder is
    // an error here, so two downloads cannot share one.
    const std::string folder = StagingRoot() + '/' + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString();
    if (::mkdir(folder.c_str(), 0700) != 0)
        throw std::runtime_error("The update cannot be staged: cannot create " + folder + ": " + std::strerror(errno) + ".");

    const Durations durations = g_durations;
    Http::CancelToken token = Http::CancelToken::Create();
    // Both timers and the extractor cancel the same token. These flags record which timer fired,
    // so that the HttpError that follows can be given the right text.
    bool headersLate = false;
    bool stalled = false;
    // The failure is stored, not thrown on, so that the extractor, stream and client are gone
    // before the folder is removed.
    std::exception_ptr failure;
    {
        std::unique_ptr<Http::HttpClient> client = MakeClient();
        std::unique_ptr<Http::HttpStream> stream;
        std::unique_ptr<PackageExtractor> extractor;
        // Declared after extractor and so destroyed before it at the end of the block; the
        // explicit reset below makes the extractor go first.
        Http::AsyncSignal wake;
        QTimer headerTimer, silenceTimer;
        headerTimer.setSingleShot(true);
        silenceTimer.setSingleShot(true);
        QObject::connect(&headerTimer, &QTimer::timeout, [&] {
            headersLate = true;
            token.Cancel();
        });
        QObject::connect(&silenceTimer, &QTimer::timeout, [&] {
            stalled = true;
            token.Cancel();
        });
        try {
            Http::HttpRequest request;
            request.url = url;
            request.transferLimit = std::chrono::milliseconds(0);
            request.cancel = token;
            headerTimer.start(durations.packageHeaders);
            stream = co_await client->OpenStream(std::move(request));
            // The header limit covers only the wait for the response; a long body is not measured
            // against it.
            headerTimer.stop();
            if (stream->Status() < 200 || stream->Status() > 299)
                throw std::runtime_error("The update host answered the package request with status "
                                         + std::to_string(stream->Status()) + ".");

            PackageExtractor::Options options;
            options.folder = folder;
            options.manifest = *manifest;
            options.total = ContentLength(stream->Headers()).value_or(0);
            options.progress = std::move(progress);
            options.interval = durations.progressInterval;
            options.clock = g_clock;
            // A refused entry stops the download at once, even while the
            // body is waiting for the network.
            options.onEnd = [token] { token.Cancel(); };
            extractor = std::make_unique<PackageExtractor>(std::move(options), wake.GetNotifier());

            for (;;) {
                // Started anew for each piece, so it limits the silence between pieces, not the
                // whole transfer. It is stopped before Push, so time spent waiting for the
                // extractor does not count as a stall.
                silenceTimer.start(durations.bodySilence);
                QByteArray piece;
                try {
                    piece = co_await stream->ReadChunk();
                } catch (const Http::HttpError&) {
                    // The extractor's onEnd cancels the token, which can make this read throw. In
                    // that case the error is swallowed and the extractor's own result is used
                    // below; otherwise the network or a timer failed and the error goes on.
                    if (!extractor->Ended()) throw;
                }
                silenceTimer.stop();
                if (extractor->Ended()) break;
                if (piece.isEmpty()) {
                    // An empty piece marks the end of the body. The extractor may still have work
                    // queued, so the loop below waits until it has ended.
                    extractor->Finish();
                    break;
                }
                while (!extractor->Push(piece)) co_await wake;
            }
            while (!extractor->Ended()) co_await wake;
            // Errors from the extractor are raised here, on the coroutine's side, and reach the
            // catch blocks like those of the download.
            if (std::exception_ptr e = extractor->Error()) std::rethrow_exception(e);
        } catch (const Http::HttpError& e) {
            // A timer's flag takes precedence over the HttpError's own text, which would only tell
            // of the cancellation. The seconds are a whole-number division: 60,000 ms gives "60
            // s".
            if (headersLate) failure = std::make_exception_ptr(std::runtime_error("The update host did not answer in time."));
            else if (stalled)
                failure = std::make_exception_ptr(std::runtime_error("The update download stalled: no data came for "
                                                                     + std::to_string(durations.bodySilence.count() / 1000) + " s."));
            else failure = std::make_exception_ptr(std::runtime_error(std::string("The update download failed: ") + e.what()));
        } catch (...) {
            failure = std::current_exception();
        }
        // The worker stops before its folder goes; then the body, the
        // response and the client are dropped, in that order.
        extractor.reset();
        stream.reset();
        client.reset();
    }
    if (failure) {
        // Covers every failure after the mkdir that was caught above, so the caller receives a
        // folder only on success.
        RemoveTree(folder);
        std::rethrow_exception(failure);
    }
    co_return folder;
}

QCoro::Task<void> Updater::DownloadAndInstallUpdate(std::function<void(int)> progress)
{
    // A failed download has already removed its folder. From here on the folder belongs to this
    // function until InstallUpdate returns, hence the removal in the catch below.
    const std::string folder = co_await DownloadPackage(std::move(progress));
    try {
        InstallUpdate(folder);
    } catch (...) {
        RemoveTree(folder);
        throw;
    }
    // The program is leaving through its normal exit; this never completes.
    Http::AsyncSignal never;
    for (;;) co_await never;
}

} // namespace HDS::Client
