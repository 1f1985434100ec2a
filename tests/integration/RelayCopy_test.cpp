// Files offered, uploaded and received through a piping relay on loopback,
// the checks on a hostile offer, expiry, cancellation and the clipboard.

#include "Core/Config.h"
#include "ViewModels/MainViewModel.h"
#include "Remote/CoreClipboard.h"
#include "RemoteCopy/FileReceiver.h"
#include "RemoteCopy/Manager.h"
#include "RemoteCopy/OfferId.h"
#include "RemoteCopy/Pasteboard.h"
#include "RemoteCopy/ReceivedPath.h"
#include "RemoteCopy/RelaySettings.h"
#include "RemoteCopy/Session.h"
#include "CoreTestControl.h"
#include "CoroTest.h"
#include "EventWait.h"
#include "PipingRelay.h"
#include "Views/MainWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>

using namespace HDS;
using namespace HDS::RemoteCopy;
using HDS::Client::CoreClipboard;
using HDS::Test::CoreTestControl;
using HDS::Test::PipingRelay;
using HDS::Test::ProcessEventsUntil;
using HDS::Test::RunSync;

namespace {

// Bytes that any test can rebuild from a length and a seed. The run repeats after 251 bytes, a
// prime, so data shifted by a round buffer size such as 4096 does not compare equal. For one seed
// a short pattern is the start of a longer one: Pattern(9000, 1) begins with Pattern(5000, 1),
// which the grown-file test relies on.
QByteArray Pattern(qint64 n, char seed)
{
    QByteArray b(n, Qt::Uninitialized);
    // The product is reduced before the seed is added. With seed 1 the bytes run 1, 8, 15 and so
    // on; at i = 36, 252 % 251 is 1, so the byte is 2.
    for (qint64 i = 0; i < n; ++i) b[i] = static_cast<char>(seed + i * 7 % 251);
    return b;
}

// Makes missing parent folders and truncates an existing file, so a second call can grow or shrink
// what the first one wrote. The assertion returns from this helper alone; the calling test goes on
// and is reported as failed.
void WriteFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    // The marker keeps a missing file apart from an empty one. With an empty result here, the
    // check of empty.txt would pass even if the file had not arrived.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Picks the logged sends of one message number. The log grows until ClearCallLog, so within a test
// the counts add up over its steps.
std::vector<std::string> SentMessages(uint32_t number)
{
    std::vector<std::string> out;
    // A match at position 0 means the line starts with the prefix. The space after the number
    // belongs to it: without it 100 would also match 1008.
    for (const std::string& line : CoreTestControl::Calls("Sdk_SendMessageText"))
        if (line.rfind("Sdk_SendMessageText " + std::to_string(number) + " ", 0) == 0) out.push_back(line);
    return out;
}

// An entry that declares `size` bytes and delivers none.
FileSource Declared(const QString& path, int64_t size)
{
    FileSource f;
    f.Path = path;
    f.Size = size;
    // The stream handed over is null, so a receive of this entry can get as far as its start
    // callback but cannot complete. That suits the free-space tests, which declare sizes no test
    // could deliver.
    f.Open = []() -> QCoro::Task<std::unique_ptr<Client::Http::HttpStream>> {
        co_return std::unique_ptr<Client::Http::HttpStream>();
    };
    return f;
}

// Gives each test its own relay and folders, while the manager, clipboard, relay setting,
// configuration and call log are process-wide. These are put into a known state before a test, and
// most of them again after it, so tests must not run side by side in one process.
class RelayCopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Manager::ResetForTesting();
        CoreClipboard::ResetForTesting();
        // Offers name this relay as their host, and a manifest naming another one is refused, so
        // the override has to be in place before a test makes or parses an offer.
        RelaySettings::SetBaseUrlOverride(QString::fromStdString(relay.Url()));
        Client::Config::Clipboard().FileEnabled = true;
        CoreTestControl::ClearCallLog();
        // Receives of an earlier test (or run) live in the shared data root.
        QDir(FileReceiver::ReceiveRoot()).removeRecursively();
        ASSERT_TRUE(src.isValid() && dest.isValid());
    }
    void TearDown() override
    {
        Manager::ResetForTesting();
        CoreClipboard::ResetForTesting();
        RelaySettings::SetBaseUrlOverride(QString());
        // Puts the whole clipboard section back to its defaults, so a test that turned FileEnabled
        // off does not affect the next one.
        Client::Config::Clipboard() = Client::Config::ConfigData::_Clipboard();
        QDir(FileReceiver::ReceiveRoot()).removeRecursively();
    }

    // Starts the upload session of our offer; its result arrives later.
    static std::shared_ptr<std::optional<bool>> StartUpload(const QString& id)
    {
        // Three states: empty while the upload runs, then true or false. Shared ownership keeps
        // the slot alive for the coroutine even if the test returns early on a failed assertion.
        auto out = std::make_shared<std::optional<bool>>();
        // Arguments, not captures: the coroutine outlives this expression.
        [](QString offer, std::shared_ptr<std::optional<bool>> result) -> QCoro::Task<void> {
            *result = co_await Manager::UploadSession(offer);
        }(id, out);
        return out;
    }

    // Runs the event loop until the upload has ended. After a timeout the result is still empty,
    // which equals neither true nor false, so the caller's comparison fails as well instead of
    // reading a missing value.
    static std::optional<bool> AwaitUpload(const std::shared_ptr<std::optional<bool>>& upload)
    {
        EXPECT_TRUE(ProcessEventsUntil([&] { return upload->has_value(); }, UploadGuard)) << "upload did not end";
        return *upload;
    }

    // Runs the upload of our offer alongside the receive of its manifest.
    FileReceiver::Result RoundTrip(const QString& id, std::optional<bool>* uploadResult = nullptr)
    {
        // Taken before the upload starts, because an offer is dropped when its upload ends. The id
        // must name a live offer: the result is dereferenced unchecked.
        const std::string manifest = *Manager::GetOfferManifest(id);
        // Started but not awaited. The relay passes the bytes from sender to reader, so waiting
        // for the upload before the receive below has begun would leave it without a reader.
        const auto upload = StartUpload(id);
        QString receivedId;
        auto files = Manager::DownloadSession(manifest, Client::Http::CancelToken::Create(), receivedId);
        EXPECT_TRUE(files);
        EXPECT_EQ(receivedId, id);
        // The last argument sends the files to this test's own folder instead of the shared
        // receive root.
        auto result = RunSync(FileReceiver::Receive(std::move(*files), [] {}, [] {}, {}, dest.path() + "/in"));
        // Awaited after a failed receive too, so that no upload is still running when TearDown
        // resets the manager.
        const std::optional<bool> uploaded = AwaitUpload(upload);
        if (uploadResult) *uploadResult = uploaded;
        return result;
    }

    // A limit for a hung test, not an expected duration; the waits end as soon as their condition
    // holds.
    static constexpr std::chrono::seconds UploadGuard{30};

    // A new relay for each test, so its GET and POST counts start from zero.
    PipingRelay relay;
    QTemporaryDir src, dest;
};

TEST_F(RelayCopyTest, FilesAndFoldersArriveByteExact)
{
    // Covers a large file, an empty one, a small one, a nested one of odd length and a hidden one.
    // The keys are paths relative to the source folder and are used again to find the received
    // copies.
    const std::map<QString, QByteArray> files = {
        {"a.bin", Pattern(300'000, 1)},
        {"empty.txt", {}},
        {"docs/one.txt", Pattern(17, 2)},
        {"docs/deep/two.bin", Pattern(70'001, 3)},
        {"docs/.hidden", "secret"},
    };
    for (const auto& [rel, data] : files) WriteFile(src.path() + "/" + rel, data);
    // The link points at a file that exists and can be read, so its absence from the offer comes
    // from the link being skipped, not from a failed open.
    ASSERT_EQ(::symlink("/etc/passwd", (src.path() + "/docs/link").toUtf8().constData()), 0);

    QString id;
    ASSERT_TRUE(Manager::OfferFiles({src.path() + "/a.bin", src.path() + "/empty.txt", src.path() + "/docs"},
                                    CoreClipboard::MAX_FILE_COUNT, CoreClipboard::MAX_FILE_SIZE, {}, id));
    EXPECT_TRUE(OfferId::IsValid(id));
    const Session offer = Session::FromJson(*Manager::GetOfferManifest(id));
    // The four are a.bin, empty.txt, docs/one.txt and docs/deep/two.bin.
    EXPECT_EQ(offer.FileCount, 4); // no hidden file, no link
    EXPECT_EQ(offer.FromDir, QDir(src.path()).absolutePath());

    std::optional<bool> uploaded;
    const FileReceiver::Result r = RoundTrip(id, &uploaded);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(uploaded, std::optional<bool>(true));
    for (const auto& [rel, data] : files) {
        if (rel.contains(".hidden")) continue;
        EXPECT_EQ(ReadFile(r.folder + "/" + rel), data) << rel.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(r.folder + "/docs/link"));
    // Lists what was offered, in the order of the offer: docs appears once as a folder, not
    // through the files inside it.
    EXPECT_EQ(r.topLevel, QStringList({r.folder + "/a.bin", r.folder + "/empty.txt", r.folder + "/docs"}));
    // Four files were offered and one has no bytes, which leaves three downloads.
    EXPECT_EQ(relay.CountGets(), 3u) << "no GET for the empty file";
    struct stat st {};
    ASSERT_EQ(::stat(r.folder.toUtf8().constData(), &st), 0);
    // The mask drops the file type bits. What remains must be 0700: access for the owner and
    // nobody else.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Uploaded once: a second request finds nothing.
    EXPECT_FALSE(RunSync(Manager::UploadSession(id)));
}

TEST_F(RelayCopyTest, UploadSendsOnlyTheOfferedRegularFile)
{
    // Grown since the offer: only the offered bytes go out.
    WriteFile(src.path() + "/grows", Pattern(5000, 1));
    QString id;
    // At most 50 entries; a size limit of 0 means no limit, or these 5000 bytes would be refused.
    ASSERT_TRUE(Manager::OfferFiles({src.path() + "/grows"}, 50, 0, {}, id));
    // Rewritten between the offer and the upload. The manifest still says 5000 bytes, and the new
    // content starts with the same 5000, so the receiver can compare with the shorter pattern.
    WriteFile(src.path() + "/grows", Pattern(9000, 1));
    std::optional<bool> uploaded;
    const FileReceiver::Result r = RoundTrip(id, &uploaded);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(uploaded, std::optional<bool>(true));
    EXPECT_EQ(ReadFile(r.folder + "/grows"), Pattern(5000, 1));

    // Replaced by a link or by a folder, or shrunk: the upload fails.
    QTemporaryDir elsewhere;
    // Same length as the offered file, so a comparison of sizes would not notice the swap; the
    // link itself has to be detected.
    WriteFile(elsewhere.path() + "/secret", Pattern(5000, 7));
    // Each function changes the path after it was offered and before it is uploaded. The shrunk
    // file must stay last: the POST count is checked just before its upload, when the link and the
    // folder have been tried.
    const std::vector<std::pair<const char*, std::function<void(const QString&)>>> swaps = {
        {"link", [&](const QString& p) {
             QFile::remove(p);
             ASSERT_EQ(::symlink((elsewhere.path() + "/secret").toUtf8().constData(), p.toUtf8().constData()), 0);
         }},
        {"folder", [](const QString& p) { QFile::remove(p), QDir().mkpath(p); }},
        {"shrunk", [](const QString& p) { WriteFile(p, Pattern(10, 1)); }},
    };
    for (const auto& [name, swap] : swaps) {
        const QString path = src.path() + "/" + name;
        WriteFile(path, Pattern(5000, 1));
        QString offer;
        ASSERT_TRUE(Manager::OfferFiles({path}, 50, 0, {}, offer)) << name;
        swap(path);
        // The one POST so far is that of the grown file. The count is not checked after this row,
        // since a shrunk file may be noticed once its request has begun.
        if (std::string(name) == "shrunk") {
            EXPECT_EQ(relay.CountPosts(), 1u) << "the link and the folder were never posted";
        }
        // No reader is needed: each fails on our side.
        const auto upload = StartUpload(offer);
        EXPECT_EQ(AwaitUpload(upload), std::optional<bool>(false)) << name;
    }
    EXPECT_EQ(relay.Posted().size(), 1u) << "only the grown file's body was sent whole";
}

TEST_F(RelayCopyTest, OfferLimits)
{
    // One folder more than the limit of 50. They are empty, so the refusal below cannot come from
    // the size limit of 1 << 30 bytes.
    for (int i = 0; i < 51; ++i) QDir(src.path()).mkdir(QString("d%1").arg(i));
    QStringList folders;
    for (int i = 0; i < 51; ++i) folders << src.path() + QString("/d%1").arg(i);
    QString id;
    EXPECT_FALSE(Manager::OfferFiles(folders, 50, 1 << 30, {}, id));
    WriteFile(src.path() + "/x", Pattern(10, 1));
    WriteFile(src.path() + "/y", Pattern(10, 2));
    // The size limit is inclusive and applies to the sum: 10 + 10 fits in 20, and the next line
    // shows that 19 is too little.
    EXPECT_TRUE(Manager::OfferFiles({src.path() + "/x", src.path() + "/y"}, 50, 20, {}, id));
    EXPECT_FALSE(Manager::OfferFiles({src.path() + "/x", src.path() + "/y"}, 50, 19, {}, id));
    // Two files against a count limit of 1. The size limit is 0, so the count decides.
    EXPECT_FALSE(Manager::OfferFiles({src.path() + "/x", src.path() + "/y"}, 1, 0, {}, id));
    EXPECT_FALSE(Manager::OfferFiles({src.path() + "/gone"}, 50, 0, {}, id));
}

TEST_F(RelayCopyTest, HostileManifestsAreRefused)
{
    const QString relayUrl = QString::fromStdString(relay.Url());
    const QString goodId = "0123abcd-0000-4000-8000-00000000abcd/8dc0a1b2c3d4e5f";
    // Builds a manifest that is valid by default, so that a row can spoil a single field. A total
    // of -2 means "same as size"; -1 could not serve for that, because it is one of the values
    // under test.
    auto manifest = [&](QString host, QString id, QString path, qint64 size = 5, qint64 date = 1, int count = 1,
                        qint64 total = -2) {
        Session s;
        s.Host = host, s.Id = id, s.FromDir = "/x";
        s.FileList = {{path, size, date}};
        s.FileCount = count;
        s.TotalSize = total == -2 ? size : total;
        return s.ToJson();
    };
    // The baseline has to be accepted first. Otherwise the rows below could be refused for a
    // reason they share and prove nothing about the field they change.
    ASSERT_TRUE(Manager::ParseManifest(manifest(relayUrl, goodId, "dir/file.txt")));
    // The byte cap is inclusive: exactly MaxReceiveBytes passes, and one byte more is among the
    // refused rows.
    EXPECT_TRUE(Manager::ParseManifest(manifest(relayUrl, goodId, "f", Manager::MaxReceiveBytes)));

    const std::vector<std::pair<const char*, std::string>> cases = {
        {"not JSON", "{\"host\":"},
        {"wrong member type", R"({"host":1,"fileList":[]})"},
        {"no file list", R"({"host":"x","fileCount":0})"},
        {"count mismatch", manifest(relayUrl, goodId, "f", 5, 1, 2)},
        {"negative total", manifest(relayUrl, goodId, "f", 5, 1, 1, -1)},
        {"total below the sum", manifest(relayUrl, goodId, "f", 5, 1, 1, 4)},
        {"negative size", manifest(relayUrl, goodId, "f", -1)},
        {"date -1", manifest(relayUrl, goodId, "f", 5, -1)},
        {"date past the last tick", manifest(relayUrl, goodId, "f", 5, OfferId::MaxTicks + 1)},
        {"empty path", manifest(relayUrl, goodId, "")},
        {"absolute path", manifest(relayUrl, goodId, "/etc/passwd")},
        {"backslash absolute", manifest(relayUrl, goodId, "\\etc\\passwd")},
        {"dot-dot", manifest(relayUrl, goodId, "a/../../b")},
        {"backslash dot-dot", manifest(relayUrl, goodId, "a\\..\\..\\b")},
        {"drive letter", manifest(relayUrl, goodId, "C:evil")},
        {"UNC", manifest(relayUrl, goodId, "\\\\server\\share\\f")},
        {"empty segment", manifest(relayUrl, goodId, "a//b")},
        {"dot segment", manifest(relayUrl, goodId, "./a")},
        {"NUL", manifest(relayUrl, goodId, QString("a") + QChar(0) + "b")},
        {"control character", manifest(relayUrl, goodId, "a\nb")},
        {"other relay", manifest("https://evil.example", goodId, "f")},
        {"other port", manifest("http://127.0.0.1:1", goodId, "f")},
        {"plain http off loopback", manifest("http://relay.example", goodId, "f")},
        {"relay with a path", manifest(relayUrl + "/up", goodId, "f")},
        {"relay with a query", manifest(relayUrl + "?x=1", goodId, "f")},
        {"id with extra segment", manifest(relayUrl, goodId + "/0", "f")},
        {"id with a query", manifest(relayUrl, goodId + "?a", "f")},
        {"id not hex", manifest(relayUrl, "0123abcd-0000-4000-8000-00000000abcd/zz", "f")},
        {"id upper case", manifest(relayUrl, "0123ABCD-0000-4000-8000-00000000abcd/8d", "f")},
        {"total past the cap", manifest(relayUrl, goodId, "f", Manager::MaxReceiveBytes + 1)},
        {"too many entries", [&] {
             Session s;
             s.Host = relayUrl, s.Id = goodId, s.FromDir = "/x";
             // The loop runs up to and including the maximum, which gives one entry too many. The
             // sizes are 0 and the count and total agree with the list, so the number of entries
             // is what is wrong.
             for (int i = 0; i <= Manager::MaxReceiveFiles; ++i) s.FileList.push_back({QString("f%1").arg(i), 0, 1});
             s.FileCount = static_cast<int32_t>(s.FileList.size());
             s.TotalSize = 0;
             return s.ToJson();
         }()},
    };
    for (const auto& [name, text] : cases) {
        // Starts with a value so the check below can tell an id that was cleared from one that was
        // left alone. A caller must not find an old id after a refusal.
        QString id = "stale";
        EXPECT_FALSE(Manager::DownloadSession(text, {}, id)) << name;
        EXPECT_TRUE(id.isEmpty()) << name;
    }
    // The refusals come from the text of the manifest, before the relay is asked for anything.
    EXPECT_EQ(relay.CountGets(), 0u);
}

TEST_F(RelayCopyTest, ReceivedFilesStayInsideTheFolderWithoutFollowingLinks)
{
    // A folder in the way that is a link to elsewhere: nothing is written there.
    const QString root = dest.path() + "/in";
    QDir().mkpath(root + "/offer");
    QTemporaryDir elsewhere;
    // The first path segment exists but leads out of the folder. Opening "sub/f" in the ordinary
    // way would follow it and create the file elsewhere.
    ASSERT_EQ(::symlink(elsewhere.path().toUtf8().constData(), (root + "/offer/sub").toUtf8().constData()), 0);
    EXPECT_THROW(ReceivedPath::CreateFile(root + "/offer", {"sub", "f"}), std::runtime_error);
    EXPECT_FALSE(QFileInfo::exists(elsewhere.path() + "/f"));
    // No overwrite, not even through a link.
    ASSERT_EQ(::symlink((elsewhere.path() + "/target").toUtf8().constData(), (root + "/offer/l").toUtf8().constData()), 0);
    // The link's target does not exist, so an existence check that follows links would report the
    // name as free, and an ordinary create would then make the target. The name has to count as
    // taken because of the link itself.
    EXPECT_THROW(ReceivedPath::CreateFile(root + "/offer", {"l"}), std::runtime_error);
    EXPECT_FALSE(QFileInfo::exists(elsewhere.path() + "/target"));
}

TEST_F(RelayCopyTest, RelayMisbehaviourFailsTheReceiveAndLeavesNothing)
{
    WriteFile(src.path() + "/f.bin", Pattern(50'000, 5));
    using Mode = PipingRelay::Script::Mode;
    for (const PipingRelay::Script script : {PipingRelay::Script{Mode::Drop, 1000}, PipingRelay::Script{Mode::Extra, 10}}) {
        // Set before the transfer, since the script decides how the relay treats the requests that
        // follow.
        relay.SetScript(script);
        QString id;
        ASSERT_TRUE(Manager::OfferFiles({src.path() + "/f.bin"}, 50, 0, {}, id));
        const FileReceiver::Result r = RoundTrip(id);
        EXPECT_FALSE(r.ok);
        // The receive got past its start and then failed, unlike a refusal for lack of space,
        // which ends before the start callback.
        EXPECT_TRUE(r.started);
        // The folder created for the files is removed again on failure. Both rounds use the same
        // root, so leftovers of the first would also show in the second.
        EXPECT_TRUE(QDir(dest.path() + "/in").entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    }
}

TEST_F(RelayCopyTest, StalledRelayTimesOut)
{
    // Short enough for the test to end quickly. RoundTrip waits for both directions, so the
    // stalled upload has to end as well, well inside UploadGuard.
    Manager::SetRequestTimeoutForTesting(std::chrono::milliseconds(300));
    relay.SetScript({PipingRelay::Script::Mode::Stall});
    WriteFile(src.path() + "/f.bin", Pattern(1000, 5));
    QString id;
    ASSERT_TRUE(Manager::OfferFiles({src.path() + "/f.bin"}, 50, 0, {}, id));
    const FileReceiver::Result r = RoundTrip(id);
    EXPECT_FALSE(r.ok);
}

TEST_F(RelayCopyTest, NotEnoughSpaceRefusesWithoutStarting)
{
    // Larger than any disk: refused before the host is asked for anything.
    int starts = 0, ends = 0;
    // About 4.6e18 bytes. Half of the largest value leaves room for sums with other sizes without
    // overflow.
    const auto r = RunSync(FileReceiver::Receive({Declared("huge", std::numeric_limits<int64_t>::max() / 2)}, [&] { ++starts; },
                                                 [&] { ++ends; }, {}, dest.path() + "/in"));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_EQ(starts, 0);
    // The end callback runs once even though the start callback did not, so a caller cannot assume
    // that an end follows a start.
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(relay.CountGets(), 0u);
}

// Two receives that each fit the free space but not together: the second is
// refused while the first runs, and a third fits again once it has ended.
TEST_F(RelayCopyTest, FreeSpaceCountsEveryRunningReceive)
{
    const QString root = dest.path() + "/in";
    // The folder must exist before its file system can be asked for the free space.
    ASSERT_TRUE(QDir().mkpath(root));
    // Six tenths each: with 100 GB free the first takes 60, and the 40 left are too few for
    // another 60. Dividing before multiplying avoids overflow.
    const int64_t share = QStorageInfo(root).bytesAvailable() / 10 * 6;
    // With a share of 0 both receives would fit and the test would show nothing.
    ASSERT_GT(share, 0);
    FileReceiver::Result second;
    int secondStarts = 0;
    // The second receive runs to its end inside the first one's start callback. That fixes the
    // overlap without timing: the first has taken its share and cannot finish before the callback
    // returns.
    const auto first = RunSync(FileReceiver::Receive(
        {Declared("a", share)},
        [&] {
            // The first has begun and holds its share.
            second = RunSync(FileReceiver::Receive({Declared("b", share)}, [&] { ++secondStarts; }, [] {}, {}, root));
        },
        [] {}, {}, root));
    EXPECT_TRUE(first.started);
    EXPECT_FALSE(second.ok);
    EXPECT_EQ(secondStarts, 0) << "the host was asked for files there is no room for";
    // The first ended (its declared bytes never came): its share is free again.
    bool thirdStarted = false;
    // The result is ignored because the null stream makes it fail anyway; reaching the start
    // callback shows that the space check passed.
    RunSync(FileReceiver::Receive({Declared("c", share)}, [&] { thirdStarted = true; }, [] {}, {}, root));
    EXPECT_TRUE(thirdStarted);
}

// The host may send 1008 for one offer more than once: one upload runs, and a
// repeated request ends at once without sending anything.
TEST_F(RelayCopyTest, RepeatedUploadRequestsStartOneUpload)
{
    WriteFile(src.path() + "/f.bin", Pattern(20'000, 4));
    QString id;
    ASSERT_TRUE(Manager::OfferFiles({src.path() + "/f.bin"}, 50, 0, {}, id));
    const std::string manifest = *Manager::GetOfferManifest(id);
    const auto upload = StartUpload(id);
    const auto again = StartUpload(id);
    // The first upload has no reader yet and stays open, and a second one would wait just the
    // same. Ending within five seconds therefore means the repeat was turned away.
    ASSERT_TRUE(ProcessEventsUntil([&] { return again->has_value(); }, std::chrono::seconds(5)))
        << "the repeated request started a second upload";
    EXPECT_EQ(*again, std::optional<bool>(false));
    // The path taken for the host's request gives the same answer as calling the manager directly.
    EXPECT_FALSE(RunSync(CoreClipboard::BeginUploadFiles(id)));

    QString receivedId;
    auto files = Manager::DownloadSession(manifest, Client::Http::CancelToken::Create(), receivedId);
    ASSERT_TRUE(files);
    const auto r = RunSync(FileReceiver::Receive(std::move(*files), [] {}, [] {}, {}, dest.path() + "/in"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // The refused repeats left the running upload alone: it completes with a single POST, and the
    // offer is dropped at its end.
    EXPECT_EQ(AwaitUpload(upload), std::optional<bool>(true));
    EXPECT_EQ(relay.CountPosts(), 1u);
    EXPECT_EQ(Manager::OfferCount(), 0u);
}

// An offer the checks refuse is answered with 1009 (so the host drops it) and
// the user sees why no files came; one without a usable id gets the tip only.
TEST_F(RelayCopyTest, RefusedHostOfferIsCancelledWithATip)
{
    // No update check: the splash would go to the network.
    Client::MainViewModel::Instance()->SetNeedUpdate(false);
    // The tip is shown by the window's notices, so a window has to exist before the offer is
    // received.
    Client::MainWindow window;
    const QString goodId = "0123abcd-0000-4000-8000-00000000abcd/8dc0a1b2c3d4e5f";
    Session s;
    // The host differs from the configured relay, while the id, path, count and total are valid,
    // so the refusal comes from the host.
    s.Host = "https://elsewhere.example", s.Id = goodId, s.FromDir = "/x";
    s.FileList = {{"f", 5, 1}};
    s.FileCount = 1, s.TotalSize = 5;
    EXPECT_FALSE(RunSync(CoreClipboard::ReceiveTask(QString::fromStdString(s.ToJson()))));
    // Compares the whole logged line, so the id and the trailing -1 are checked along with the
    // number of messages.
    EXPECT_EQ(SentMessages(1009), std::vector<std::string>{"Sdk_SendMessageText 1009 " + goodId.toStdString() + " -1"});
    // Lets queued work run before the tip is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.Notices()->TipVisible());
    EXPECT_EQ(window.Notices()->TipText(), FileReceiver::CannotReceiveText);
    // 1008 asks the host to upload; a refused offer must not get that far.
    EXPECT_TRUE(SentMessages(1008).empty());

    CoreTestControl::ClearCallLog();
    // This text holds no id, so there is nothing a 1009 could name.
    EXPECT_FALSE(RunSync(CoreClipboard::ReceiveTask("not json")));
    EXPECT_TRUE(SentMessages(1009).empty());
    EXPECT_EQ(relay.CountGets(), 0u);
}

// A relay base written with a trailing "/" names the same relay.
TEST_F(RelayCopyTest, TrailingSlashOfTheRelayBase)
{
    RelaySettings::SetBaseUrlOverride("https://relay.example/");
    EXPECT_TRUE(RelaySettings::IsConfiguredRelay("https://relay.example"));
    EXPECT_TRUE(RelaySettings::IsConfiguredRelay("https://relay.example/"));
    RelaySettings::SetBaseUrlOverride("https://relay.example");
    EXPECT_TRUE(RelaySettings::IsConfiguredRelay("https://relay.example/"));
    // A single trailing slash is ignored, but a path after the host makes it a different relay.
    EXPECT_FALSE(RelaySettings::IsConfiguredRelay("https://relay.example/x/"));
    // Back to the loopback relay before the offer is made, because the offer takes its host from
    // this setting.
    RelaySettings::SetBaseUrlOverride(QString::fromStdString(relay.Url()));

    // An offer naming the relay with the slash is received through the same paths.
    WriteFile(src.path() + "/f.bin", Pattern(3000, 6));
    QString id;
    ASSERT_TRUE(Manager::OfferFiles({src.path() + "/f.bin"}, 50, 0, {}, id));
    Session offer = Session::FromJson(*Manager::GetOfferManifest(id));
    // The upload uses the configured base and the receive uses the manifest's host, which now ends
    // in a slash. They meet at the relay only if both arrive at the same path.
    offer.Host += "/";
    const auto upload = StartUpload(id);
    QString receivedId;
    auto files = Manager::DownloadSession(offer.ToJson(), Client::Http::CancelToken::Create(), receivedId);
    ASSERT_TRUE(files);
    const auto r = RunSync(FileReceiver::Receive(std::move(*files), [] {}, [] {}, {}, dest.path() + "/in"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(ReadFile(r.folder + "/f.bin"), Pattern(3000, 6));
    EXPECT_EQ(AwaitUpload(upload), std::optional<bool>(true));
}

// Folders of earlier receives are removed once they are a day old; nothing
// else under the folder is touched, and no link is followed.
TEST_F(RelayCopyTest, OldReceivedFoldersAreRemoved)
{
    const QString root = dest.path() + "/received";
    QTemporaryDir elsewhere;
    WriteFile(elsewhere.path() + "/keep.txt", "keep");
    WriteFile(root + "/offer-old1/deep/f.txt", "x");
    WriteFile(root + "/offer-new1/f.txt", "x");
    WriteFile(root + "/other-old/f.txt", "x");
    // Carries the prefix and is made old below, so it qualifies by name and age. What it points to
    // must survive.
    ASSERT_EQ(::symlink(elsewhere.path().toUtf8().constData(), (root + "/offer-link").toUtf8().constData()), 0);
    // Passed to the cleanup as its current time, so the ages are exact however long the test
    // takes.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto age = [&](const QString& path, std::chrono::hours hours) {
        const int64_t secs = now.toSecsSinceEpoch() - std::chrono::duration_cast<std::chrono::seconds>(hours).count();
        const struct timespec times[2] = {{secs, 0}, {secs, 0}};
        // Sets the times of the entry itself. Without the no-follow flag the link would stay new
        // and its target would be aged instead.
        ASSERT_EQ(::utimensat(AT_FDCWD, path.toUtf8().constData(), times, AT_SYMLINK_NOFOLLOW), 0) << path.toStdString();
    };
    // Done after the files are written, since creating an entry in a folder renews that folder's
    // modification time. 25 and 23 hours lie on either side of the one-day limit.
    age(root + "/offer-old1", std::chrono::hours(25));
    age(root + "/offer-new1", std::chrono::hours(23));
    age(root + "/other-old", std::chrono::hours(48));
    age(root + "/offer-link", std::chrono::hours(48));

    FileReceiver::RemoveOldReceives(root, now);
    EXPECT_FALSE(QFileInfo::exists(root + "/offer-old1"));
    EXPECT_TRUE(QFileInfo::exists(root + "/offer-new1/f.txt"));
    // Twice the age limit, but without the "offer-" prefix, so it stays.
    EXPECT_TRUE(QFileInfo::exists(root + "/other-old/f.txt"));
    EXPECT_EQ(ReadFile(elsewhere.path() + "/keep.txt"), "keep");
    // Without the folder there is nothing to do.
    FileReceiver::RemoveOldReceives(dest.path() + "/none", now);
}

TEST_F(RelayCopyTest, ExpiredOfferIsRefusedOnUpload)
{
    int64_t now = OfferId::UtcNowTicks();
    // The clock reads the local variable by reference, so raising it moves the manager's time
    // forward without waiting.
    Manager::SetClockForTesting([&] { return now; });
    WriteFile(src.path() + "/f", Pattern(10, 1));
    QString id;
    ASSERT_TRUE(Manager::OfferFiles({src.path() + "/f"}, 50, 0, {}, id));
    // A tick is 100 nanoseconds, so a millisecond has 10,000 of them. The extra tick puts the time
    // just past the lifetime.
    now += std::chrono::duration_cast<std::chrono::milliseconds>(Manager::OfferLifetime).count() * 10'000 + 1;
    EXPECT_FALSE(RunSync(Manager::UploadSession(id)));
    EXPECT_EQ(relay.CountPosts(), 0u);
    // The refused request also removes the expired offer, not just the attempt to upload it.
    EXPECT_EQ(Manager::OfferCount(), 0u);

    // Purged when a later offer is made.
    QString first, second;
    ASSERT_TRUE(Manager::OfferFiles({src.path() + "/f"}, 50, 0, {}, first));
    now += std::chrono::duration_cast<std::chrono::milliseconds>(Manager::OfferLifetime).count() * 10'000 + 1;
    // Making this offer is what clears out the first, whose lifetime has passed; no upload request
    // is involved.
    ASSERT_TRUE(Manager::OfferFiles({src.path() + "/f"}, 50, 0, {}, second));
    EXPECT_FALSE(Manager::GetOfferManifest(first));
    EXPECT_TRUE(Manager::GetOfferManifest(second));
}

TEST_F(RelayCopyTest, HostCancelAbortsOurUpload)
{
    relay.SetScript({PipingRelay::Script::Mode::Stall});
    WriteFile(src.path() + "/f", Pattern(100'000, 1));
    QString id;
    ASSERT_TRUE(Manager::OfferFiles({src.path() + "/f"}, 50, 0, {}, id));
    const auto done = StartUpload(id);
    // The request must have reached the relay first. A cancel sent earlier would test an upload
    // that had not begun.
    ASSERT_TRUE(ProcessEventsUntil([&] { return relay.CountPosts() == 1; }, UploadGuard));
    CoreClipboard::CancelUploadFiles(id);
    // False rather than empty: the cancel ended the upload, not the guard's timeout.
    EXPECT_EQ(AwaitUpload(done), std::optional<bool>(false));
    EXPECT_EQ(Manager::OfferCount(), 0u);
    CoreClipboard::CancelUploadFiles("unknown"); // nothing happens
}

TEST_F(RelayCopyTest, HostCancelStopsOurReceive)
{
    relay.SetScript({PipingRelay::Script::Mode::Stall});
    WriteFile(src.path() + "/f", Pattern(10'000, 1));
    QString id;
    ASSERT_TRUE(Manager::OfferFiles({src.path() + "/f"}, 50, 0, {}, id));
    const QString manifest = QString::fromStdString(*Manager::GetOfferManifest(id));
    const auto upload = StartUpload(id);
    // Queued before ReceiveTask is called and run once its event loop turns. The nested wait holds
    // the cancel back until the download is at the relay.
    QTimer::singleShot(0, [this, id] {
        ProcessEventsUntil([this] { return relay.CountGets() == 1; }, UploadGuard);
        CoreClipboard::CancelUploadFiles(id); // the host's 1009
    });
    EXPECT_FALSE(RunSync(CoreClipboard::ReceiveTask(manifest)));
    // One request for the files and one closing 1009, which is sent even though the cancel came
    // from the host.
    EXPECT_EQ(SentMessages(1008).size(), 1u);
    EXPECT_EQ(SentMessages(1009).size(), 1u);
    // ReceiveTask writes to the shared receive root, not to this test's folder, so that is where
    // leftovers would be.
    EXPECT_TRUE(QDir(FileReceiver::ReceiveRoot()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    // The test plays both sides with one id, so the single cancel also ended the upload.
    EXPECT_EQ(AwaitUpload(upload), std::optional<bool>(false));
}

TEST_F(RelayCopyTest, ClipboardRoundTripAndOurCancel)
{
    // Copied here: offered to the host as 1007.
    WriteFile(src.path() + "/photo.jpg", Pattern(4096, 9));
    // Watching has to begin before the paths are set, so that setting them counts as a change.
    Pasteboard::Watch();
    CoreClipboard::InitClipboardPoll();
    QCoreApplication::processEvents();
    ASSERT_TRUE(CoreClipboard::IsPolling());
    Pasteboard::SetFilePaths({src.path() + "/photo.jpg"});
    CoreClipboard::CheckClipboardForFiles();
    QCoreApplication::processEvents();
    ASSERT_EQ(SentMessages(1007).size(), 1u);
    CoreClipboard::CheckClipboardForFiles(); // same change: no second offer
    QCoreApplication::processEvents();
    EXPECT_EQ(SentMessages(1007).size(), 1u);
    ASSERT_EQ(Manager::OfferCount(), 1u);

    // The same offer, as if the host had made it: received, then on the clipboard.
    QString id;
    std::string manifest;
    {
        QString offered;
        // A second offer of the same file under its own id. It goes straight to the manager, so no
        // 1007 is sent and the count stays at one.
        Manager::OfferFiles({src.path() + "/photo.jpg"}, 50, 0, {}, offered);
        manifest = *Manager::GetOfferManifest(offered);
        id = offered;
    }
    const auto upload = StartUpload(id);
    ASSERT_TRUE(RunSync(CoreClipboard::ReceiveTask(QString::fromStdString(manifest))));
    EXPECT_EQ(AwaitUpload(upload), std::optional<bool>(true));
    // The clipboard now holds the received copy in place of the path set above.
    const QStringList pasted = Pasteboard::FilePaths();
    ASSERT_EQ(pasted.size(), 1);
    EXPECT_EQ(ReadFile(pasted[0]), Pattern(4096, 9));
    EXPECT_EQ(SentMessages(1008).size(), 1u);
    EXPECT_EQ(SentMessages(1009).size(), 1u);
    // What we put there is not offered back.
    CoreClipboard::CheckClipboardForFiles();
    QCoreApplication::processEvents();
    // Offering the received files again would pass them back and forth between the two sides.
    EXPECT_EQ(SentMessages(1007).size(), 1u);

    // Our side gives up a receive (the stream stops): nothing left behind.
    relay.SetScript({PipingRelay::Script::Mode::Stall});
    QString third;
    Manager::OfferFiles({src.path() + "/photo.jpg"}, 50, 0, {}, third);
    const QString m3 = QString::fromStdString(*Manager::GetOfferManifest(third));
    const auto stalled = StartUpload(third);
    // Once the relay holds the download, the stream stops.
    QTimer::singleShot(0, [this] {
        // The relay's count runs over the whole test: the first receive made one GET, so the
        // second marks this download.
        ProcessEventsUntil([this] { return relay.CountGets() == 2; }, UploadGuard);
        CoreClipboard::StopClipboardPoll();
    });
    EXPECT_FALSE(RunSync(CoreClipboard::ReceiveTask(m3)));
    // One 1009 for the completed receive and one for this abandoned one.
    EXPECT_EQ(SentMessages(1009).size(), 2u);
    EXPECT_FALSE(CoreClipboard::IsPolling());
    EXPECT_TRUE(QDir(RemoteCopy::FileReceiver::ReceiveRoot()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size() == 1)
        << "only the first receive's folder";
    // The host answers our 1009 by dropping its offer.
    CoreClipboard::CancelUploadFiles(third);
    // Waits for the stalled upload to end, so that none is left running when the fixture is torn
    // down.
    EXPECT_EQ(AwaitUpload(stalled), std::optional<bool>(false));
}

TEST_F(RelayCopyTest, FilesOffWhenTheSettingIsOff)
{
    Client::Config::Clipboard().FileEnabled = false;
    WriteFile(src.path() + "/f", Pattern(10, 1));
    Pasteboard::Watch();
    CoreClipboard::InitClipboardPoll();
    QCoreApplication::processEvents();
    Pasteboard::SetFilePaths({src.path() + "/f"});
    CoreClipboard::CheckClipboardForFiles();
    // Turned on again after the check has already looked at the clipboard. Files copied while the
    // setting was off must not be offered later.
    Client::Config::Clipboard().FileEnabled = true;
    CoreClipboard::CheckClipboardForFiles(); // the change was consumed while off
    QCoreApplication::processEvents();
    EXPECT_TRUE(SentMessages(1007).empty());
    CoreClipboard::StopClipboardPoll();
    // Stopping twice in a row is allowed, and polling is off after the event loop has run.
    CoreClipboard::StopClipboardPoll();
    QCoreApplication::processEvents();
    EXPECT_FALSE(CoreClipboard::IsPolling());
}

} // namespace
