#pragma once
// Self-update: the manifest and package formats, the file hash, the package
// mode (--package DIR), and the update check, download and installation.
//
// An update is two files served side by side by every update host:
// {package}.json (the manifest: version, build, time and each file's size
// and XXH3 hash) and {package}.zip (the files, one entry per manifest key, in
// manifest order).
//
// Threads: CheckUpdate and DownloadAndInstallUpdate are coroutines that run
// on the calling thread's Qt event loop and never block it; unpacking runs
// on a worker thread, where the progress callback is called too, and writing
// and hashing on a second one beside it. The check and the download never
// run at the same time.

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace HDS::Client {

class Updater {
public:
    // ---- formats

    // One file of a package.
    struct FileItem {
        int64_t size = 0;
        std::optional<std::string> hash; // 16 upper-case hex digits
        bool operator==(const FileItem&) const = default;
    };

    // Relative path ("/" between folders) to file, iterating in insertion order.
    class FileMap {
    public:
        using Entry = std::pair<std::string, FileItem>;
        // False (and nothing changed) when the key is already present.
        bool Add(std::string key, FileItem item);
        // Sets the key's item, keeping its place; appends a new key.
        void Set(std::string key, FileItem item);
        const FileItem* Find(const std::string& key) const;
        size_t Size() const { return m_entries.size(); }
        bool Empty() const { return m_entries.empty(); }
        std::vector<Entry>::const_iterator begin() const { return m_entries.begin(); }
        std::vector<Entry>::const_iterator end() const { return m_entries.end(); }
        bool operator==(const FileMap& o) const { return m_entries == o.m_entries; }

    private:
        std::vector<Entry> m_entries;
        std::unordered_map<std::string, size_t> m_index;
    };

    // UTC, 100 ns resolution.
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;
    using Timestamp = std::chrono::time_point<std::chrono::system_clock, Ticks>;
    // 0001-01-01T00:00:00Z, the value of a manifest without a time.
    static Timestamp ZeroTimestamp();

    struct Manifest {
        std::optional<std::string> version;
        std::optional<std::string> build;
        Timestamp datetime = ZeroTimestamp();
        int64_t size = 0;
        std::optional<FileMap> package;
        bool operator==(const Manifest&) const = default;
    };

    // The one reader and writer of manifests.
    class UpdaterJson {
    public:
        static const UpdaterJson& Default();

        // Indented by two spaces, "\n" line ends, members in their fixed
        // order, every character beyond ASCII as a \u escape.
        std::string Serialize(const Manifest& manifest) const;
        // Nothing for the literal null. Throws JsonError on malformed text,
        // a member of the wrong type, and a package key that is not a safe
        // relative path (IsSafeEntryName).
        std::optional<Manifest> Deserialize(std::string_view text) const;

        // yyyy-MM-ddTHH:mm:ss[.f{1,7}]Z, trailing zeros of the fraction dropped.
        static std::string FormatTimestamp(Timestamp t);
        // An ISO 8601 extended date, or a date with "T" hh:mm[:ss[.f...]] and
        // an optional "Z" or +hh:mm/-hh:mm (no zone: UTC). Nothing when invalid.
        static std::optional<Timestamp> ParseTimestamp(std::string_view text);

    private:
        UpdaterJson() = default;
    };

    // config.ini's update_package, looked up at every use.
    static QString PackageName();
    // File names left out of packages (case-insensitive).
    static const QRegularExpression& ExclusionPattern();

    // The file's XXH3-64 (seed 0) as 16 upper-case hex digits; `size` is the
    // file's length when it was opened. Throws std::system_error.
    static std::string GetXxHash3(const std::string& path, int64_t& size);
    static std::string FormatHash(uint64_t digest);

    // The same hash over bytes handed over piece by piece.
    class Hasher {
    public:
        Hasher();
        ~Hasher();
        Hasher(const Hasher&) = delete;
        Hasher& operator=(const Hasher&) = delete;
        // Starts again from no bytes.
        void Reset();
        void Update(const void* data, size_t size);
        // The hash of every byte since the start, as GetXxHash3 gives it.
        std::string Hex() const;

    private:
        struct State;
        std::unique_ptr<State> m_state;
    };

    // A relative path that can only name something inside its base folder:
    // valid UTF-8, no NUL or backslash, not absolute, and no empty, "." or
    // ".." segment.
    static bool IsSafeEntryName(std::string_view name);

    // ---- package mode

    // A failure of the package mode: the step and the path it was working on.
    class PackageError : public std::runtime_error {
    public:
        PackageError(std::string step, std::string path, const std::string& detail);
        const std::string& Step() const { return m_step; }
        const std::string& Path() const { return m_path; }

    private:
        std::string m_step;
        std::string m_path;
    };

    // The --package mode over the running program's folder. A failure prints
    // one line on standard error and gives false (nothing half-written stays).
    static bool CreateUpdatePackage(const QString& outputDir);
    // The same over any application folder; throws PackageError. Returns the
    // manifest written.
    static Manifest WritePackageFiles(const std::string& appDir, const std::string& outputDir);

    // Every file to package under `folder`, sub-folders first, in the order
    // the file system lists them. `skipFolder` (when it exists) is not
    // entered. Throws PackageError.
    static std::vector<std::string> ScanFiles(const std::string& folder, const std::string& skipFolder = {});
    // The manifest key of a scanned path.
    static std::string ManifestKey(const std::string& appDir, const std::string& path);
    // Hashes every listed file (the manifest without writing a package).
    static Manifest BuildManifest(std::string version, std::string build, Timestamp datetime,
                                  const std::string& appDir, const std::vector<std::string>& files);
    // Writes the package of the listed files and returns their manifest, with
    // each size and hash taken from exactly the bytes compressed.
    static Manifest CreatePackage(const std::string& packagePath, const std::string& appDir,
                                  const std::vector<std::string>& files, std::string version, std::string build,
                                  Timestamp datetime);
    // Called before each write step of the mode ("package", "manifest",
    // "rename manifest"); a test throws from it to simulate a failing disk.
    static void SetPackageFaultForTesting(std::function<void(std::string_view step)> hook);

    // ---- check, download and installation

    struct Durations {
        std::chrono::milliseconds manifestRequest{10'000};
        std::chrono::milliseconds packageHeaders{30 * 60'000};
        std::chrono::milliseconds bodySilence{60'000};
        std::chrono::milliseconds progressInterval{500};
        std::chrono::milliseconds installerWait{60'000};
    };
    static const Durations& GetDurations();
    static void SetDurationsForTesting(const Durations& durations);
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // The clock of the progress throttle; empty restores the real one.
    static void SetClockForTesting(Clock clock);

    static constexpr const char* AllHostsFailed = "Failed to fetch update manifest from all hosts.";

    static QStringList Hosts();
    // Index of the host that served the last manifest; the number of hosts
    // after a failed fetch.
    static int SelectedHost();
    static std::optional<Manifest> KeptManifest();
    static void ResetForTesting();

    // True when the hosts offer another version or build than this client's.
    // Throws std::runtime_error(AllHostsFailed) when no host gives a manifest.
    static QCoro::Task<bool> CheckUpdate();
    // Downloads, verifies and installs the checked update, reporting whole
    // percentages (any thread). Once the installer runs, the program leaves
    // through its normal exit and the task never completes. Throws
    // std::runtime_error with a text for the user on any failure.
    static QCoro::Task<void> DownloadAndInstallUpdate(std::function<void(int)> progress);

    static QCoro::Task<Manifest> FetchManifest();
    // The body of a GET (2xx only) within the manifest time-out.
    static QCoro::Task<QByteArray> FetchString(QUrl url);
    // Downloads and unpacks the package into a new staging folder and verifies
    // it; returns that folder. A failure removes it.
    static QCoro::Task<std::string> DownloadPackage(std::function<void(int)> progress);
    // Checks that every file under `folder` is exactly the manifest's; throws.
    // `written` holds the hashes of files taken from the bytes as they were
    // written into the folder (by relative path): those files are not read
    // again, only their sizes are checked on disk.
    static void VerifyFolder(const std::string& folder, const Manifest& manifest,
                             const std::unordered_map<std::string, std::string>* written = nullptr);

    // Where downloads are staged: $XDG_CACHE_HOME/HalvoraDesk/update, made
    // 0700 and checked to be this user's own folder. Throws.
    static std::string StagingRoot();
    // The same path, nothing made or checked. Throws when no home is known.
    static std::string StagingRootPath();
    // Removes staging folders not changed for a day.
    static void RemoveStaleStaging();

    // True when an URL may be fetched: https, or http to a loopback host.
    static bool IsAllowedUrl(const QUrl& url);

    // Starts the installer beside the program and asks the program to exit.
    // Throws when the folder cannot be written or the installer cannot start.
    static void InstallUpdate(const std::string& stagingFolder);
    static constexpr const char* InstallerName = "HalvoraDesk-installer";
    // Where the installer and the program to restart are, and the request
    // to leave; tests replace them.
    static void SetAppDirForTesting(std::string dir);
    static void SetExitRequestForTesting(std::function<void()> request);
    static std::string AppDir();

    // ---- what became of the last installation

    // The installer's record of its outcome in the data root (InstallRecord).
    static std::string InstallRecordPath();
    // Empty restores the data root's.
    static void SetInstallRecordPathForTesting(std::string path);
    // The reason of a failed installation not yet shown, marked as shown.
    static std::optional<std::string> TakeInstallNotice();
    // Why an offered update is not taken: its installation failed before, or
    // it was installed and the program still is not that build (a package
    // that does not hold what its manifest says would be installed again at
    // every start). Nothing when it may be taken.
    static std::optional<std::string> SkipReason(const Manifest& manifest);

    // Finishes or undoes an installation into this program's folder that was
    // interrupted (the installer killed, the machine down); a staging folder
    // whose installer still runs is left to it. True when files changed.
    static bool RecoverInterruptedInstall();
    // The same at start-up, before anything else is loaded from the folder:
    // when files changed, the program starts itself again in place (exec with
    // `argv`) so that it never runs half old, half new.
    static void RecoverInterruptedInstallAtStart(char** argv);
};

} // namespace HDS::Client
