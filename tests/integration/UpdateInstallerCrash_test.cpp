// The installer killed (SIGKILL) after each step of an installation in turn,
// then started again, or the program started instead: at every cut the
// program's folder ends wholly old or wholly new, byte for byte, with nothing
// of the installation left behind. The installer program is driven by its
// fault variable, HALVORADESK_INSTALLER_FAULT ("kill:N", "fail:N").

#include "Updater/InstallRecord.h"
#include "Updater/UpdateInstaller.h"
#include "Updater/Updater.h"
#include "TestFiles.h"
#include "TestDirs.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

extern char** environ;

using HDS::Client::InstallRecord;
using HDS::Client::UpdateInstaller;
using HDS::Client::Updater;
namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

using HDS::Test::ReadFile;
using HDS::Test::WriteFile;

// Every file under `root` with its bytes; an empty folder as "name/".
Files Tree(const std::string& root)
{
    Files out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string rel = it->path().string().substr(root.size() + 1);
        if (it->is_directory()) {
            if (fs::is_empty(it->path())) out[rel + "/"] = "";
        } else {
            out[rel] = ReadFile(it->path().string());
        }
    }
    return out;
}

std::string Show(const Files& files)
{
    std::string s;
    for (const auto& [k, v] : files) s += k + "=" + v.substr(0, 20) + " ";
    return s;
}

// Runs the installer; the raw wait status.
int RunInstaller(const std::vector<std::string>& args, const std::string& fault)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("HALVORADESK_INSTALLER_FAULT=", 0) != 0) env.emplace_back(*e);
    if (!fault.empty()) env.push_back("HALVORADESK_INSTALLER_FAULT=" + fault);
    std::vector<char*> envp, argv;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

class UpdateInstallerCrash : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    std::string root = tmp.path().toStdString();
    std::string app = root + "/app";
    std::string cache = root + "/cache";
    std::string stagingRoot = cache + "/HalvoraDesk/update";
    std::string staging = stagingRoot + "/0d6c1c8e-5a5e-4c3e-9f7e-2b8f8e6a1d00";
    std::string record = root + "/record";
    std::optional<std::string> savedCache;
    pid_t gone = 0;

    const Files oldFiles = {{"HalvoraDesk", "old program"}, {"lib/f1", "old one"}, {"lib/f2", "old two"},
                            {"f3", "old three"},           {"f4", "old four"},   {"f5", std::string(100'000, 'o')},
                            {"keep.txt", "not in the update"}};
    const Files newFiles = {{"HalvoraDesk", "new program"}, {"lib/f1", "new one"}, {"lib/f2", "new two"},
                            {"f3", "new three"},           {"f4", "new four"},   {"f5", std::string(90'000, 'n')},
                            {"lib/plugins/deep/x.so", "added"}, {"added.txt", ""}};

    void SetUp() override
    {
        if (const char* c = std::getenv("XDG_CACHE_HOME")) savedCache = c;
        ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        Updater::ResetForTesting();
        Updater::SetAppDirForTesting(app);
        Updater::SetInstallRecordPathForTesting(record);
        // A process that has exited: the installer need not wait.
        char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
        ASSERT_EQ(::posix_spawn(&gone, argv[0], nullptr, nullptr, argv, environ), 0);
        ::waitpid(gone, nullptr, 0);
    }
    void TearDown() override
    {
        Updater::ResetForTesting();
        if (savedCache) ::setenv("XDG_CACHE_HOME", savedCache->c_str(), 1);
        else ::unsetenv("XDG_CACHE_HOME");
    }

    void Stage()
    {
        fs::remove_all(app);
        fs::remove_all(cache);
        fs::remove(record);
        for (const auto& [k, v] : oldFiles) WriteFile(app + "/" + k, v);
        for (const auto& [k, v] : newFiles) WriteFile(staging + "/" + k, v);
        fs::permissions(stagingRoot, fs::perms::owner_all);
    }
    std::vector<std::string> Args() const
    {
        return {HDS::Test::BinDir() + "/HalvoraDesk-installer", std::to_string(gone), staging, app, "/bin/true",
                root + "/update.log", "--record", record, "--version", "2.3.10", "--build", "260801.0900"};
    }
    Files AllNew() const
    {
        Files all = oldFiles;
        for (const auto& [k, v] : newFiles) all[k] = v;
        return all;
    }

    // Cuts the installation at every step in turn (with `fault` added) and
    // recovers; returns how many steps there were.
    int CutAtEveryStep(const std::string& fault, bool& sawOld, bool& sawNew)
    {
        for (int step = 1; step < 500; ++step) {
            SCOPED_TRACE("cut after step " + std::to_string(step) + (fault.empty() ? "" : ", " + fault));
            Stage();
            const int status = RunInstaller(Args(), (fault.empty() ? "" : fault + ",") + "kill:" + std::to_string(step));
            const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            if (killed) {
                // Odd cuts: the installer is started again; even ones: the
                // program starts first.
                if (step % 2) {
                    const int again = RunInstaller(Args(), "");
                    EXPECT_TRUE(WIFEXITED(again)) << again;
                } else {
                    Updater::RecoverInterruptedInstall();
                    // The staging folder of an install that had not started
                    // yet stays for its installer; run it as it would.
                    if (fs::exists(staging)) RunInstaller(Args(), "");
                }
            } else {
                EXPECT_TRUE(WIFEXITED(status)) << status;
            }
            const Files now = Tree(app);
            const bool isNew = now == AllNew(), isOld = now == oldFiles;
            EXPECT_TRUE(isNew || isOld) << Show(now);
            sawNew = sawNew || isNew;
            sawOld = sawOld || isOld;
            // Nothing of the installation stays: no staging folder, no journal.
            EXPECT_TRUE(fs::is_empty(stagingRoot)) << Show(Tree(stagingRoot));
            // What is recorded says what the folder holds.
            const auto r = InstallRecord::Read(record);
            if (isNew) {
                EXPECT_TRUE(r && r->outcome == InstallRecord::Outcome::Installed && r->build == "260801.0900");
            } else if (isOld && r) {
                EXPECT_EQ(r->outcome, InstallRecord::Outcome::Failed);
            }
            if (!killed) return step;
        }
        ADD_FAILURE() << "the installation never ended";
        return 0;
    }
};

} // namespace

TEST_F(UpdateInstallerCrash, EveryCutEndsAllOldOrAllNew)
{
    bool sawOld = false, sawNew = false;
    const int steps = CutAtEveryStep("", sawOld, sawNew);
    EXPECT_GT(steps, 20);
    EXPECT_TRUE(sawNew);
    // Uninterrupted, the installation is complete.
    EXPECT_EQ(Tree(app), AllNew());
}

TEST_F(UpdateInstallerCrash, EveryCutOfAFailingInstallEndsAllOldOrAllNew)
{
    // A failure at each of a spread of steps, and a cut at every step after it.
    bool sawOld = false, sawNew = false;
    for (int failAt : {2, 9, 17, 24, 27, 30, 33}) {
        CutAtEveryStep("fail:" + std::to_string(failAt), sawOld, sawNew);
        if (HasFailure()) break;
    }
    EXPECT_TRUE(sawOld);
    EXPECT_TRUE(sawNew);
}
