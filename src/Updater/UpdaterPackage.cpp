// The package mode: scans the application folder and writes {package}.zip
// and then {package}.json into the output folder.

#include "Updater/Updater.h"

#include "Core/AppPaths.h"
#include "Core/Revision.h"

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace HDS::Client {

namespace fs = std::filesystem;

namespace {

std::mutex g_faultMutex;
std::function<void(std::string_view)> g_fault;

// The hook is copied under the lock and called after it is released, so a hook may itself call
// SetPackageFaultForTesting. A hook that throws stands for a failure of the named step, and
// WritePackageFiles then removes its temporary file as after a real one.
void Fault(std::string_view step)
{
    std::function<void(std::string_view)> hook;
    {
        std::lock_guard lock(g_faultMutex);
        hook = g_fault;
    }
    if (hook) hook(step);
}

std::string WithSlash(std::string dir)
{
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

std::string Errno(int e) { return std::strerror(e); }

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

// Reads a file for libzip and hashes exactly the bytes handed over, so the
// manifest describes what was compressed even if the file changes meanwhile.
struct HashingSource {
    // CreatePackage sets path, statSize and mtime before libzip sees the source. count and hash
    // are results, complete only after ZIP_SOURCE_CLOSE.
    std::string path;
    uint64_t statSize = 0;
    time_t mtime = 0;
    int fd = -1;
    // The system error of the last failed open or read. CreatePackage looks for it when zip_close
    // fails, to name the file at fault and not just the archive.
    int lastErrno = 0;
    int64_t count = 0;
    std::string hash;
    Updater::Hasher hasher;
    zip_error_t error{};

    HashingSource() { zip_error_init(&error); }
    ~HashingSource()
    {
        if (fd >= 0) ::close(fd);
        zip_error_fini(&error);
    }

    // libzip drives the source through this function: open, reads until one returns 0, close, and
    // queries in between. The reading happens inside zip_close. After a negative result libzip
    // asks with ZIP_SOURCE_ERROR for the cause kept in error.
    static zip_int64_t Callback(void* ud, void* data, zip_uint64_t len, zip_source_cmd_t cmd)
    {
        auto* self = static_cast<HashingSource*>(ud);
        switch (cmd) {
        case ZIP_SOURCE_OPEN:
            if (self->fd >= 0) ::close(self->fd);
            self->fd = ::open(self->path.c_str(), O_RDONLY | O_CLOEXEC);
            if (self->fd < 0) {
                self->lastErrno = errno;
                zip_error_set(&self->error, ZIP_ER_OPEN, errno);
                return -1;
            }
            // A source that is opened again starts over; otherwise count and hash would cover both
            // passes.
            self->count = 0;
            self->hasher.Reset();
            return 0;
        case ZIP_SOURCE_READ: {
            for (;;) {
                const ssize_t n = ::read(self->fd, data, len);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) {
                    self->lastErrno = errno;
                    zip_error_set(&self->error, ZIP_ER_READ, errno);
                    return -1;
                }
                self->hasher.Update(data, static_cast<size_t>(n));
                self->count += n;
                return n;
            }
        }
        case ZIP_SOURCE_CLOSE:
            if (self->fd >= 0) ::close(self->fd);
            self->fd = -1;
            self->hash = self->hasher.Hex();
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            st->size = self->statSize;
            st->mtime = self->mtime;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&self->error, data, len);
        // The object belongs to the sources vector in CreatePackage, so nothing is released here;
        // deleting it would free it twice.
        case ZIP_SOURCE_FREE: return 0;
        case ZIP_SOURCE_SUPPORTS:
            // Seeking is not offered, so libzip reads forward only, which the running hash depends
            // on. The -1 ends the argument list.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default: zip_error_set(&self->error, ZIP_ER_OPNOTSUPP, 0); return -1;
        }
    }
};

// The ZIP time fields hold local times from 1980 to 2107; anything else is
// stored as 1 January 1980, 00:00.
time_t ZipTime(time_t t)
{
    // tm_year counts from 1900, so 80 is 1980 and 207 is 2107. The local time is tested because
    // that is what the archive stores; near the limits UTC can fall in another year.
    struct tm local {};
    if (::localtime_r(&t, &local) && local.tm_year >= 80 && local.tm_year <= 207) return t;
    struct tm floor {};
    floor.tm_year = 80;
    floor.tm_mday = 1;
    floor.tm_isdst = -1;
    return ::mktime(&floor);
}

// write may accept only part of the text; done moves on by that much and the next round sends the
// rest. path serves the error message alone: the caller passes the final name of the manifest
// while fd is its temporary file.
void WriteAll(int fd, const std::string& text, const std::string& path)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Updater::PackageError("manifest", path, Errno(errno));
        done += static_cast<size_t>(n);
    }
}

void WriteEmptyZip(const std::string& path)
{
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) throw Updater::PackageError("package", path, Errno(errno));
    // The smallest valid ZIP: the signature and 18 zero bytes, which say no entries, no directory
    // and no comment.
    std::string eocd(22, '\0');
    eocd[0] = 'P', eocd[1] = 'K', eocd[2] = 5, eocd[3] = 6;
    bool ok = ::fchmod(fd, 0644) == 0;
    ok = ok && ::write(fd, eocd.data(), eocd.size()) == static_cast<ssize_t>(eocd.size());
    const int e = errno;
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = ok ? errno : e;
        ::unlink(temp.c_str());
        throw Updater::PackageError("package", path, Errno(err));
    }
}

// Read byte by byte, so neither alignment nor the byte order of the machine matters. 50 4B 05 06
// gives 0x4B50 and 0x0605, together 0x06054B50, the signature of the end record tested in
// ClearLevelHints.
uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const unsigned char* p) { return Le16(p) | static_cast<uint32_t>(Le16(p + 2)) << 16; }
uint64_t Le64(const unsigned char* p) { return Le32(p) | static_cast<uint64_t>(Le32(p + 4)) << 32; }

bool ReadAt(int fd, void* data, size_t size, uint64_t offset)
{
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::pread(fd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n, size -= static_cast<size_t>(n), offset += static_cast<uint64_t>(n);
    }
    return true;
}

bool WriteAt(int fd, const void* data, size_t size, uint64_t offset)
{
    return ::pwrite(fd, data, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

// libzip marks Deflate entries of the fastest levels with general-purpose
// bits 1 and 2 (a hint of the level, nothing a reader needs). The client's
// forward-only reader accepts no flag but bits 3 and 11, so the written
// archive has them cleared in every local header and central directory entry.
void ClearLevelHints(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) throw Updater::PackageError("package", path, Errno(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    auto damaged = [&] { return Updater::PackageError("package", path, "the written archive cannot be read back"); };
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < 22) throw damaged();
    const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
    // The end record, without a comment (libzip writes none).
    unsigned char end[22];
    const uint64_t endAt = fileSize - 22;
    if (!ReadAt(fd, end, sizeof end, endAt) || Le32(end) != 0x06054b50) throw damaged();
    uint64_t entries = Le16(end + 10), cdSize = Le32(end + 12), cdOffset = Le32(end + 16);
    // A field at its largest value means that the real number is in the ZIP64 end record. The
    // 20-byte locator just before the end record holds the offset of that record at byte 8. All
    // three values are then taken from there.
    if (cdOffset == 0xFFFFFFFFu || entries == 0xFFFF || cdSize == 0xFFFFFFFFu) {
        unsigned char locator[20], end64[56];
        if (endAt < 20 || !ReadAt(fd, locator, sizeof locator, endAt - 20) || Le32(locator) != 0x07064b50) throw damaged();
        if (!ReadAt(fd, end64, sizeof end64, Le64(locator + 8)) || Le32(end64) != 0x06064b50) throw damaged();
        entries = Le64(end64 + 32), cdSize = Le64(end64 + 40), cdOffset = Le64(end64 + 48);
    }
    // Tested in this order the subtraction cannot wrap below zero, whereas a sum of offset and
    // size could overflow and pass.
    if (cdOffset > fileSize || cdSize > fileSize - cdOffset) throw damaged();
    std::vector<unsigned char> cd(static_cast<size_t>(cdSize));
    if (!ReadAt(fd, cd.data(), cd.size(), cdOffset)) throw damaged();
    // Bits 1 and 2 are 0x0002 and 0x0004. Flags of 0x0804 become 0x0800, which keeps bit 11, the
    // mark of a UTF-8 name.
    constexpr uint16_t kLevelBits = 0x0006;
    size_t at = 0;
    for (uint64_t i = 0; i < entries; ++i) {
        if (at + 46 > cd.size() || Le32(&cd[at]) != 0x02014b50) throw damaged();
        const uint16_t flags = Le16(&cd[at + 8]);
        const uint16_t nameLength = Le16(&cd[at + 28]), extraLength = Le16(&cd[at + 30]), commentLength = Le16(&cd[at + 32]);
        if (at + 46 + nameLength + extraLength + commentLength > cd.size()) throw damaged();
        uint64_t local = Le32(&cd[at + 42]);
        if (local == 0xFFFFFFFFu) {
            // ZIP64: the sizes first where they overflow, then the offset.
            const unsigned char* extra = &cd[at + 46 + nameLength];
            bool found = false;
            for (size_t x = 0; x + 4 <= extraLength && !found;) {
                const uint16_t id = Le16(extra + x), length = Le16(extra + x + 2);
                if (x + 4 + length > extraLength) throw damaged();
                if (id == 0x0001) {
                    size_t off = x + 4;
                    // With both sizes overflowing and the field at x = 0, off goes from 4 to 20,
                    // so the length of the field must be at least 24.
                    if (Le32(&cd[at + 24]) == 0xFFFFFFFFu) off += 8;
                    if (Le32(&cd[at + 20]) == 0xFFFFFFFFu) off += 8;
                    if (off + 8 > x + 4 + length) throw damaged();
                    local = Le64(extra + off);
                    found = true;
                }
                x += 4 + length;
            }
            if (!found) throw damaged();
        }
        if (flags & kLevelBits) {
            const uint16_t cleared = flags & ~kLevelBits;
            const unsigned char bytes[2] = {static_cast<unsigned char>(cleared & 0xFF), static_cast<unsigned char>(cleared >> 8)};
            unsigned char header[30];
            if (!ReadAt(fd, header, sizeof header, local) || Le32(header) != 0x04034b50) throw damaged();
            const uint16_t localFlags = Le16(header + 6) & ~kLevelBits;
            const unsigned char localBytes[2] = {static_cast<unsigned char>(localFlags & 0xFF),
                                                 static_cast<unsigned char>(localFlags >> 8)};
            if (!WriteAt(fd, localBytes, 2, local + 6) || !WriteAt(fd, bytes, 2, cdOffset + at + 8))
                throw Updater::PackageError("package", path, Errno(errno));
        }
        at += 46 + nameLength + extraLength + commentLength;
    }
    // The archive is flushed to disk before WritePackageFiles begins the manifest that describes
    // it.
    if (::fsync(fd) != 0) throw Updater::PackageError("package", path, Errno(errno));
}

} // namespace

// The base class is initialized first, so the message is built while step and path still hold
// their text; only then are they moved into the members. A message reads like "hash failed for
// /opt/app/a: Permission denied".
Updater::PackageError::PackageError(std::string step, std::string path, const std::string& detail)
    : std::runtime_error(step + " failed for " + path + ": " + detail), m_step(std::move(step)), m_path(std::move(path))
{
}

void Updater::SetPackageFaultForTesting(std::function<void(std::string_view)> hook)
{
    std::lock_guard lock(g_faultMutex);
    g_fault = std::move(hook);
}

// Returns full paths: for each folder first the files of its subfolders, then its own, in the
// order readdir gives them. WritePackageFiles passes its output folder as skipFolder, so that
// packages written there earlier do not go into the new one.
std::vector<std::string> Updater::ScanFiles(const std::string& folder, const std::string& skipFolder)
{
    struct stat skip {};
    // The folder is recognized by device and inode, so another spelling or a link in its path
    // still matches. One that does not exist yet needs no skipping.
    const bool haveSkip = !skipFolder.empty() && ::stat(skipFolder.c_str(), &skip) == 0 && S_ISDIR(skip.st_mode);
    std::vector<std::string> list;

    std::function<void(const std::string&)> traverse = [&](const std::string& dir) {
        std::unique_ptr<DIR, DirCloser> d(::opendir(dir.c_str()));
        if (!d) throw PackageError("scan", dir, Errno(errno));
        std::vector<std::string> folders, files;
        errno = 0;
        while (dirent* e = ::readdir(d.get())) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            const std::string full = dir + name;
            struct stat st {};
            if (::fstatat(::dirfd(d.get()), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                throw PackageError("scan", full, Errno(errno));
            bool isDir = S_ISDIR(st.st_mode);
            bool isFile = S_ISREG(st.st_mode);
            if (S_ISLNK(st.st_mode)) {
                // A link to a file is packaged as the file; a link to a
                // folder is not followed; a dangling link is skipped.
                struct stat target {};
                isFile = ::fstatat(::dirfd(d.get()), name.c_str(), &target, 0) == 0 && S_ISREG(target.st_mode);
            }
            if ((!isDir && !isFile) || name.front() == '.') continue;
            if (isFile && ExclusionPattern().match(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))).hasMatch())
                continue;
            // Tested after the exclusions, so a bad name stops the scan only where the entry would
            // be packaged: "a\b.log" is passed over, "a\b.txt" throws.
            if (name.find('\\') != std::string::npos || !IsSafeEntryName(name))
                throw PackageError("scan", full, "a name with a backslash or invalid UTF-8 cannot be packaged");
            if (isDir) {
                if (haveSkip && st.st_dev == skip.st_dev && st.st_ino == skip.st_ino) continue;
                folders.push_back(full + '/');
            } else {
                files.push_back(full);
            }
            errno = 0;
        }
        if (errno != 0) throw PackageError("scan", dir, Errno(errno));
        // Closed before the recursion, so the scan holds one directory open at a time, however
        // deep the tree is.
        d.reset();
        for (const auto& f : folders) traverse(f);
        list.insert(list.end(), files.begin(), files.end());
    };
    traverse(WithSlash(folder));
    return list;
}

// With "/opt/app" and "/opt/app/lib/x.so" the first 9 characters go and "lib/x.so" remains. The
// beginning of path is not compared with appDir, so path must lie below it; min keeps substr from
// throwing when path is shorter.
std::string Updater::ManifestKey(const std::string& appDir, const std::string& path)
{
    std::string key = path.substr(std::min(path.size(), WithSlash(appDir).size()));
    for (char& c : key)
        if (c == '\\') c = '/';
    return key;
}

Updater::Manifest Updater::BuildManifest(std::string version, std::string build, Timestamp datetime,
                                         const std::string& appDir, const std::vector<std::string>& files)
{
    Manifest m;
    m.version = std::move(version);
    m.build = std::move(build);
    m.datetime = datetime;
    FileMap map;
    for (const auto& path : files) {
        int64_t size = 0;
        std::string hash;
        try {
            hash = GetXxHash3(path, size);
        } catch (const std::system_error& e) {
            throw PackageError("hash", path, e.code().message());
        }
        const std::string key = ManifestKey(appDir, path);
        // Add and not Set: two paths that give the same key must stop the work instead of one
        // silently replacing the other.
        if (!map.Add(key, FileItem{size, hash})) throw PackageError("manifest", path, "the same name twice");
        m.size += size;
    }
    m.package = std::move(map);
    return m;
}

// Works in three phases: it prepares a source for each file, queues the entries, and lets
// zip_close read and compress them. The manifest is then built from what the sources counted and
// hashed, so no file is read a second time for it.
Updater::Manifest Updater::CreatePackage(const std::string& packagePath, const std::string& appDir,
                                         const std::vector<std::string>& files, std::string version,
                                         std::string build, Timestamp datetime)
{
    // Held by pointer because libzip keeps the address of each source until zip_close, and a
    // growing vector must not move the objects.
    std::vector<std::unique_ptr<HashingSource>> sources;
    std::vector<std::string> keys;
    for (const auto& path : files) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) throw PackageError("package", path, Errno(errno));
        auto src = std::make_unique<HashingSource>();
        src->path = path;
        src->statSize = static_cast<uint64_t>(st.st_size);
        src->mtime = ZipTime(st.st_mtime);
        sources.push_back(std::move(src));
        keys.push_back(ManifestKey(appDir, path));
    }

    if (sources.empty()) {
        // libzip writes no file for an archive without entries; the package
        // of an empty folder is the bare end-of-central-directory record.
        WriteEmptyZip(packagePath);
        Manifest m;
        m.version = std::move(version);
        m.build = std::move(build);
        m.datetime = datetime;
        m.package = FileMap();
        return m;
    }

    int openError = 0;
    zip_t* za = ::zip_open(packagePath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &openError);
    if (!za) {
        zip_error_t e;
        zip_error_init_with_code(&e, openError);
        const std::string text = zip_error_strerror(&e);
        zip_error_fini(&e);
        throw PackageError("package", packagePath, text);
    }
    // zip_strerror returns text owned by za; the string parameter copies it before zip_discard
    // frees the archive. sources is declared earlier and outlives za, so callbacks made while
    // discarding still find their objects.
    auto fail = [&](const std::string& path, const std::string& detail) {
        ::zip_discard(za);
        throw PackageError("package", path, detail);
    };

    for (size_t i = 0; i < sources.size(); ++i) {
        HashingSource& s = *sources[i];
        zip_error_t e;
        zip_error_init(&e);
        zip_source_t* zs = ::zip_source_function_create(&HashingSource::Callback, &s, &e);
        zip_error_fini(&e);
        if (!zs) fail(s.path, "cannot make a source");
        // After success the archive owns zs; after failure it is still ours, hence the
        // zip_source_free below. Without ZIP_FL_OVERWRITE a name that is already in the archive is
        // refused.
        const zip_int64_t index = ::zip_file_add(za, keys[i].c_str(), zs, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            ::zip_source_free(zs);
            fail(s.path, ::zip_strerror(za));
        }
        const auto idx = static_cast<zip_uint64_t>(index);
        // Data is deflated at the fastest level; an empty file is stored.
        if (::zip_set_file_compression(za, idx, s.statSize == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 1) != 0
            || ::zip_file_set_mtime(za, idx, s.mtime, 0) != 0)
            fail(s.path, ::zip_strerror(za));
    }

    // The files are read and compressed here; until now they were only queued. A failed zip_close
    // leaves za valid, so its message can still be read and the archive discarded. A source with a
    // system error is named in place of the archive.
    if (::zip_close(za) != 0) {
        std::string path = packagePath;
        std::string detail = ::zip_strerror(za);
        for (const auto& s : sources)
            if (s->lastErrno != 0) {
                path = s->path;
                detail = Errno(s->lastErrno);
            }
        fail(path, detail);
    }
    ClearLevelHints(packagePath);

    Manifest m;
    m.version = std::move(version);
    m.build = std::move(build);
    m.datetime = datetime;
    FileMap map;
    for (size_t i = 0; i < sources.size(); ++i) {
        if (!map.Add(keys[i], FileItem{sources[i]->count, sources[i]->hash}))
            throw PackageError("manifest", sources[i]->path, "the same name twice");
        m.size += sources[i]->count;
    }
    m.package = std::move(map);
    return m;
}

// The order carries the guarantee: the old manifest goes before the archive is touched, and the
// new one appears by rename only when archive and text are complete. A failure in between leaves
// no {package}.json, so a reader finds no manifest rather than a wrong one.
Updater::Manifest Updater::WritePackageFiles(const std::string& appDirIn, const std::string& outputDirIn)
{
    const std::string appDir = WithSlash(appDirIn);
    std::error_code ec;
    const fs::path output = fs::absolute(fs::path(outputDirIn), ec);
    if (ec) throw PackageError("output folder", outputDirIn, ec.message());

    // Scanned before the output folder is created, so that a failed scan leaves no empty folder
    // behind.
    const std::vector<std::string> files = ScanFiles(appDir, output.string());
    const auto now = std::chrono::time_point_cast<Ticks>(std::chrono::system_clock::now());

    fs::create_directories(output, ec);
    if (ec || !fs::is_directory(output)) throw PackageError("create folder", output.string(), ec ? ec.message() : "not a folder");

    const std::string name = PackageName().toStdString();
    const std::string zipPath = (output / (name + ".zip")).string();
    const std::string jsonPath = (output / (name + ".json")).string();

    // A manifest never stands beside a package it does not describe.
    Fault("remove old manifest");
    if (::unlink(jsonPath.c_str()) != 0 && errno != ENOENT) throw PackageError("remove old manifest", jsonPath, Errno(errno));

    Fault("package");
    Manifest manifest = CreatePackage(zipPath, appDir, files, Revision::Version, Revision::Build, now);
    const std::string text = UpdaterJson::Default().Serialize(manifest);

    // Made in the output folder, so the later rename stays within one file system and replaces in
    // one step. The leading dot keeps a leftover out of ScanFiles.
    std::string temp = (output / ("." + name + ".json.XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) throw PackageError("manifest", jsonPath, Errno(errno));
    // Set before close is tried: a failed close must not be repeated, as the descriptor number may
    // already belong to another file.
    bool closed = false;
    try {
        Fault("manifest");
        WriteAll(fd, text, jsonPath);
        // mkstemp creates the file for its owner alone, so others get read access here. The flush
        // comes before the rename, so that the final name does not lead to unwritten data after a
        // crash.
        if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0) throw PackageError("manifest", jsonPath, Errno(errno));
        closed = true;
        if (::close(fd) != 0) throw PackageError("manifest", jsonPath, Errno(errno));
    } catch (...) {
        if (!closed) ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    try {
        Fault("rename manifest");
        if (::rename(temp.c_str(), jsonPath.c_str()) != 0) throw PackageError("manifest", jsonPath, Errno(errno));
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    return manifest;
}

// Exceptions end here and become a line on stderr and false. PackageError is a std::exception too,
// so its handler has to stand first.
bool Updater::CreateUpdatePackage(const QString& outputDir)
{
    try {
        WritePackageFiles(AppPaths::BaseDir(), outputDir.toStdString());
        return true;
    } catch (const PackageError& e) {
        std::fprintf(stderr, "HalvoraDesk --package: %s\n", e.what());
        return false;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "HalvoraDesk --package: failed: %s\n", e.what());
        return false;
    }
}

} // namespace HDS::Client
