// The package mode on temporary folders: what is scanned, the archive's
// local headers, and what a failure at each write step leaves behind.

#include "Core/AppConfig.h"
#include "Updater/Updater.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <xxhash.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using HDS::Client::AppConfig;
using HDS::Client::Updater;
namespace fs = std::filesystem;

namespace {

std::string Read(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void Write(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

uint16_t U16(const std::string& b, size_t at) { return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8; }
uint32_t U32(const std::string& b, size_t at) { return U16(b, at) | static_cast<uint32_t>(U16(b, at + 2)) << 16; }

struct LocalHeader {
    std::string name;
    uint16_t version = 0, flags = 0, method = 0;
    uint32_t crc = 0, compressed = 0, size = 0;
};

// Walks the archive's local headers from the start, as a forward-only reader does.
std::vector<LocalHeader> LocalHeaders(const std::string& zip)
{
    std::vector<LocalHeader> out;
    size_t at = 0;
    while (at + 30 <= zip.size() && U32(zip, at) == 0x04034b50) {
        LocalHeader h;
        h.version = U16(zip, at + 4);
        h.flags = U16(zip, at + 6);
        h.method = U16(zip, at + 8);
        h.crc = U32(zip, at + 14);
        h.compressed = U32(zip, at + 18);
        h.size = U32(zip, at + 22);
        const uint16_t nameLen = U16(zip, at + 26), extraLen = U16(zip, at + 28);
        h.name = zip.substr(at + 30, nameLen);
        at += 30 + nameLen + extraLen + h.compressed;
        out.push_back(h);
    }
    return out;
}

std::string EntryData(const std::string& zipPath, const std::string& name)
{
    int err = 0;
    zip_t* za = zip_open(zipPath.c_str(), ZIP_RDONLY, &err);
    if (!za) return "<no archive>";
    std::string data;
    if (zip_file_t* f = zip_fopen(za, name.c_str(), 0)) {
        char buf[4096];
        zip_int64_t n;
        while ((n = zip_fread(f, buf, sizeof buf)) > 0) data.append(buf, static_cast<size_t>(n));
        zip_fclose(f);
    } else {
        data = "<no entry>";
    }
    zip_close(za);
    return data;
}

std::vector<std::string> Keys(const Updater::Manifest& m)
{
    std::vector<std::string> keys;
    for (const auto& [k, v] : *m.package) keys.push_back(k);
    return keys;
}

std::vector<std::string> Listing(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class UpdatePackage : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    std::string app = tmp.path().toStdString() + "/app/";
    std::string out = tmp.path().toStdString() + "/out";

    void SetUp() override
    {
        AppConfig::SetDataForTesting({{"update_package", "pkg"}});
        fs::create_directories(app);
    }
    void TearDown() override
    {
        Updater::SetPackageFaultForTesting(nullptr);
        AppConfig::SetDataForTesting({});
    }
};

} // namespace

TEST_F(UpdatePackage, EmptyFolderGivesEmptyManifestAndArchive)
{
    const auto m = Updater::WritePackageFiles(app, out);
    EXPECT_EQ(m.version, "2.3.10");
    EXPECT_EQ(m.build, "260719.0100");
    EXPECT_EQ(m.size, 0);
    ASSERT_TRUE(m.package);
    EXPECT_TRUE(m.package->Empty());
    const std::string json = Read(out + "/pkg.json");
    EXPECT_NE(json.find("\"package\": {}\n}"), std::string::npos) << json;
    EXPECT_EQ(json.back(), '}');
    EXPECT_EQ(Updater::UpdaterJson::Default().Deserialize(json), m);
    EXPECT_EQ(Read(out + "/pkg.zip"), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    EXPECT_EQ(Listing(out), (std::vector<std::string>{"pkg.json", "pkg.zip"}));
}

TEST_F(UpdatePackage, ScanRulesAndOrder)
{
    Write(app + "HalvoraDesk", "program");
    Write(app + "sub/inner.txt", "inner");
    Write(app + "sub/deeper/x.bin", "x");
    Write(app + ".hidden", "h");
    Write(app + ".git/config2", "h");
    Write(app + "symbols.pdb", "p");
    Write(app + "trace.LOG", "l");
    Write(app + "app.Config", "c");
    Write(app + "data.json", "j");
    Write(app + "settings.ini", "i");
    Write(app + "folder.pdb/kept.dat", "k");
    const std::string oldZip = "an earlier package is a file like any other";
    Write(app + "old.zip", oldZip);
    Write(tmp.path().toStdString() + "/target.txt", "linked");
    fs::create_symlink(tmp.path().toStdString() + "/target.txt", app + "link.txt");
    fs::create_directories(tmp.path().toStdString() + "/elsewhere");
    Write(tmp.path().toStdString() + "/elsewhere/outside.txt", "o");
    fs::create_directory_symlink(tmp.path().toStdString() + "/elsewhere", app + "linkdir");
    fs::create_symlink(app + "gone", app + "dangling");
    ASSERT_EQ(::mkfifo((app + "pipe").c_str(), 0600), 0);
    // The output folder inside the application folder is not scanned.
    const std::string inner = app + "publish";
    Write(inner + "/pkg.zip", "earlier run");

    const auto m = Updater::WritePackageFiles(app, inner);
    std::vector<std::string> keys = Keys(m);
    std::vector<std::string> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"HalvoraDesk", "folder.pdb/kept.dat", "link.txt", "old.zip",
                                                "sub/deeper/x.bin", "sub/inner.txt"}));
    // Files of a sub-folder come before the files of the folder holding it.
    auto pos = [&](const std::string& k) { return std::find(keys.begin(), keys.end(), k) - keys.begin(); };
    EXPECT_LT(pos("sub/deeper/x.bin"), pos("sub/inner.txt"));
    for (const char* top : {"HalvoraDesk", "link.txt", "old.zip"}) {
        EXPECT_LT(pos("sub/inner.txt"), pos(top));
        EXPECT_LT(pos("folder.pdb/kept.dat"), pos(top));
    }
    EXPECT_EQ(m.package->Find("link.txt")->size, 6);
    EXPECT_EQ(m.size, static_cast<int64_t>(7 + 5 + 1 + 1 + oldZip.size() + 6));
    EXPECT_EQ(EntryData(inner + "/pkg.zip", "link.txt"), "linked");
    EXPECT_EQ(Updater::UpdaterJson::Default().Deserialize(Read(inner + "/pkg.json")), m);
    // Hashing the files apart gives the manifest that was hashed while compressing.
    EXPECT_EQ(Updater::BuildManifest("2.3.10", "260719.0100", m.datetime, app, Updater::ScanFiles(app, inner)), m);
}

TEST_F(UpdatePackage, LocalHeadersCarrySizesForForwardReading)
{
    std::string big(300'000, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>("abcdefgh"[i % 8] + (i / 5000) % 3);
    Write(app + "empty.txt", "");
    Write(app + "big.bin", big);
    Write(app + "Tài liệu.txt", "tiếng Việt");
    fs::last_write_time(app + "empty.txt", fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 60));

    const auto m = Updater::WritePackageFiles(app, out);
    const std::string zip = Read(out + "/pkg.zip");
    const auto headers = LocalHeaders(zip);
    ASSERT_EQ(headers.size(), 3u);
    EXPECT_EQ(std::vector<std::string>({headers[0].name, headers[1].name, headers[2].name}), Keys(m));
    for (const auto& h : headers) {
        SCOPED_TRACE(h.name);
        EXPECT_EQ(h.flags & 0x8, 0) << "no data descriptor";
        EXPECT_EQ(h.flags & ~0x0800, 0) << "only the UTF-8 flag";
        EXPECT_LE(h.version, 45);
        EXPECT_EQ(static_cast<int64_t>(h.size), m.package->Find(h.name)->size);
        const bool ascii = std::all_of(h.name.begin(), h.name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        EXPECT_EQ((h.flags & 0x800) != 0, !ascii);
        const std::string data = EntryData(out + "/pkg.zip", h.name);
        EXPECT_EQ(Updater::FormatHash(XXH3_64bits(data.data(), data.size())), *m.package->Find(h.name)->hash);
        if (h.name == "empty.txt") {
            EXPECT_EQ(h.method, 0);
            EXPECT_EQ(h.compressed, 0u);
            EXPECT_EQ(h.size, 0u);
        } else {
            EXPECT_EQ(h.method, 8);
            EXPECT_GT(h.compressed, 0u);
            EXPECT_NE(h.crc, 0u);
        }
    }
    // The central directory says the same.
    const size_t end = zip.rfind(std::string("PK\x05\x06", 4));
    ASSERT_NE(end, std::string::npos);
    size_t at = U32(zip, end + 16);
    for (size_t i = 0; i < headers.size(); ++i) {
        ASSERT_EQ(U32(zip, at), 0x02014b50u);
        EXPECT_EQ(U16(zip, at + 8), headers[i].flags) << headers[i].name;
        at += 46 + U16(zip, at + 28) + U16(zip, at + 30) + U16(zip, at + 32);
    }
    const auto bigHeader = std::find_if(headers.begin(), headers.end(), [](const auto& h) { return h.name == "big.bin"; });
    ASSERT_NE(bigHeader, headers.end());
    EXPECT_EQ(bigHeader->size, 300'000u);
    EXPECT_LT(bigHeader->compressed, 300'000u);
}

TEST_F(UpdatePackage, ExistingOutputIsReplacedOthersStay)
{
    Write(app + "a.txt", "new");
    Write(out + "/pkg.zip", "old zip");
    Write(out + "/pkg.json", "old manifest");
    Write(out + "/notes.md", "kept");
    Updater::WritePackageFiles(app, out);
    EXPECT_EQ(EntryData(out + "/pkg.zip", "a.txt"), "new");
    EXPECT_NE(Read(out + "/pkg.json"), "old manifest");
    EXPECT_EQ(Read(out + "/notes.md"), "kept");
    EXPECT_EQ(Listing(out), (std::vector<std::string>{"notes.md", "pkg.json", "pkg.zip"}));
}

TEST_F(UpdatePackage, UnpackageableNamesFailTheMode)
{
    Write(app + "a\\b.txt", "x");
    try {
        Updater::WritePackageFiles(app, out);
        FAIL() << "no failure";
    } catch (const Updater::PackageError& e) {
        EXPECT_EQ(e.Step(), "scan");
        EXPECT_EQ(e.Path(), app + "a\\b.txt");
    }
    EXPECT_FALSE(fs::exists(out)) << "nothing is created before the scan succeeds";
    fs::remove(app + "a\\b.txt");
    Write(app + "bad\xff.txt", "x");
    EXPECT_THROW(Updater::WritePackageFiles(app, out), Updater::PackageError);
    fs::remove(app + "bad\xff.txt");
}

TEST_F(UpdatePackage, WhatEachFailureLeaves)
{
    Write(app + "a.txt", "new");
    auto seedOld = [&] {
        fs::remove_all(out);
        Write(out + "/pkg.zip", "old zip");
        Write(out + "/pkg.json", "old manifest");
    };

    // The output folder cannot be made: a file stands in its place.
    Write(tmp.path().toStdString() + "/blocked", "file");
    try {
        Updater::WritePackageFiles(app, tmp.path().toStdString() + "/blocked/out");
        FAIL();
    } catch (const Updater::PackageError& e) {
        EXPECT_EQ(e.Step(), "create folder");
    }

    // A file vanishes between the scan and the packaging (the packaging step
    // alone, which leaves the manifest to its caller): the old package is
    // untouched and no temporary is left.
    seedOld();
    const auto files = Updater::ScanFiles(app);
    fs::remove(app + "a.txt");
    try {
        Updater::CreatePackage(out + "/pkg.zip", app, files, "v", "b", Updater::ZeroTimestamp());
        FAIL();
    } catch (const Updater::PackageError& e) {
        EXPECT_EQ(e.Step(), "package");
        EXPECT_EQ(e.Path(), app + "a.txt");
    }
    EXPECT_EQ(Listing(out), (std::vector<std::string>{"pkg.json", "pkg.zip"}));
    EXPECT_EQ(Read(out + "/pkg.zip"), "old zip");
    Write(app + "a.txt", "new");

    for (const char* step : {"remove old manifest", "package", "manifest", "rename manifest"}) {
        SCOPED_TRACE(step);
        seedOld();
        Updater::SetPackageFaultForTesting([s = std::string(step)](std::string_view at) {
            if (at == s) throw Updater::PackageError(s, "injected", "disk failure");
        });
        EXPECT_THROW(Updater::WritePackageFiles(app, out), Updater::PackageError);
        const std::string s = step;
        if (s == "remove old manifest") {
            EXPECT_EQ(Listing(out), (std::vector<std::string>{"pkg.json", "pkg.zip"}));
            EXPECT_EQ(Read(out + "/pkg.zip"), "old zip");
        } else if (s == "package") {
            EXPECT_EQ(Listing(out), (std::vector<std::string>{"pkg.zip"}));
            EXPECT_EQ(Read(out + "/pkg.zip"), "old zip");
        } else {
            // The new package is complete; no manifest and no temporary.
            EXPECT_EQ(Listing(out), (std::vector<std::string>{"pkg.zip"}));
            EXPECT_EQ(EntryData(out + "/pkg.zip", "a.txt"), "new");
        }
    }
}
