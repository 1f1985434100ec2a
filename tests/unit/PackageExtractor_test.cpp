// Unpacking a package as it streams in, where writing and hashing run beside
// the inflating: every file arrives whole whatever the piece size, a write
// that fails ends the unpacking with its error, and the folder check takes
// the hashes made while writing without trusting the files' sizes blindly.

#include "Core/AsyncSignal.h"
#include "CoroTest.h"
#include "TestFiles.h"
#include "TestZip.h"
#include "Updater/PackageExtractor.h"
#include "Updater/Updater.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <xxhash.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/resource.h>

using HDS::Client::PackageExtractor;
using HDS::Client::Updater;
using HDS::Client::Http::AsyncSignal;
using HDS::Test::MakeTestZip;
using HDS::Test::RunSync;
using HDS::Test::ReadFile;
using HDS::Test::WriteFile;
namespace fs = std::filesystem;

namespace {

// Bytes that deflate only a little, so the package is about as large as its files.
std::string Noise(size_t size, uint64_t seed)
{
    std::string s(size, '\0');
    for (char& c : s) {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        c = static_cast<char>(seed);
    }
    return s;
}

class PackageExtractorTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    std::string root = tmp.path().toStdString();
    std::map<std::string, std::string> files;
    Updater::Manifest manifest;
    std::string zip;

    // Packages `files` with the package mode.
    void Package()
    {
        for (const auto& [name, data] : files) WriteFile(root + "/app/" + name, data);
        manifest = Updater::WritePackageFiles(root + "/app", root + "/out");
        zip = ReadFile(root + "/out/" + Updater::PackageName().toStdString() + ".zip");
        ASSERT_FALSE(zip.empty());
    }

    // Unpacks the package into a new folder, handed over in pieces of `piece`
    // bytes the way the download does; the worker's failure, if any.
    std::exception_ptr Unpack(const std::string& folder, size_t piece)
    {
        fs::create_directories(folder);
        PackageExtractor::Options options;
        options.folder = folder;
        options.manifest = manifest;
        options.total = static_cast<int64_t>(zip.size());
        AsyncSignal wake;
        PackageExtractor extractor(std::move(options), wake.GetNotifier());
        auto feed = [](PackageExtractor& ex, AsyncSignal& w, const std::string& bytes, size_t size) -> QCoro::Task<void> {
            for (size_t at = 0; at < bytes.size() && !ex.Ended(); at += size) {
                const QByteArray p(bytes.data() + at, static_cast<qsizetype>(std::min(size, bytes.size() - at)));
                while (!ex.Push(p)) co_await w;
            }
            ex.Finish();
            while (!ex.Ended()) co_await w;
        };
        RunSync(feed(extractor, wake, zip, piece));
        return extractor.Error();
    }
};

std::string MessageOf(const std::exception_ptr& e)
{
    try {
        if (e) std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return x.what();
    }
    return {};
}

TEST_F(PackageExtractorTest, EveryFileArrivesWholeWhateverThePieceSize)
{
    // Larger than all the writer's blocks together, one that fills a block
    // exactly, an empty one and one in a nested folder.
    files = {{"big.bin", Noise((1 << 20) + 12'345, 1)},
             {"block.bin", Noise(65'536, 2)},
             {"empty", ""},
             {"sub/dir/small.txt", "a few bytes"}};
    Package();
    for (const size_t piece : {size_t{1'000}, size_t{16'384}, zip.size()}) {
        SCOPED_TRACE(piece);
        const std::string folder = root + "/stage" + std::to_string(piece);
        const std::exception_ptr error = Unpack(folder, piece);
        ASSERT_FALSE(error) << MessageOf(error);
        for (const auto& [name, data] : files) EXPECT_EQ(ReadFile(folder + "/" + name), data) << name;
    }
}

TEST_F(PackageExtractorTest, AFailedWriteEndsTheUnpackingWithItsError)
{
    // Sub-folders are packaged first: the large file comes before the other.
    files = {{"bin/big.bin", Noise(1 << 20, 3)}, {"later.txt", "never written"}};
    Package();
    // Files may grow to 64 KiB only: the writer's second block fails.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 65'536;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string folder = root + "/stage";
    const std::exception_ptr error = Unpack(folder, 16'384);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedSignal);

    EXPECT_EQ(MessageOf(error), "The update could not be unpacked: cannot write bin/big.bin: File too large.");
    EXPECT_FALSE(fs::exists(folder + "/later.txt"));
}

TEST_F(PackageExtractorTest, DataThatDoesNotHaveItsCrcIsRefused)
{
    // The content matches the manifest's hash: only the CRC tells.
    const std::string data = Noise(200'000, 5);
    Updater::FileMap map;
    map.Set("a", {static_cast<int64_t>(data.size()), Updater::FormatHash(XXH3_64bits(data.data(), data.size()))});
    manifest.package = map;
    manifest.size = static_cast<int64_t>(data.size());
    for (const bool descriptor : {false, true}) {
        SCOPED_TRACE(descriptor);
        zip = MakeTestZip({{"a", data, descriptor}});
        // The CRC in the local header, or in the descriptor after the data.
        const size_t at = descriptor ? zip.find(std::string("PK\x07\x08", 4)) + 4 : 14;
        ASSERT_LT(at, zip.size());
        zip[at] = static_cast<char>(zip[at] ^ 0x5A);
        const std::string folder = root + "/stage" + std::to_string(descriptor);
        EXPECT_EQ(MessageOf(Unpack(folder, 16'384)),
                  "The update package could not be read: the CRC of \"a\" does not match its data.");
        // Unchanged, the same package passes.
        zip[at] = static_cast<char>(zip[at] ^ 0x5A);
        fs::remove_all(folder);
        EXPECT_FALSE(Unpack(folder, 16'384));
    }
}

TEST_F(PackageExtractorTest, TheFolderCheckTakesWrittenHashesButStillChecksTheFiles)
{
    files = {{"a.bin", Noise(5'000, 4)}, {"b.txt", "bee"}};
    Package();
    const std::string folder = root + "/stage";
    ASSERT_FALSE(Unpack(folder, 4'096));
    const std::string hashA = *manifest.package->Find("a.bin")->hash;
    const std::string hashB = *manifest.package->Find("b.txt")->hash;

    struct Case {
        const char* what;
        std::unordered_map<std::string, std::string> written;
        std::function<void()> change;
        const char* error; // empty: the folder passes
    };
    const std::vector<Case> cases = {
        {"written hashes that match", {{"a.bin", hashA}, {"b.txt", hashB}}, [] {}, ""},
        {"a file not hashed while written is read", {{"a.bin", hashA}}, [&] { WriteFile(folder + "/b.txt", "BEE"); },
         "b.txt has another hash"},
        {"a written hash that differs", {{"a.bin", hashA}, {"b.txt", hashA}}, [] {}, "b.txt has another hash"},
        {"a file grown since it was written", {{"a.bin", hashA}, {"b.txt", hashB}},
         [&] { std::ofstream(folder + "/a.bin", std::ios::binary | std::ios::app) << "x"; }, "a.bin has another size"},
        {"a file that appeared", {{"a.bin", hashA}, {"b.txt", hashB}}, [&] { WriteFile(folder + "/c.txt", "c"); },
         "c.txt is not listed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        ASSERT_FALSE(Unpack(folder, 4'096));
        c.change();
        std::string message;
        try {
            Updater::VerifyFolder(folder, manifest, &c.written);
        } catch (const std::exception& e) {
            message = e.what();
        }
        if (*c.error) EXPECT_NE(message.find(c.error), std::string::npos) << message;
        else EXPECT_EQ(message, "");
    }
}

} // namespace
