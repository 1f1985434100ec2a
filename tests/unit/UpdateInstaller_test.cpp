// The installer program's work on temporary folders: replacement, modes,
// rollback, and the wait for the program to exit.

#include "Updater/InstallRecord.h"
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

    void SetUp() override { Stage(); }
    void TearDown() override { UpdateInstaller::SetStepHook(nullptr); }

    void Stage()
    {
        fs::remove_all(app);
        fs::remove_all(staging);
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
    o.recordFile = tmp.path().toStdString() + "/record";
    o.build = "260801.0900";
    const auto before = Tree(app);
    EXPECT_EQ(UpdateInstaller::Run(o), UpdateInstaller::ProgramStillRunning);
    EXPECT_EQ(Read(app + "/HalvoraDesk"), "old program");
    EXPECT_EQ(Tree(app), before);
    EXPECT_FALSE(fs::exists(staging));
    // The next start of the program is told, and knows which build it was.
    const auto record = HDS::Client::InstallRecord::Read(o.recordFile);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->outcome, HDS::Client::InstallRecord::Outcome::Failed);
    EXPECT_EQ(record->reason, "The update could not be installed because the program was still running.");
    EXPECT_EQ(record->build, "260801.0900");
    EXPECT_EQ(record->version, std::nullopt);
    EXPECT_FALSE(record->shown);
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

TEST_F(UpdateInstallerTest, AFailureAtAnyStepLeavesAllOldOrAllNew)
{
    UpdateInstaller::ReplaceFiles(staging, app);
    const auto allNew = Tree(app);
    Stage();
    const auto allOld = Tree(app);
    int steps = 0;
    UpdateInstaller::SetStepHook([&](int step, const char*) { steps = step; });
    UpdateInstaller::ReplaceFiles(staging, app);
    ASSERT_GT(steps, 10);

    for (int failAt = 1; failAt <= steps; ++failAt) {
        SCOPED_TRACE("failing at step " + std::to_string(failAt));
        Stage();
        std::string failedStep;
        UpdateInstaller::SetStepHook([&](int step, const char* what) {
            if (step != failAt) return;
            failedStep = what;
            throw std::runtime_error("disk full");
        });
        bool threw = false;
        try {
            UpdateInstaller::ReplaceFiles(staging, app);
        } catch (const std::runtime_error& e) {
            threw = true;
            EXPECT_STREQ(e.what(), "disk full");
        }
        // Failures after every file is in place only cost the clean-up.
        EXPECT_EQ(Tree(app), threw ? allOld : allNew) << failedStep;
        EXPECT_EQ(Mode(app + "/HalvoraDesk"), 0750u);
        EXPECT_FALSE(fs::exists(staging + "/" + UpdateInstaller::JournalName));
    }
}

TEST_F(UpdateInstallerTest, AFolderWhereAFileBelongsFailsBeforeAnythingChanges)
{
    Write(staging + "/sub", "a file");
    Write(app + "/sub/inside", "folder content");
    Write(staging + "/notes/a.txt", "in a folder");
    Write(app + "/notes", "a file where a folder belongs");
    for (const char* conflict : {"sub", "notes/a.txt"}) {
        SCOPED_TRACE(conflict);
        if (std::string(conflict) == "notes/a.txt") fs::remove(staging + "/sub");
        const auto before = Tree(app);
        int steps = 0;
        UpdateInstaller::SetStepHook([&](int, const char*) { ++steps; });
        EXPECT_THROW(UpdateInstaller::ReplaceFiles(staging, app), std::runtime_error);
        EXPECT_EQ(steps, 0);
        EXPECT_EQ(Tree(app), before);
    }
}

TEST_F(UpdateInstallerTest, AJournalThatCannotBeReadIsLeftAlone)
{
    Write(staging + "/" + UpdateInstaller::JournalName, "HalvoraDesk install journal 1\nstate ready\n");
    const auto before = Tree(app);
    EXPECT_EQ(UpdateInstaller::Recover(staging, app).kind, UpdateInstaller::Recovery::Unreadable);
    EXPECT_EQ(Tree(app), before);
    EXPECT_TRUE(fs::exists(staging + "/" + UpdateInstaller::JournalName));
    // None at all: nothing to do.
    fs::remove(staging + "/" + UpdateInstaller::JournalName);
    EXPECT_EQ(UpdateInstaller::Recover(staging, app).kind, UpdateInstaller::Recovery::NoJournal);
}

TEST(InstallRecord, KeepsAnyTextOnOneLineAndReadsBackWhatWasWritten)
{
    QTemporaryDir tmp;
    const std::string path = tmp.path().toStdString() + "/record";
    HDS::Client::InstallRecord r;
    r.outcome = HDS::Client::InstallRecord::Outcome::Failed;
    r.version = "";
    r.reason = "line one\nline two 100% \x01 tiếng Việt";
    ASSERT_TRUE(r.Write(path));
    const auto back = HDS::Client::InstallRecord::Read(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->reason, r.reason);
    EXPECT_EQ(back->version, std::optional<std::string>(""));
    EXPECT_EQ(back->build, std::nullopt);
    EXPECT_TRUE(back->Names("", std::nullopt));
    EXPECT_FALSE(back->Names(std::nullopt, std::nullopt));
    for (const char* bad : {"", "outcome maybe\n", "outcome failed\nreason %4\n", "reason x\n"}) {
        Write(path, bad);
        EXPECT_FALSE(HDS::Client::InstallRecord::Read(path)) << bad;
    }
}
