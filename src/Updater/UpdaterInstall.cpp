// Hands a verified update to the installer and leaves through the normal exit.

#include "Updater/Updater.h"

#include "Core/Log.h"
#include "Core/AppPaths.h"
#include "Updater/InstallRecord.h"
#include "Updater/UpdateInstaller.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QWindow>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

// posix_spawn takes the environment as an argument. InstallUpdate passes this one, so the
// installer inherits the program's own.
extern char** environ;

namespace HDS::Client {

namespace fs = std::filesystem;

namespace {

// Guards the three test overrides below. They are read or copied under the lock, and g_exitRequest
// is called outside it.
std::mutex g_installMutex;
std::string g_appDir;
std::function<void()> g_exitRequest;
std::string g_recordPath;

// Carries one fact across execv: the new process image keeps no memory of the old one, but it
// inherits the environment.
constexpr const char* kRestartedAfterRecovery = "HALVORADESK_RESTARTED_AFTER_RECOVERY";

// AT_EACCESS tests the effective user, the one that file writes are checked against. A missing
// path also gives false, which is why InstallUpdate asks for existence before it calls a file
// unwritable.
bool Writable(const std::string& path) { return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0; }

// The same exit as closing the main window: the windows close, the event
// loop ends, and the program's exit sequence runs.
void RequestNormalExit()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    // Queued, so the caller returns first and the windows close from the event loop, in the thread
    // of the application object.
    QMetaObject::invokeMethod(
        app,
        [] {
            if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
                for (QWindow* w : QGuiApplication::topLevelWindows()) w->close();
            QCoreApplication::quit();
        },
        Qt::QueuedConnection);
}

} // namespace

void Updater::SetAppDirForTesting(std::string dir)
{
    std::lock_guard lock(g_installMutex);
    g_appDir = std::move(dir);
}

void Updater::SetExitRequestForTesting(std::function<void()> request)
{
    std::lock_guard lock(g_installMutex);
    g_exitRequest = std::move(request);
}

std::string Updater::AppDir()
{
    std::lock_guard lock(g_installMutex);
    return g_appDir.empty() ? AppPaths::BaseDir() : g_appDir;
}

// The write checks and a failed start throw before any exit is requested, so the program keeps
// running after them. Once the installer runs, the exit is requested; RequestNormalExit only
// queues it, so this call returns before the program has left.
void Updater::InstallUpdate(const std::string& stagingFolder)
{
    const std::string appDir = AppDir();
    const std::optional<Manifest> manifest = KeptManifest();
    if (!Writable(appDir))
        throw std::runtime_error("The update cannot be installed: the folder " + appDir + " cannot be written.");
    if (manifest && manifest->package) {
        for (const auto& [key, item] : *manifest->package) {
            const std::string target = appDir + "/" + key;
            std::error_code ec;
            // symlink_status looks at the link itself. A file that is new in this update is not
            // there yet and passes; without the existence test it would count as unwritable.
            if (fs::exists(fs::symlink_status(target, ec)) && !Writable(target))
                throw std::runtime_error("The update cannot be installed: the file " + target + " cannot be replaced.");
        }
    }

    const std::string installer = appDir + "/" + InstallerName;
    const std::string program = appDir + "/" + AppPaths::ProductName;
    // The installer makes the folder if the program's log has not.
    const std::string logs = AppPaths::DataDir() + "/logs";
    const std::string logFile = logs + "/"
                                + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH-mm-ss")).toStdString()
                                + "_p" + std::to_string(::getpid()) + "_update.log";

    std::vector<std::string> args = {installer, std::to_string(::getpid()), stagingFolder, appDir, program, logFile,
                                     "--record", InstallRecordPath()};
    // The installer records the outcome under the update's own name, so that
    // a failed build is not taken again.
    if (manifest && manifest->version) args.insert(args.end(), {"--version", *manifest->version});
    if (manifest && manifest->build) args.insert(args.end(), {"--build", *manifest->build});
    // Holds pointers into the strings of args, so args must not change from here until the spawn.
    // The closing null ends the list.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Its own session: a terminal's Ctrl+C for the program does not reach it.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t child = 0;
    // posix_spawn returns the error number instead of setting errno, so the message below is made
    // from r.
    const int r = ::posix_spawn(&child, installer.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (r != 0)
        throw std::runtime_error("The update installer could not be started (" + installer + "): " + std::strerror(r) + ".");
    Log::Info("Update installer started (pid {0}); leaving to let it replace the files", static_cast<long long>(child));

    // Copied under the lock and called without it: std::mutex is not recursive, and a request that
    // called AppDir or one of the setters would otherwise lock it twice.
    std::function<void()> request;
    {
        std::lock_guard lock(g_installMutex);
        request = g_exitRequest;
    }
    if (request) request();
    else RequestNormalExit();
}

// ---- what became of the last installation

void Updater::SetInstallRecordPathForTesting(std::string path)
{
    std::lock_guard lock(g_installMutex);
    g_recordPath = std::move(path);
}

// One path for both sides: InstallUpdate hands it to the installer with --record, and
// TakeInstallNotice, SkipReason and the recovery use it later.
std::string Updater::InstallRecordPath()
{
    {
        std::lock_guard lock(g_installMutex);
        if (!g_recordPath.empty()) return g_recordPath;
    }
    return AppPaths::DataDir() + "/" + InstallRecord::FileName;
}

std::optional<std::string> Updater::TakeInstallNotice()
{
    const std::string path = InstallRecordPath();
    std::optional<InstallRecord> record = InstallRecord::Read(path);
    if (!record || record->outcome != InstallRecord::Outcome::Failed || record->shown) return std::nullopt;
    record->shown = true;
    // Shown once: when the mark cannot be kept, the reason still is not
    // shown twice in this run, and the next start shows it again.
    if (!record->Write(path)) Log::Warn("Cannot write {0}: {1}", path, std::strerror(errno));
    return record->reason;
}

// An empty result means that the record does not stand in the way. A record that names the offered
// version and build does: after a failure its reason is returned, otherwise the text says that the
// installation did not lead to that build.
std::optional<std::string> Updater::SkipReason(const Manifest& manifest)
{
    const std::optional<InstallRecord> record = InstallRecord::Read(InstallRecordPath());
    if (!record || !record->Names(manifest.version, manifest.build)) return std::nullopt;
    if (record->outcome == InstallRecord::Outcome::Failed) return "its installation failed before: " + record->reason;
    return "it was installed and the program still is not that build";
}

// Looks for staging folders that have a journal and whose lock is free, lets
// UpdateInstaller::Recover settle each one, records the outcome and removes the folder. Returns
// true when at least one was finished or undone, which tells RecoverInterruptedInstallAtStart that
// the program files may have changed.
bool Updater::RecoverInterruptedInstall()
{
    std::string root;
    try {
        root = StagingRootPath();
    } catch (const std::exception&) {
        return false;
    }
    const std::string appDir = AppDir();
    // Staging names are collected first and handled after closedir, because the recovery removes
    // those folders from this very directory.
    std::vector<std::string> names;
    if (DIR* d = ::opendir(root.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            const std::string aside = ".remove";
            // What a removal cut off midway left behind.
            if (name.size() > aside.size() && name.compare(name.size() - aside.size(), aside.size(), aside) == 0) {
                std::error_code ec;
                fs::remove_all(root + "/" + name, ec);
            } else if (name.find('.') == std::string::npos) {
                names.push_back(name);
            }
        }
        ::closedir(d);
    }
    bool changed = false;
    for (const auto& name : names) {
        const std::string staging = root + "/" + name;
        if (::access((staging + "/" + UpdateInstaller::JournalName).c_str(), F_OK) != 0) continue;
        const int lock = UpdateInstaller::LockStaging(staging);
        if (lock < 0) continue; // its installer is at work
        const UpdateInstaller::Recovery r = UpdateInstaller::Recover(staging, appDir);
        InstallRecord record;
        record.version = r.version;
        record.build = r.build;
        bool write = true;
        switch (r.kind) {
        case UpdateInstaller::Recovery::NoJournal:
        case UpdateInstaller::Recovery::Unreadable:
            // Another folder's, or not to be touched.
            ::close(lock);
            continue;
        case UpdateInstaller::Recovery::Finished:
            Log::Info("An interrupted update installation was finished ({0})", staging);
            record.outcome = InstallRecord::Outcome::Installed;
            break;
        case UpdateInstaller::Recovery::Undone:
            // Cut off before anything was in place: the update is offered
            // again as if nothing had happened.
            Log::Warn("An interrupted update installation was undone ({0})", staging);
            write = false;
            break;
        case UpdateInstaller::Recovery::Failed:
            Log::Warn("A failed update installation was undone ({0}): {1}", staging, r.reason);
            record.outcome = InstallRecord::Outcome::Failed;
            record.reason = UpdateInstaller::FailureText(r.reason);
            break;
        }
        if (write && !record.Write(InstallRecordPath()))
            Log::Warn("Cannot write {0}: {1}", InstallRecordPath(), std::strerror(errno));
        // The record is written before the folder goes: a stop between the two leaves the folder
        // for another recovery, whereas the other order could lose the outcome.
        UpdateInstaller::RemoveStaging(staging);
        ::close(lock);
        changed = true;
    }
    return changed;
}

// A successful execv does not return: the program begins anew with the same argv and the recovered
// files. Otherwise the caller goes on with the start.
void Updater::RecoverInterruptedInstallAtStart(char** argv)
{
#if defined(__APPLE__)
    (void)argv;
#else
    const std::string program = AppDir() + "/" + AppPaths::ProductName;
    const bool restarted = std::getenv(kRestartedAfterRecovery) != nullptr;
    if (restarted) ::unsetenv(kRestartedAfterRecovery);
    // The recovery runs in a restarted process too. The mark only stops a second execv, so a
    // recovery that keeps reporting changes cannot make the program restart in a loop.
    if (!RecoverInterruptedInstall() || restarted) return;
    // Once only, whatever the recovery finds next time.
    ::setenv(kRestartedAfterRecovery, "1", 1);
    Log::Info("Starting again from the repaired program folder");
    // execv drops the process image without running destructors or exit handlers, so the log is
    // closed by hand first.
    Log::Shutdown();
    ::execv(program.c_str(), argv);
    Log::Warn("Cannot start {0} again: {1}; going on", program, std::strerror(errno));
#endif
}

} // namespace HDS::Client
