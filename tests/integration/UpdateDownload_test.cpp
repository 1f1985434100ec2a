// The update check and download against loopback update hosts: host
// fall-through, address rules, progress, a broken and a stalled body,
// verification, and hostile archives refused without writing outside the
// staging folder.

#include "Core/AppConfig.h"
#include "CoroTest.h"
#include "TestFiles.h"
#include "TestZip.h"
#include "UpdateHost.h"
#include "Updater/InstallRecord.h"
#include "Updater/Updater.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <xxhash.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>

using HDS::Client::AppConfig;
using HDS::Client::Updater;
using HDS::Test::MakeTestZip;
using HDS::Test::RunSync;
using HDS::Test::TestZipEntry;
using HDS::Test::UpdateHost;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using HDS::Test::ReadFile;
using HDS::Test::WriteFile;

// The text form goes through the updater's own formatter, so a manifest built by hand here carries
// hashes written exactly as the updater writes and compares them.
std::string Hash(const std::string& data) { return Updater::FormatHash(XXH3_64bits(data.data(), data.size())); }

// Progress values as the callback saw them, from whatever thread.
struct Reports {
    // Guards values, because the callback may run on another thread than the one that reads the
    // result.
    std::mutex mutex;
    std::vector<int> values;
    std::function<void(int)> Callback()
    {
        // The lambda holds a plain pointer to this object, so a Reports must outlive the download
        // it is handed to. The tests get that by declaring it before the RunSync call.
        return [this](int v) {
            std::lock_guard lock(mutex);
            values.push_back(v);
        };
    }
    // Returns a copy taken under the lock, so a test can go through the values without holding the
    // mutex.
    std::vector<int> Get()
    {
        std::lock_guard lock(mutex);
        return values;
    }
};

// Gives each test its own cache, host folder and install record below one temporary folder. A
// typical test publishes into hostDir, points the configuration at hosts serving it, runs
// CheckUpdate and then DownloadPackage. That order matters: the download works from the manifest
// and host that the check stored in the updater's static state, so a changed manifest needs a new
// check before it counts.
class UpdateDownload : public ::testing::Test {
protected:
    // Must stay the first member: the paths below are initialised from it in declaration order,
    // and it is destroyed after them.
    QTemporaryDir tmp;
    std::string root = tmp.path().toStdString();
    std::string cache = root + "/cache";
    std::string hostDir = root + "/host";
    std::string appNew = root + "/new";
    std::string record = root + "/update-install.txt";
    // Empty when the variable was not set at all, which TearDown restores by unsetting it instead
    // of setting it to an empty text.
    std::optional<std::string> savedCache;

    void SetUp() override
    {
        // The value is copied into a string before setenv runs, since the pointer from getenv need
        // not stay valid once the variable changes.
        if (const char* c = std::getenv("XDG_CACHE_HOME")) savedCache = c;
        ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        // The updater keeps its state in statics, so what an earlier test in this process left,
        // such as a kept manifest, has to go before this one starts.
        Updater::ResetForTesting();
        Updater::SetInstallRecordPathForTesting(record);
        fs::create_directories(hostDir);
    }
    void TearDown() override
    {
        Updater::ResetForTesting();
        AppConfig::SetDataForTesting({});
        if (savedCache) ::setenv("XDG_CACHE_HOME", savedCache->c_str(), 1);
        else ::unsetenv("XDG_CACHE_HOME");
    }

    // Puts the path together itself and does not ask Updater::StagingRoot(), which can throw. So
    // tests can also look at the place while it is absent or a link.
    std::string StagingRoot() const { return cache + "/HalvoraDesk/update"; }
    size_t StagingCount() const
    {
        std::error_code ec;
        size_t n = 0;
        // Counts direct children only. With the error code a missing folder ends the loop at once
        // instead of throwing, so 0 means either no staging root or an empty one.
        for (auto it = fs::directory_iterator(StagingRoot(), ec); !ec && it != fs::directory_iterator(); it.increment(ec)) ++n;
        return n;
    }

    // The order given is the order tried, and a host's place in it, from 0, is what SelectedHost()
    // returns. Two hosts A and B become the one setting "A,B".
    void UseHosts(const std::vector<std::string>& hosts)
    {
        std::string joined;
        for (const auto& h : hosts) joined += (joined.empty() ? "" : ",") + h;
        AppConfig::SetDataForTesting({{"update_hosts", QString::fromStdString(joined)}});
    }

    // Packages `files` with the package mode and publishes it with `build`.
    Updater::Manifest Publish(const std::map<std::string, std::string>& files, const std::string& build = "260801.0900")
    {
        // Clears what an earlier Publish in the same test left, or its files would be packed again
        // and listed in the new manifest.
        fs::remove_all(appNew);
        fs::create_directories(appNew);
        for (const auto& [name, data] : files) WriteFile(appNew + "/" + name, data);
        // The manifest returned describes the archive just written, so sizes and hashes agree.
        // Only the build is replaced afterwards: the default differs from the running program's
        // build, so a check finds an update.
        Updater::Manifest m = Updater::WritePackageFiles(appNew, hostDir);
        m.build = build;
        WriteManifest(m);
        return m;
    }
    void WriteManifest(const Updater::Manifest& m)
    {
        // Overwrites the manifest in place. The host serves from this folder, so a test can change
        // it while the host runs and see the change at its next check.
        WriteFile(hostDir + "/halvoradesk-client.json", Updater::UpdaterJson::Default().Serialize(m));
    }
    // Publishes a hand-made archive with the manifest given.
    void PublishRaw(const std::string& zip, const Updater::Manifest& m)
    {
        WriteFile(hostDir + "/halvoradesk-client.zip", zip);
        WriteManifest(m);
    }
    // Builds a manifest from names and contents without looking at any archive, so a test can make
    // the two disagree on purpose. The version is the running one and the build is not, so a check
    // reports an update. The total is the sum of the contents: 70,000 bytes and "bee" give 70,003.
    static Updater::Manifest ManifestOf(const std::vector<std::pair<std::string, std::string>>& files)
    {
        Updater::Manifest m;
        m.version = "2.3.10";
        m.build = "other";
        Updater::FileMap map;
        for (const auto& [name, data] : files) {
            map.Set(name, {static_cast<int64_t>(data.size()), Hash(data)});
            m.size += static_cast<int64_t>(data.size());
        }
        m.package = map;
        return m;
    }
};

} // namespace

// The first case shows what the running program is: version 2.3.10, build 260719.0100. The
// comparison is for equality and not for order, so the older 2.3.9, an older build and even a
// trailing space in the build all count as an update.
TEST_F(UpdateDownload, VersionAndBuildDecideAndTheManifestIsKept)
{
    UpdateHost host(hostDir);
    UseHosts({host.BaseUrl()});
    struct Case {
        std::optional<std::string> version, build;
        bool update;
    };
    // A manifest without a version or build (null) is an update too.
    for (const Case& c : {Case{"2.3.10", "260719.0100", false}, Case{"2.3.9", "260719.0100", true},
                          Case{"2.3.10", "260101.0000", true}, Case{"2.3.10", "260719.0100 ", true},
                          Case{std::nullopt, "260719.0100", true}, Case{"2.3.10", std::nullopt, true},
                          Case{std::nullopt, std::nullopt, true}}) {
        Updater::Manifest m = ManifestOf({{"a", "1"}});
        m.version = c.version;
        m.build = c.build;
        WriteManifest(m);
        EXPECT_EQ(RunSync(Updater::CheckUpdate()), c.update) << c.version.value_or("null") << " " << c.build.value_or("null");
        EXPECT_EQ(Updater::SelectedHost(), 0);
        // Holds for the case without an update too: the manifest is kept whatever the answer.
        EXPECT_EQ(Updater::KeptManifest(), m);
    }
}

TEST_F(UpdateDownload, FailingHostsFallThroughToTheNext)
{
    Publish({{"HalvoraDesk", "program v2"}});
    UpdateHost good(hostDir);
    // Each of these fails as a host and the next one is tried.
    std::vector<std::unique_ptr<UpdateHost>> bad;
    // These hosts share the folder with the good manifest, so the mode set for ".json" is the only
    // reason each one fails.
    for (auto mode : {UpdateHost::Mode::NotFound, UpdateHost::Mode::ServerError, UpdateHost::Mode::JsonNull,
                      UpdateHost::Mode::RedirectInsecure}) {
        bad.push_back(std::make_unique<UpdateHost>(hostDir));
        bad.back()->SetMode(".json", mode);
    }
    // A manifest that lists no files offers nothing to install.
    const std::string noFilesDir = root + "/nofiles";
    // Well formed and with another version, so the empty package list alone makes this host fail.
    WriteFile(noFilesDir + "/halvoradesk-client.json", R"({"version":"2.3.11","build":"1","package":{}})");
    UpdateHost noFiles(noFilesDir);
    const std::string trailingCommaDir = root + "/comma";
    // The good manifest followed by one comma: reading must reject text left after the JSON value
    // and not stop at its end.
    WriteFile(trailingCommaDir + "/halvoradesk-client.json", ReadFile(hostDir + "/halvoradesk-client.json") + ",");
    UpdateHost malformed(trailingCommaDir);

    // Three addresses without a server behind them: a port that refuses, a name that cannot
    // resolve because .invalid is reserved, and a scheme other than HTTP.
    std::vector<std::string> hosts = {UpdateHost::RefusedUrl(), "http://update.invalid", "ftp://127.0.0.1"};
    for (auto& b : bad) hosts.push_back(b->BaseUrl());
    hosts.push_back(noFiles.BaseUrl());
    hosts.push_back(malformed.BaseUrl());
    UseHosts(hosts);
    try {
        RunSync(Updater::CheckUpdate());
        FAIL() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Failed to fetch update manifest from all hosts.");
    }
    // After a failure of all hosts the index is one past the last: three addresses, four bad modes
    // and two bad manifests make nine hosts, so 9.
    EXPECT_EQ(Updater::SelectedHost(), static_cast<int>(hosts.size()));
    // One request per host: a failing host is passed over and not tried again within the same
    // check.
    for (auto& b : bad) EXPECT_EQ(b->Count(".json"), 1u);

    // The refused port first, then a host that serves: the package comes
    // from the one that served the manifest.
    UseHosts({UpdateHost::RefusedUrl(), good.BaseUrl()});
    EXPECT_TRUE(RunSync(Updater::CheckUpdate()));
    EXPECT_EQ(Updater::SelectedHost(), 1);
    // The check selected index 1, and the download goes to that host without starting again at the
    // refused port.
    const std::string folder = RunSync(Updater::DownloadPackage(nullptr));
    EXPECT_EQ(good.Count(".zip"), 1u);
    EXPECT_EQ(ReadFile(folder + "/HalvoraDesk"), "program v2");
    fs::remove_all(folder);
}

TEST_F(UpdateDownload, SlowHostsRunIntoTheirTimeOuts)
{
    Publish({{"a", "1"}});
    UpdateHost slow(hostDir), good(hostDir);
    // Five seconds against a limit of 300 ms, so the wait is certain to end by the updater's
    // time-out and not by the answer.
    slow.SetDelay(".json", 5s);
    // Read first and then changed, so the limits not named here keep their values.
    auto d = Updater::GetDurations();
    d.manifestRequest = 300ms;
    d.packageHeaders = 300ms;
    Updater::SetDurationsForTesting(d);
    // A manifest request past its limit fails that host only.
    UseHosts({slow.BaseUrl(), good.BaseUrl()});
    EXPECT_TRUE(RunSync(Updater::CheckUpdate()));
    EXPECT_EQ(Updater::SelectedHost(), 1);
    // No package headers within the limit: the download fails, nothing stays.
    good.SetDelay(".zip", 5s);
    // The check above succeeded, so the manifest is kept and only the late package answer can make
    // this fail.
    try {
        RunSync(Updater::DownloadPackage(nullptr));
        FAIL() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The update host did not answer in time.");
    }
    EXPECT_EQ(StagingCount(), 0u);
}

TEST_F(UpdateDownload, HostEndingInSlashRequestsTwoSlashes)
{
    Publish({{"a", "1"}});
    UpdateHost host(hostDir);
    UseHosts({host.BaseUrl() + "/"});
    EXPECT_TRUE(RunSync(Updater::CheckUpdate()));
    EXPECT_EQ(host.Server().CountRequests("//halvoradesk-client.json"), 1u);
    fs::remove_all(RunSync(Updater::DownloadPackage(nullptr)));
    EXPECT_EQ(host.Server().CountRequests("//halvoradesk-client.zip"), 1u);
}

TEST_F(UpdateDownload, DownloadUnpacksIntoAPrivateStagingFolder)
{
    std::string big(400'000, '\0');
    // The pattern repeats every 8,192 bytes: that step in i raises the shifted value by a multiple
    // of 256, which the cast to char drops.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) >> 5);
    // Besides the large file, a name with two folder levels and a file without content have to
    // come through unpacking.
    const auto m = Publish({{"HalvoraDesk", big}, {"lib/plugins/x.so", "plugin"}, {"empty", ""}});
    UpdateHost host(hostDir);
    UseHosts({host.BaseUrl()});
    ASSERT_TRUE(RunSync(Updater::CheckUpdate()));

    Reports reports;
    const std::string folder = RunSync(Updater::DownloadPackage(reports.Callback()));
    EXPECT_EQ(fs::path(folder).parent_path(), fs::path(StagingRoot()));
    EXPECT_NO_THROW(Updater::VerifyFolder(folder, m));
    EXPECT_EQ(ReadFile(folder + "/HalvoraDesk"), big);
    struct stat st {};
    ASSERT_EQ(::stat(StagingRoot().c_str(), &st), 0);
    // The mask drops the file type bits, leaving the permissions: only the owner may enter the
    // root and the folder below it.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((folder + "/HalvoraDesk").c_str(), &st), 0);
    // Unpacked files are for the owner to read and write. Not even the program file has an execute
    // bit at this stage.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const auto values = reports.Get();
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.back(), 100);
    // Progress never goes back. Sorted order allows the same value twice, so this does not ask for
    // distinct steps.
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));

    // A second download makes a folder of its own.
    const std::string second = RunSync(Updater::DownloadPackage(nullptr));
    EXPECT_NE(second, folder);
    fs::remove_all(folder);
    fs::remove_all(second);
}

TEST_F(UpdateDownload, ProgressIsThrottledByTheClock)
{
    std::string data(300'000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 2654435761u) >> 13);
    Publish({{"a.bin", data}, {"b.bin", data.substr(0, 100'000)}});
    UpdateHost host(hostDir);
    UseHosts({host.BaseUrl()});
    ASSERT_TRUE(RunSync(Updater::CheckUpdate()));

    // Every look at the clock moves it 200 ms: at most every third chance reports.
    std::atomic<int64_t> now{0};
    std::atomic<int> looks{0};
    // The lambda refers to the two local counters, so it must not be called once they are gone;
    // the clock that stands still replaces it further down. The first look gives 200 ms, the
    // second 400 ms.
    Updater::SetClockForTesting([&] {
        ++looks;
        return std::chrono::steady_clock::time_point(std::chrono::milliseconds(now += 200));
    });
    host.SetPieces(8 * 1024, 0ms);
    // The chunked answer has no length, so its progress has to rest on the sizes in the manifest.
    // Both ways must keep the same rules.
    for (auto mode : {UpdateHost::Mode::Serve, UpdateHost::Mode::Chunked}) {
        // Only the count starts again for each mode. The time itself runs on, so the clock never
        // goes back between downloads.
        looks = 0;
        Reports reports;
        host.SetMode(".zip", mode);
        fs::remove_all(RunSync(Updater::DownloadPackage(reports.Callback())));
        const auto values = reports.Get();
        ASSERT_GE(values.size(), 3u);
        EXPECT_EQ(values.back(), 100);
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
        // The final 100 is left out because it comes regardless of the clock. With 30 looks, at
        // most 30 / 3 + 1 = 11 other values may be reported.
        EXPECT_LE(values.size() - 1, static_cast<size_t>(looks.load() / 3 + 1));
        EXPECT_LT(values.front(), 100);
    }

    // A clock that stands still: the first chance reports, then only the final 100.
    Publish({{"small.txt", "just a few bytes"}});
    ASSERT_TRUE(RunSync(Updater::CheckUpdate()));
    Updater::SetClockForTesting([] { return std::chrono::steady_clock::time_point(std::chrono::seconds(5)); });
    for (auto mode : {UpdateHost::Mode::Serve, UpdateHost::Mode::Chunked}) {
        Reports reports;
        host.SetMode(".zip", mode);
        fs::remove_all(RunSync(Updater::DownloadPackage(reports.Callback())));
        const auto values = reports.Get();
        // No time passes after the first report, so nothing further is due until the end, which is
        // reported anyway.
        ASSERT_EQ(values.size(), 2u);
        EXPECT_EQ(values.back(), 100);
    }

    // No length and no sizes in the manifest: only the final 100.
    Publish({{"e1", ""}, {"e2", ""}});
    // Both files are empty, so the manifest's total is 0 and there is nothing to take a percentage
    // of.
    ASSERT_TRUE(RunSync(Updater::CheckUpdate()));
    host.SetMode(".zip", UpdateHost::Mode::Chunked);
    Reports reports;
    fs::remove_all(RunSync(Updater::DownloadPackage(reports.Callback())));
    EXPECT_EQ(reports.Get(), std::vector<int>{100});
}

TEST_F(UpdateDownload, BrokenStalledOrRefusedBodiesLeaveNoStagingFolder)
{
    std::string data(200'000, '\0');
    // The bytes vary because 200,000 equal ones would deflate to less than one 4,096-byte piece,
    // leaving hardly a body to break or stall.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 2654435761u) >> 11);
    Publish({{"a.bin", data}});
    UpdateHost host(hostDir);
    UseHosts({host.BaseUrl()});
    ASSERT_TRUE(RunSync(Updater::CheckUpdate()));

    auto d = Updater::GetDurations();
    // Limits the time without new data, so the stalled case ends after 300 ms.
    d.bodySilence = 300ms;
    Updater::SetDurationsForTesting(d);
    host.SetPieces(4096, 0ms);
    struct Case {
        UpdateHost::Mode mode;
        const char* text;
    };
    for (const Case& c : {Case{UpdateHost::Mode::BrokenBody, "The update download failed"},
                          Case{UpdateHost::Mode::Stalled, "The update download stalled"},
                          Case{UpdateHost::Mode::NotFound, "answered the package request with status 404"},
                          Case{UpdateHost::Mode::RedirectInsecure, "Address refused: http://update.invalid/"}}) {
        // The mode touches the package only. The manifest kept from the check above serves all
        // four cases, so no new check is needed between them.
        host.SetMode(".zip", c.mode);
        try {
            RunSync(Updater::DownloadPackage(nullptr));
            // Unlike FAIL, this does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << "no failure for " << c.text;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
        }
        EXPECT_EQ(StagingCount(), 0u) << c.text;
    }

    // A file whose hash differs from the manifest: nothing is kept.
    host.SetMode(".zip", UpdateHost::Mode::Serve);
    // A copy of the kept manifest with the true size and another hash, so the size cannot be what
    // is refused. The check that follows makes the updater keep this version.
    auto m = *Updater::KeptManifest();
    m.package->Set("a.bin", {static_cast<int64_t>(data.size()), "0000000000000000"});
    WriteManifest(m);
    ASSERT_TRUE(RunSync(Updater::CheckUpdate()));
    try {
        RunSync(Updater::DownloadPackage(nullptr));
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("a.bin has another hash"), std::string::npos) << e.what();
    }
    EXPECT_EQ(StagingCount(), 0u);
}

TEST_F(UpdateDownload, HostileArchivesAreRefusedWithoutWritingOutside)
{
    UpdateHost host(hostDir);
    UseHosts({host.BaseUrl()});
    const std::string outside = root + "/outside";
    fs::create_directories(outside);
    const std::string payload = "#!/bin/sh\necho owned\n";
    struct Case {
        // The text the refusal must contain. It also picks out the two cases that the loop below
        // prepares further, so a change here has to be made there too.
        const char* what;
        std::vector<TestZipEntry> entries;
        Updater::Manifest manifest;
    };
    // Each archive breaks one rule while the manifest is otherwise plausible. In "is larger than
    // announced" the entry has 42 bytes and the manifest lists 21.
    const std::vector<Case> cases = {
        {"not a safe relative path", {{"../../outside/x", payload}}, ManifestOf({{"a", payload}})},
        {"not a safe relative path", {{outside + "/abs", payload}}, ManifestOf({{"a", payload}})},
        // A backslash is refused by the name rule, whatever it would mean.
        {"not a safe relative path", {{"..\\x", payload}}, ManifestOf({{"a", payload}})},
        {"not a safe relative path", {{"", payload}}, ManifestOf({{"a", payload}})},
        {"is not in the manifest", {{"a", payload}, {"unlisted", payload}}, ManifestOf({{"a", payload}})},
        {"occurs twice", {{"a", payload}, {"a", payload}}, ManifestOf({{"a", payload}})},
        {"is larger than announced", {{"a", payload + payload}}, ManifestOf({{"a", payload}})},
        {"is encrypted", {{"a", payload, false, true}}, ManifestOf({{"a", payload}})},
        {"is not a plain file", {{"dir/", ""}}, ManifestOf({{"dir/x", payload}})},
        // A link entry arrives as a file holding the link's text, which is
        // not what the manifest lists.
        {"a has another hash", {{"a", outside + "/x", false, false, 0120777}}, ManifestOf({{"a", std::string(outside.size() + 2, 'x')}})},
        {"could not be read", {{"a", std::string("PK\x03\x04garbage", 12)}}, ManifestOf({{"a", "x"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TestZipEntry> entries = c.entries;
        Updater::Manifest manifest = c.manifest;
        // The size now equals that of the link's text, and the hash is that of other content. The
        // entry therefore passes the size rule and only the hash can refuse it.
        if (std::string(c.what) == "a has another hash") {
            // The manifest lists the link's text size with another hash.
            manifest.package->Set("a", {static_cast<int64_t>(entries[0].data.size()), Hash(payload)});
        }
        std::string zip = MakeTestZip(entries);
        // Replaces the whole archive, so reading fails before any entry is seen.
        if (std::string(c.what) == "could not be read") zip = "this is no archive at all";
        PublishRaw(zip, manifest);
        ASSERT_TRUE(RunSync(Updater::CheckUpdate()));
        try {
            RunSync(Updater::DownloadPackage(nullptr));
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            // Checks the reason as well as the refusal, so an archive turned away by some other
            // rule does not pass for this one.
            EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << e.what();
        }
        // A refusal also removes the staging folder, including entries unpacked before the bad
        // one, such as the listed "a" ahead of "unlisted".
        EXPECT_EQ(StagingCount(), 0u);
        EXPECT_TRUE(fs::is_empty(outside));
        EXPECT_FALSE(fs::exists(root + "/x"));
    }

    // Sizes that follow the data are accepted and unpacked in full.
    const std::string data(70'000, 'd');
    // Here the sizes stand in a data descriptor after the content, so the reader cannot take them
    // from the local header in advance.
    PublishRaw(MakeTestZip({{"lib/a", data, true}, {"b", "bee"}}), ManifestOf({{"lib/a", data}, {"b", "bee"}}));
    ASSERT_TRUE(RunSync(Updater::CheckUpdate()));
    const std::string folder = RunSync(Updater::DownloadPackage(nullptr));
    EXPECT_EQ(ReadFile(folder + "/lib/a"), data);
    fs::remove_all(folder);
}

TEST_F(UpdateDownload, DownloadWithoutACheckCreatesNothing)
{
    UpdateHost host(hostDir);
    UseHosts({host.BaseUrl()});
    // SetUp has cleared the updater's state, so there is no kept manifest. The refusal comes
    // before any request and before the staging root is made, as the next two checks show.
    EXPECT_THROW(RunSync(Updater::DownloadPackage(nullptr)), std::runtime_error);
    EXPECT_EQ(host.Count(".zip"), 0u);
    EXPECT_FALSE(fs::exists(StagingRoot()));
}

TEST_F(UpdateDownload, InstallerThatCannotStartLeavesTheProgramRunning)
{
    Publish({{"HalvoraDesk", "v2"}});
    UpdateHost host(hostDir);
    UseHosts({host.BaseUrl()});
    ASSERT_TRUE(RunSync(Updater::CheckUpdate()));
    // The program's data root is fixed at its first use: keep it in a folder of this process.
    static QTemporaryDir dataHome;
    ::setenv("XDG_DATA_HOME", dataHome.path().toUtf8().constData(), 1);
    const std::string app = root + "/app";
    WriteFile(app + "/HalvoraDesk", "v1");
    Updater::SetAppDirForTesting(app);
    bool exitRequested = false;
    // Stands in for ending the program, so a wrong exit request shows as a flag and does not end
    // the test process.
    Updater::SetExitRequestForTesting([&] { exitRequested = true; });
    try {
        // Download and verification succeed and the failure comes at the start of the installer.
        // An exit must be asked for only after that start, or the program would be gone with
        // nothing to replace it.
        RunSync(Updater::DownloadAndInstallUpdate(nullptr));
        FAIL() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("The update installer could not be started"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(exitRequested);
    EXPECT_EQ(StagingCount(), 0u);
    EXPECT_EQ(ReadFile(app + "/HalvoraDesk"), "v1");
}

TEST_F(UpdateDownload, StaleStagingFoldersGoAtTheNextCheck)
{
    Publish({{"a", "1"}});
    UpdateHost host(hostDir);
    UseHosts({host.BaseUrl()});
    fs::create_directories(StagingRoot() + "/old");
    fs::create_directories(StagingRoot() + "/fresh");
    // Set after the folder is made, as creation gives it the present time. 25 hours is past the
    // age limit, while "fresh" is seconds old and stays.
    fs::last_write_time(StagingRoot() + "/old", fs::file_time_type::clock::now() - std::chrono::hours(25));
    ASSERT_TRUE(RunSync(Updater::CheckUpdate()));
    EXPECT_FALSE(fs::exists(StagingRoot() + "/old"));
    EXPECT_TRUE(fs::exists(StagingRoot() + "/fresh"));

    // A staging root that is a link to elsewhere is refused.
    fs::remove_all(cache + "/HalvoraDesk");
    fs::create_directories(root + "/elsewhere");
    fs::create_directories(cache + "/HalvoraDesk");
    // Only the last part of the path is a link; the folder above it is a real one.
    fs::create_directory_symlink(root + "/elsewhere", StagingRoot());
    EXPECT_THROW(Updater::StagingRoot(), std::runtime_error);
    // The manifest from the check above is still kept, so a missing check is not what makes this
    // throw.
    EXPECT_THROW(RunSync(Updater::DownloadPackage(nullptr)), std::runtime_error);
    EXPECT_TRUE(fs::is_empty(root + "/elsewhere"));
}

TEST_F(UpdateDownload, AFailedOrUndeliveredBuildIsNotTakenAgain)
{
    using HDS::Client::InstallRecord;
    Publish({{"a", "1"}}, "260801.0900");
    UpdateHost host(hostDir);
    UseHosts({host.BaseUrl()});
    struct Case {
        InstallRecord::Outcome outcome;
        std::optional<std::string> build;
        bool update;
    };
    // A record about this very update (version and build) holds it back,
    // whether it failed or was installed without bringing that build; one
    // about another build does not.
    for (const Case& c : {Case{InstallRecord::Outcome::Failed, "260801.0900", false},
                          Case{InstallRecord::Outcome::Installed, "260801.0900", false},
                          Case{InstallRecord::Outcome::Failed, "260731.0900", true},
                          Case{InstallRecord::Outcome::Failed, std::nullopt, true}}) {
        // The version is the published one in each case, so the build alone decides whether the
        // record is about this update. A record without a build matches none and holds nothing
        // back.
        InstallRecord r;
        r.outcome = c.outcome;
        r.version = "2.3.10";
        r.build = c.build;
        r.reason = "disk full";
        ASSERT_TRUE(r.Write(record));
        EXPECT_EQ(RunSync(Updater::CheckUpdate()), c.update) << c.build.value_or("null");
    }
    // The checks read only the manifest; no package is fetched, whatever the answer.
    EXPECT_EQ(host.Count(".zip"), 0u);

    // A failure is told once; an installation is not told at all.
    InstallRecord r;
    r.outcome = InstallRecord::Outcome::Failed;
    r.reason = "The update could not be installed because the program was still running.";
    ASSERT_TRUE(r.Write(record));
    EXPECT_EQ(Updater::TakeInstallNotice(), r.reason);
    EXPECT_EQ(Updater::TakeInstallNotice(), std::nullopt);
    // That the notice was given is stored in the record file, so it stays known after a restart of
    // the program.
    EXPECT_TRUE(InstallRecord::Read(record)->shown);
    r.outcome = InstallRecord::Outcome::Installed;
    // The local record was never marked as shown, and writing it replaces the marked one. No
    // notice comes now because of the outcome, not because of the mark.
    ASSERT_TRUE(r.Write(record));
    EXPECT_EQ(Updater::TakeInstallNotice(), std::nullopt);
    fs::remove(record);
    EXPECT_EQ(Updater::TakeInstallNotice(), std::nullopt);
}

TEST_F(UpdateDownload, OnlyLocalHeadersThePackageRuleAllowsInstall)
{
    UpdateHost host(hostDir);
    UseHosts({host.BaseUrl()});
    const std::string data = "#!/bin/sh\necho version two\n" + std::string(3000, 'x');
    struct Case {
        std::string what;
        TestZipEntry entry;
        bool accepted;
    };
    std::vector<Case> cases;
    // Methods: only Deflate carries data (stored, BZIP2 and LZMA do not).
    for (uint16_t method : {0, 8, 12, 14}) {
        // In this and the next two loops the entry is valid except for the one header field under
        // test, so a refusal can be traced to that field.
        TestZipEntry e{"a", data};
        e.method = method;
        cases.push_back({"method " + std::to_string(method), e, method == 8});
    }
    // Flags: only the data descriptor (3) and the UTF-8 name (11).
    for (int bit = 0; bit < 16; ++bit) {
        TestZipEntry e{"a", data};
        // Bit 3 promises sizes after the data, so it is set through the builder's own switch,
        // which writes them too. The other bits are set as they are: bit 11 gives 1 << 11 = 2048.
        if (bit == 3) e.descriptor = true;
        else e.flags = static_cast<uint16_t>(1u << bit);
        cases.push_back({"flag bit " + std::to_string(bit), e, bit == 3 || bit == 11});
    }
    // Versions needed: up to 4.5.
    for (uint16_t version : {20, 45, 46, 63}) {
        // The header holds ten times the version, so 45 means 4.5 and is the last accepted value;
        // 46 is refused.
        TestZipEntry e{"a", data};
        e.versionNeeded = version;
        cases.push_back({"version " + std::to_string(version), e, version <= 45});
    }
    // An empty file may be stored.
    TestZipEntry empty;
    empty.name = "e";
    cases.push_back({"empty stored", empty, true});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string content = c.entry.data;
        // The manifest is made from the same name and content, so only the entry's header can be
        // the cause of a refusal.
        PublishRaw(MakeTestZip({c.entry}), ManifestOf({{c.entry.name, content}}));
        ASSERT_TRUE(RunSync(Updater::CheckUpdate()));
        try {
            const std::string folder = RunSync(Updater::DownloadPackage(nullptr));
            EXPECT_TRUE(c.accepted) << "installed";
            EXPECT_EQ(ReadFile(folder + "/" + c.entry.name), content);
            fs::remove_all(folder);
        } catch (const std::runtime_error& e) {
            EXPECT_FALSE(c.accepted) << e.what();
            // The fixed name "a" fits because each case expected to fail uses it; the entry named
            // "e" is an accepted one.
            EXPECT_NE(std::string(e.what()).find("The update package was refused: entry \"a\""), std::string::npos) << e.what();
        }
        // Both ways end with none: the test removes an accepted folder itself, and the updater
        // removes a refused one.
        EXPECT_EQ(StagingCount(), 0u);
    }

    // What the package mode writes passes the rule, through the same reader.
    const auto m = Publish({{"HalvoraDesk", data}, {"lib/Tài liệu.txt", "tiếng Việt"}, {"empty", ""}});
    ASSERT_TRUE(RunSync(Updater::CheckUpdate()));
    const std::string folder = RunSync(Updater::DownloadPackage(nullptr));
    // Compares the unpacked files with the manifest from packing, so the name outside ASCII and
    // the empty file must survive the whole round.
    EXPECT_NO_THROW(Updater::VerifyFolder(folder, m));
    fs::remove_all(folder);
}
