// What the update download lets into its staging folder. The first byte
// picks the mode:
// - even: the rest is the package body, unpacked as the download unpacks it
//   (pushed in pieces whose size the first byte also picks) against a fixed
//   manifest into a fresh staging folder. Whatever the archive holds, nothing
//   appears outside that folder, nothing in it but plain files under names
//   the manifest lists and no larger than listed, and a package that passes
//   holds exactly the manifest's files.
// - odd: the rest is an entry name, judged by the rule every name in a
//   manifest and a package must pass, checked against its meaning: valid
//   UTF-8 without NUL or backslash, relative, with no empty, "." or ".."
//   segment.

#include "FuzzCheck.h"
#include "Updater/PackageExtractor.h"
#include "Updater/Updater.h"

#include <QString>

#include <xxhash.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

using HDS::Client::PackageExtractor;
using HDS::Client::Updater;
namespace fs = std::filesystem;

namespace {

const std::map<std::string, std::string>& Files()
{
    static const std::map<std::string, std::string> files = {
        {"HalvoraDesk", "program\n"}, {"lib/libcore.so", "library\n"}, {"empty", ""}};
    return files;
}

const Updater::Manifest& TheManifest()
{
    static const Updater::Manifest manifest = [] {
        Updater::Manifest m;
        m.version = "2.3.10";
        m.build = "fuzz";
        Updater::FileMap map;
        for (const auto& [name, data] : Files()) {
            map.Set(name, {static_cast<int64_t>(data.size()), Updater::FormatHash(XXH3_64bits(data.data(), data.size()))});
            m.size += static_cast<int64_t>(data.size());
        }
        m.package = std::move(map);
        return m;
    }();
    return manifest;
}

// A private folder of this process, removed when it exits: the staging
// folder lives in it, and nothing else ever may.
struct Work {
    fs::path path = fs::temp_directory_path() / ("hds-fuzz-package-" + std::to_string(::getpid()));
    Work()
    {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Work()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

const fs::path& WorkFolder()
{
    static const Work work;
    return work.path;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void Unpack(const uint8_t* data, size_t size, size_t pieceSize)
{
    const fs::path staging = WorkFolder() / "staging";
    fs::remove_all(staging);
    fs::create_directory(staging);

    std::mutex mutex;
    std::condition_variable cv;
    bool ended = false;
    PackageExtractor::Options options;
    options.folder = staging.string();
    options.manifest = TheManifest();
    options.total = static_cast<int64_t>(size);
    options.onEnd = [&] {
        std::lock_guard lock(mutex);
        ended = true;
        cv.notify_all();
    };
    std::exception_ptr error;
    {
        PackageExtractor extractor(std::move(options), {});
        for (size_t at = 0; at < size; at += pieceSize) {
            QByteArray piece(reinterpret_cast<const char*>(data + at), static_cast<qsizetype>(std::min(pieceSize, size - at)));
            while (!extractor.Push(piece)) std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        extractor.Finish();
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return ended; });
        lock.unlock();
        error = extractor.Error();
    }

    // Nothing but the staging folder in the work folder.
    for (const auto& e : fs::directory_iterator(WorkFolder())) FUZZ_CHECK(e.path() == staging);
    const auto& files = TheManifest().package;
    for (auto it = fs::recursive_directory_iterator(staging); it != fs::recursive_directory_iterator(); ++it) {
        const auto status = it->symlink_status();
        FUZZ_CHECK(fs::is_directory(status) || fs::is_regular_file(status));
        if (fs::is_directory(status)) continue;
        const std::string key = fs::relative(it->path(), staging).generic_string();
        const Updater::FileItem* item = files->Find(key);
        FUZZ_CHECK(item != nullptr);
        FUZZ_CHECK(static_cast<int64_t>(fs::file_size(it->path())) <= item->size);
    }
    if (!error)
        for (const auto& [name, content] : Files()) FUZZ_CHECK(ReadFile(staging / name) == content);
}

bool IsValidUtf8(std::string_view s)
{
    const QString decoded = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    return !decoded.contains(QChar::ReplacementCharacter) && decoded.toUtf8() == QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

void JudgeName(std::string_view name)
{
    bool expected = !name.empty() && name.front() != '/' && name.find('\0') == std::string_view::npos
                    && name.find('\\') == std::string_view::npos && IsValidUtf8(name);
    for (size_t start = 0; expected;) {
        const size_t slash = std::min(name.find('/', start), name.size());
        const std::string_view segment = name.substr(start, slash - start);
        if (segment.empty() || segment == "." || segment == "..") expected = false;
        if (slash == name.size()) break;
        start = slash + 1;
    }
    FUZZ_CHECK(Updater::IsSafeEntryName(name) == expected);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    if (data[0] & 1) {
        JudgeName(HDS::Fuzz::Text(data + 1, size - 1));
        return 0;
    }
    // Pieces of 1 to 128 bytes, or the whole body at once.
    const size_t pieceSize = data[0] == 0 ? size : std::max<size_t>(1, data[0] >> 1);
    Unpack(data + 1, size - 1, pieceSize);
    return 0;
}
