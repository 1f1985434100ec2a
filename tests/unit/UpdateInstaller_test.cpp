// The installer program's work on temporary folders: replacement, modes,
// rollback, and the wait for the program to exit.

#include "Updater/UpdateInstaller.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

using HDS::Client::UpdateInstaller;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

void Write(const std::string& path, const std::string& bytes, mode_t mode = 0644)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    ::chmod(path.c_str(), mode);
}

std::string Read(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

mode_t Mode(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

std::vector<std::string> Tree(const std::string& root)
{
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        out.push_back(e.path().string().substr(root.size() + 1) + (e.is_directory() ? "/" : ""));
    std::sort(out.begin(), out.end());
    return out;
}

pid_t Spawn(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    return pid;
}

class UpdateInstallerTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    std::string app = tmp.path().toStdString() + "/app";
    std::string staging = tmp.path().toStdString() + "/staging";

    void SetUp() override
    {
        Write(app + "/HalvoraDesk", "old program", 0750);
        Write(app + "/data.txt", "old data", 0640);
        Write(app + "/keep.txt", "untouched", 0600);
        Write(staging + "/HalvoraDesk", "new program", 0600);
        Write(staging + "/data.txt", "new data", 0600);
        Write(staging + "/tool.sh", "#!/bin/sh\nexit 0\n", 0600);
        Write(staging + "/lib/plugins/x.so", std::string("\x7f" "ELF\x02\x01", 6), 0600);
        Write(staging + "/readme.txt", "text", 0600);
    }
};

} // namespace

TEST_F(UpdateInstallerTest, ReplacesFilesKeepingModesAndMarkingNewExecutables)
{
    UpdateInstaller::ReplaceFiles(staging, app);
    EXPECT_EQ(Read(app + "/HalvoraDesk"), "new program");
    EXPECT_EQ(Mode(app + "/HalvoraDesk"), 0750u);
    EXPECT_EQ(Read(app + "/data.txt"), "new data");
    EXPECT_EQ(Mode(app + "/data.txt"), 0640u);
    EXPECT_EQ(Mode(app + "/tool.sh"), 0755u);
    EXPECT_EQ(Mode(app + "/lib/plugins/x.so"), 0755u);
    EXPECT_EQ(Mode(app + "/readme.txt"), 0644u);
    EXPECT_EQ(Read(app + "/keep.txt"), "untouched");
    // Nothing of the temporary or kept files stays behind.
    EXPECT_EQ(Tree(app), (std::vector<std::string>{"HalvoraDesk", "data.txt", "keep.txt", "lib/", "lib/plugins/",
                                                   "lib/plugins/x.so", "readme.txt", "tool.sh"}));
}

TEST_F(UpdateInstallerTest, AFailureAfterSomeFilesArePlacedPutsTheOldOnesBack)
{
    // The last file cannot go in: a folder stands where it belongs.
    Write(staging + "/zzz", "file");
    Write(app + "/zzz/inside", "folder content");
    const auto before = Tree(app);
    EXPECT_THROW(UpdateInstaller::ReplaceFiles(staging, app), std::runtime_error);
    EXPECT_EQ(Tree(app), before);
    EXPECT_EQ(Read(app + "/HalvoraDesk"), "old program");
    EXPECT_EQ(Mode(app + "/HalvoraDesk"), 0750u);
    EXPECT_EQ(Read(app + "/data.txt"), "old data");
    EXPECT_EQ(Read(app + "/zzz/inside"), "folder content");
}

TEST_F(UpdateInstallerTest, WaitsForTheProgramWithinItsLimit)
{
    const pid_t running = Spawn({"/bin/sleep", "30"});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(UpdateInstaller::WaitForExit(running, 200ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);

    // Still running at the limit: nothing changes and nothing starts.
    UpdateInstaller::Options o;
    o.pid = running;
    o.staging = staging;
    o.appDir = app;
    o.program = app + "/HalvoraDesk";
    o.logFile = tmp.path().toStdString() + "/update.log";
    o.waitLimit = 200ms;
    EXPECT_EQ(UpdateInstaller::Run(o), UpdateInstaller::ProgramStillRunning);
    EXPECT_EQ(Read(app + "/HalvoraDesk"), "old program");
    EXPECT_NE(Read(o.logFile).find("[ERR] The program (pid " + std::to_string(running) + ") is still running"), std::string::npos)
        << Read(o.logFile);

    // An exit ends the wait at once.
    std::thread killer([&] {
        std::this_thread::sleep_for(100ms);
        ::kill(running, SIGTERM);
    });
    EXPECT_TRUE(UpdateInstaller::WaitForExit(running, 20s));
    killer.join();
    ::waitpid(running, nullptr, 0);
    // A process that is gone already.
    EXPECT_TRUE(UpdateInstaller::WaitForExit(running, 20s));
}

TEST_F(UpdateInstallerTest, RunInstallsRestartsAndCleansUp)
{
    const std::string marker = tmp.path().toStdString() + "/started";
    Write(staging + "/HalvoraDesk", "#!/bin/sh\necho started > '" + marker + "'\n", 0600);
    const pid_t gone = Spawn({"/bin/true"});
    ::waitpid(gone, nullptr, 0);
    UpdateInstaller::Options o;
    char* argv[] = {const_cast<char*>("HalvoraDesk-installer"), const_cast<char*>("1"), staging.data(), app.data(),
                    const_cast<char*>("/x"), const_cast<char*>("/log")};
    ASSERT_TRUE(UpdateInstaller::ParseArgs(6, argv, o));
    EXPECT_FALSE(UpdateInstaller::ParseArgs(5, argv, o));
    o.pid = gone;
    o.program = app + "/HalvoraDesk";
    o.logFile = tmp.path().toStdString() + "/update.log";
    EXPECT_EQ(UpdateInstaller::Run(o), UpdateInstaller::Installed);
    EXPECT_FALSE(fs::exists(staging));
    EXPECT_EQ(Mode(app + "/HalvoraDesk"), 0750u);
    // The restarted program runs on its own: the file exists before its line
    // is written, so the wait is for the line (with room for a loaded machine).
    for (int i = 0; i < 3000 && Read(marker) != "started\n"; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(Read(marker), "started\n");
    const std::string log = Read(o.logFile);
    for (const char* line : {"[INF] Update installer started", "[INF] Replaced " , "[INF] Update installed", "[INF] Started ",
                             "[INF] Removed the staging folder"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}
