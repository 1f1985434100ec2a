// Hands a verified update to the installer and leaves through the normal exit.

#include "Updater/Updater.h"

#include "Core/Log.h"
#include "App/Program.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QWindow>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace HDS::Client {

namespace fs = std::filesystem;

namespace {

std::mutex g_installMutex;
std::string g_appDir;
std::function<void()> g_exitRequest;

bool Writable(const std::string& path) { return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0; }

// The same exit as closing the main window: the windows close, the event
// loop ends, and the program's exit sequence runs.
void RequestNormalExit()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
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
    return g_appDir.empty() ? Program::BaseDir() : g_appDir;
}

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
            if (fs::exists(fs::symlink_status(target, ec)) && !Writable(target))
                throw std::runtime_error("The update cannot be installed: the file " + target + " cannot be replaced.");
        }
    }

    const std::string installer = appDir + "/" + InstallerName;
    const std::string program = appDir + "/" + Program::Name;
    // The installer makes the folder if the program's log has not.
    const std::string logs = Program::DataDir() + "/logs";
    const std::string logFile = logs + "/"
                                + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH-mm-ss")).toStdString()
                                + "_p" + std::to_string(::getpid()) + "_update.log";

    const std::string pid = std::to_string(::getpid());
    char* argv[] = {const_cast<char*>(installer.c_str()), const_cast<char*>(pid.c_str()),
                    const_cast<char*>(stagingFolder.c_str()), const_cast<char*>(appDir.c_str()),
                    const_cast<char*>(program.c_str()), const_cast<char*>(logFile.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Its own session: a terminal's Ctrl+C for the program does not reach it.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t child = 0;
    const int r = ::posix_spawn(&child, installer.c_str(), &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (r != 0)
        throw std::runtime_error("The update installer could not be started (" + installer + "): " + std::strerror(r) + ".");
    Log::Info("Update installer started (pid {0}); leaving to let it replace the files", static_cast<long long>(child));

    std::function<void()> request;
    {
        std::lock_guard lock(g_installMutex);
        request = g_exitRequest;
    }
    if (request) request();
    else RequestNormalExit();
}

} // namespace HDS::Client
