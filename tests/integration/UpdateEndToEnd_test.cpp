// The whole update road on real processes: a staged application folder (the
// program, the stand-in library, the installer and a driver that takes the
// splash screen's road), a new version packaged by the program's own
// --package mode and served by a loopback update host; the driver checks,
// downloads and installs and exits normally; the installer puts the new files
// in place and starts the new program, which the test then ends with SIGTERM.

#include "Core/AppConfig.h"
#include "TestFiles.h"
#include "UpdateHost.h"
#include "Updater/Updater.h"
#include "TestDirs.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>

using HDS::Client::Updater;
using HDS::Test::UpdateHost;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using HDS::Test::ReadFile;

void Write(const std::string& path, const std::string& bytes, mode_t mode)
{
    fs::create_directories(fs::path(path).parent_path());
    fs::remove(path); // a new file, never one shared by a link
    std::ofstream(path, std::ios::binary) << bytes;
    ::chmod(path.c_str(), mode);
}

mode_t Mode(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

void CopyFile(const std::string& from, const std::string& to)
{
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    ::chmod(to.c_str(), 0755);
}

template <class F>
bool WaitFor(F condition, std::chrono::seconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

} // namespace

TEST(UpdateEndToEnd, CheckDownloadInstallAndRestart)
{
    QTemporaryDir tmp;
    const std::string root = tmp.path().toStdString();
    const std::string oldApp = root + "/old", newApp = root + "/new", published = root + "/published";
    const std::string data = root + "/data", cache = root + "/cache";

    // The installed version.
    fs::create_directories(oldApp);
    for (const char* f : {"HalvoraDesk", "libcore.so", "HalvoraDesk-installer", "update_driver"})
        CopyFile(HDS::Test::BinDir() + "/" + f, oldApp + "/" + f);
    Write(oldApp + "/notes.txt", "old notes\n", 0640);

    // The new version: one file changed, one added; packaged by its own program.
    // Linked, not copied: the sanitizer build's programs are large, and the
    // installer replaces files by renaming, never writing into one in place.
    fs::copy(oldApp, newApp, fs::copy_options::recursive | fs::copy_options::create_hard_links);
    Write(newApp + "/notes.txt", "new notes\n", 0600);
    Write(newApp + "/tools/helper.sh", "#!/bin/sh\necho helper\n", 0600);
    QProcess package;
    package.start(QString::fromStdString(newApp + "/HalvoraDesk"), {"--package", QString::fromStdString(published)});
    ASSERT_TRUE(package.waitForFinished(180'000));
    ASSERT_EQ(package.exitCode(), 0) << package.readAllStandardError().toStdString();
    // Published as another build.
    const std::string manifestPath = published + "/halvoradesk-client.json";
    auto manifest = Updater::UpdaterJson::Default().Deserialize(ReadFile(manifestPath));
    ASSERT_TRUE(manifest);
    EXPECT_TRUE(manifest->package->Find("tools/helper.sh"));
    manifest->build = "260801.0900";
    Write(manifestPath, Updater::UpdaterJson::Default().Serialize(*manifest), 0644);
    UpdateHost host(published);

    // A data home whose settings name the host; the restarted program must not update again.
    fs::create_directories(data + "/HalvoraDesk");
    Write(data + "/HalvoraDesk/config.ini", "update_hosts=" + host.BaseUrl() + "\nno_update=1\n", 0644);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", QString::fromStdString(data));
    env.insert("XDG_CACHE_HOME", QString::fromStdString(cache));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The installing task never completes by design (the process leaves while
    // it waits), so its coroutine frames are still held at exit: that is not a
    // leak to report in the driver.
    QString asan = env.value("ASAN_OPTIONS");
    env.insert("ASAN_OPTIONS", (asan.isEmpty() ? QString() : asan + ":") + "detect_leaks=0");
    QProcess driver;
    driver.setProcessEnvironment(env);
    driver.start(QString::fromStdString(oldApp + "/update_driver"), {});
    ASSERT_TRUE(driver.waitForFinished(240'000));
    const QString out = QString::fromUtf8(driver.readAllStandardOutput());
    const QString err = QString::fromUtf8(driver.readAllStandardError());
    ASSERT_EQ(driver.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(driver.exitCode(), 0) << out.toStdString() << err.toStdString();
    EXPECT_TRUE(out.startsWith("update 1\n")) << out.toStdString();
    EXPECT_TRUE(out.endsWith("progress 100\n")) << out.toStdString();
    EXPECT_EQ(host.Count(".zip"), 1u);

    // The installer finishes: staging gone, the new program started.
    const std::string logs = data + "/HalvoraDesk/logs";
    auto updateLog = [&] {
        for (const auto& e : fs::directory_iterator(logs))
            if (e.path().string().find("_update.log") != std::string::npos) return ReadFile(e.path().string());
        return std::string();
    };
    ASSERT_TRUE(WaitFor([&] { return updateLog().find("installer done") != std::string::npos; }, 120s)) << updateLog();
    EXPECT_NE(updateLog().find("Update installed"), std::string::npos) << updateLog();
    EXPECT_TRUE(fs::is_empty(cache + "/HalvoraDesk/update"));

    EXPECT_EQ(ReadFile(oldApp + "/notes.txt"), "new notes\n");
    EXPECT_EQ(Mode(oldApp + "/notes.txt"), 0640u);
    EXPECT_EQ(ReadFile(oldApp + "/tools/helper.sh"), "#!/bin/sh\necho helper\n");
    EXPECT_EQ(Mode(oldApp + "/tools/helper.sh"), 0755u);
    EXPECT_EQ(Mode(oldApp + "/HalvoraDesk"), 0755u);

    // The restarted program writes its start line in a log of its own.
    std::string restartedLog;
    long long restartedPid = 0;
    const QRegularExpression name("_p(\\d+)\\.log$");
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const auto& e : fs::directory_iterator(logs)) {
                const std::string text = ReadFile(e.path().string());
                const auto m = name.match(QString::fromStdString(e.path().string()));
                if (m.hasMatch() && text.find("Program started with args: []") != std::string::npos
                    && text.find("Main window shown") != std::string::npos) {
                    restartedLog = e.path().string();
                    restartedPid = m.captured(1).toLongLong();
                    return true;
                }
            }
            return false;
        },
        120s))
        << updateLog();
    ASSERT_GT(restartedPid, 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(restartedPid), SIGTERM), 0);
    EXPECT_TRUE(WaitFor([&] { return ReadFile(restartedLog).find("Program exited with code: 0") != std::string::npos; }, 60s))
        << ReadFile(restartedLog);
    // It did not look for another update.
    EXPECT_EQ(host.Server().CountRequests("/halvoradesk-client.json"), 1u);
}

// An installation that fails the same way every time (a file of the package
// where the program's folder has a folder) is tried once: the installer puts
// everything back and starts the program again, which tells the reason once,
// does not download that build again, and a later start says nothing more.
TEST(UpdateEndToEnd, AFailingInstallIsTriedOnceAndToldOnce)
{
    QTemporaryDir tmp;
    const std::string root = tmp.path().toStdString();
    const std::string app = root + "/app", newApp = root + "/new", published = root + "/published";
    const std::string data = root + "/data", cache = root + "/cache";

    // The installed version: the driver stands in for the program, so that
    // the installer restarts the splash screen's road.
    fs::create_directories(app);
    CopyFile(HDS::Test::BinDir() + "/update_driver", app + "/HalvoraDesk");
    for (const char* f : {"libcore.so", "HalvoraDesk-installer"}) CopyFile(HDS::Test::BinDir() + "/" + f, app + "/" + f);
    Write(app + "/notes.txt", "old notes\n", 0644);
    Write(app + "/sub/inside.txt", "a folder here\n", 0644);

    // The new version has a file "sub".
    fs::create_directories(newApp);
    Write(newApp + "/notes.txt", "new notes\n", 0644);
    Write(newApp + "/sub", "a file here\n", 0644);
    HDS::Client::AppConfig::SetDataForTesting({});
    auto manifest = Updater::WritePackageFiles(newApp, published);
    manifest.build = "260801.0900";
    const std::string manifestPath = published + "/halvoradesk-client.json";
    Write(manifestPath, Updater::UpdaterJson::Default().Serialize(manifest), 0644);
    UpdateHost host(published);

    fs::create_directories(data + "/HalvoraDesk");
    Write(data + "/HalvoraDesk/config.ini", "update_hosts=" + host.BaseUrl() + "\n", 0644);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", QString::fromStdString(data));
    env.insert("XDG_CACHE_HOME", QString::fromStdString(cache));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QString asan = env.value("ASAN_OPTIONS");
    env.insert("ASAN_OPTIONS", (asan.isEmpty() ? QString() : asan + ":") + "detect_leaks=0");
    auto runDriver = [&] {
        QProcess driver;
        driver.setProcessEnvironment(env);
        driver.start(QString::fromStdString(app + "/HalvoraDesk"), {});
        EXPECT_TRUE(driver.waitForFinished(240'000));
        EXPECT_EQ(driver.exitCode(), 0) << driver.readAllStandardError().toStdString();
        return QString::fromUtf8(driver.readAllStandardOutput()).toStdString();
    };

    // First start: the update is found, downloaded and handed over.
    const std::string first = runDriver();
    EXPECT_EQ(first.rfind("update 1\n", 0), 0u) << first;
    EXPECT_NE(first.find("progress 100\n"), std::string::npos) << first;
    EXPECT_EQ(first.find("box:"), std::string::npos) << first;

    // The installer fails, puts all back and starts the program again, whose
    // output lands in the installer's log; that start tells the reason once
    // and takes no update.
    const std::string logs = data + "/HalvoraDesk/logs";
    // Every installer's log, with the output of the program it started.
    auto updateLog = [&] {
        std::error_code ec;
        std::string all;
        for (const auto& e : fs::directory_iterator(logs, ec))
            if (e.path().string().find("_update.log") != std::string::npos) all += ReadFile(e.path().string());
        return all;
    };
    auto count = [](const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    ASSERT_TRUE(WaitFor([&] { return updateLog().find("finished\n") != std::string::npos; }, 120s)) << updateLog();
    const std::string log = updateLog();
    EXPECT_NE(log.find("[ERR] Update failed, the old files were put back"), std::string::npos) << log;
    const size_t box = log.find("box: Lỗi khi xử lý cập nhật: The update could not be installed (");
    EXPECT_NE(box, std::string::npos) << log;
    EXPECT_EQ(log.find("box:", box + 1), std::string::npos) << log;
    EXPECT_NE(log.find("update 0\n"), std::string::npos) << log;
    EXPECT_EQ(ReadFile(app + "/sub/inside.txt"), "a folder here\n");
    EXPECT_EQ(ReadFile(app + "/notes.txt"), "old notes\n");
    EXPECT_TRUE(fs::is_empty(cache + "/HalvoraDesk/update"));

    // A later start: no box, no download.
    const std::string third = runDriver();
    EXPECT_EQ(third, "update 0\nfinished\n");
    EXPECT_EQ(host.Count(".zip"), 1u);
    EXPECT_EQ(host.Count(".json"), 3u);

    // A later build is tried again.
    manifest.build = "260802.0900";
    Write(manifestPath, Updater::UpdaterJson::Default().Serialize(manifest), 0644);
    EXPECT_EQ(runDriver().rfind("update 1\n", 0), 0u);
    EXPECT_EQ(host.Count(".zip"), 2u);
    // It fails the same way; the program it starts again tells that once.
    ASSERT_TRUE(WaitFor([&] { return count(updateLog(), "finished\n") == 2; }, 120s)) << updateLog();
    EXPECT_EQ(count(updateLog(), "box: "), 2u) << updateLog();
}
