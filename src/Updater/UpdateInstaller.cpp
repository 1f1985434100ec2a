/*
 * Replaces a program's files with a staged set so that an install cut off partway can be finished
 * or undone by the next run. Run takes the staging lock, waits for the old process to exit, lets
 * Recover settle a journal left behind, and otherwise has ReplaceFiles plan, write, place and
 * clean up before the program is started again. The journal in the staging folder carries the
 * state from prepare through ready to placed, or to rollback, and a state is made durable before
 * work that relies on it begins. Names of temporary and backup files come from the journal's id,
 * so a later run finds the same ones.
 */
#include "Updater/UpdateInstaller.h"

#include "Updater/InstallRecord.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

// Handed to posix_spawn in StartDetached, so the started program inherits this process's
// environment.
extern char** environ;

namespace HDS::Client {

namespace {

// strerror may reuse its buffer, so the text is copied into a string before another call can
// change it.
std::string Errno(int e) { return std::strerror(e); }

// Opens, writes and closes for each line, because the started program appends its own output to
// the same file. O_APPEND with a single write puts the line at the current end. A log that cannot
// be opened sends the line to stderr and never stops the install.
void AppendLog(const std::string& logFile, const std::string& line, const char* level = "INF")
{
    timeval tv {};
    ::gettimeofday(&tv, nullptr);
    struct tm local {};
    ::localtime_r(&tv.tv_sec, &local);
    char stamp[64];
    // Microseconds are cut to milliseconds: 42317 gives 42, printed as .042.
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(tv.tv_usec / 1000));
    const std::string text = std::string(stamp) + " [" + level + "] " + line + "\n";
    int fd = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // Only the last folder of the path is made. If its parent is missing too, mkdir fails and the
    // line goes to stderr.
    if (fd < 0 && errno == ENOENT && ::mkdir(logFile.substr(0, logFile.rfind('/')).c_str(), 0700) == 0)
        fd = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::fputs(text.c_str(), stderr);
        return;
    }
    [[maybe_unused]] auto n = ::write(fd, text.data(), text.size());
    ::close(fd);
}

// ---- steps

std::function<void(int, const char*)> g_stepHook;
int g_step = 0;

// Marks a step that changed the disk.
void Step(const char* what)
{
    // The hook runs after the disk has changed. An exception from it leaves through Step, so in
    // the throwing phases it takes the same path as a real failure.
    ++g_step;
    if (g_stepHook) g_stepHook(g_step, what);
}

// The same where a failure cannot be acted on (undoing and cleaning up go on
// whatever happens).
void QuietStep(const char* what)
{
    try {
        Step(what);
    } catch (...) {
    }
}

// ---- paths and files

bool IsReserved(const std::string& name) { return name.rfind(UpdateInstaller::JournalName, 0) == 0; }

// For "/opt/app/bin/tool" Parent gives "/opt/app/bin" and Leaf gives "tool". Without a slash both
// return the whole path.
std::string Parent(const std::string& path) { return path.substr(0, path.rfind('/')); }
std::string Leaf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

bool Exists(const std::string& path)
{
    // lstat does not follow links, so a symbolic link counts as existing even when it points
    // nowhere.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Every plain file under `root`, as paths relative to it; the installer's own
// files at the top are left out.
void ListFiles(const std::string& root, const std::string& rel, std::vector<std::string>& out)
{
    const std::string dir = rel.empty() ? root : root + "/" + rel;
    DIR* d = ::opendir(dir.c_str());
    if (!d) throw std::runtime_error("cannot list " + dir + ": " + Errno(errno));
    // The names are gathered first so that the folder is closed before going deeper; only one is
    // open at a time, however deep the tree is.
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        // The test is on the start of the name, so the journal's ".tmp" file is skipped as well.
        // Below the top level the same name is an ordinary file and gets installed.
        if (rel.empty() && IsReserved(name)) continue;
        names.push_back(name);
    }
    ::closedir(d);
    for (const auto& name : names) {
        const std::string r = rel.empty() ? name : rel + "/" + name;
        struct stat st {};
        if (::lstat((root + "/" + r).c_str(), &st) != 0) throw std::runtime_error("cannot read " + r + ": " + Errno(errno));
        // Folders add no entry of their own, so an empty staged folder is not created in the
        // program folder. A symbolic link is neither case and ends in the throw.
        if (S_ISDIR(st.st_mode)) ListFiles(root, r, out);
        else if (S_ISREG(st.st_mode)) out.push_back(r);
        else throw std::runtime_error(r + " in the staging folder is not a plain file");
    }
}

// Does as much as it can and reports nothing. A missing path is no error, and a symbolic link to a
// folder is unlinked itself while the folder it points to is left alone.
void RemoveTree(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        if (DIR* d = ::opendir(path.c_str())) {
            std::vector<std::string> names;
            while (dirent* e = ::readdir(d)) {
                const std::string name = e->d_name;
                if (name != "." && name != "..") names.push_back(name);
            }
            ::closedir(d);
            for (const auto& n : names) RemoveTree(path + "/" + n);
        }
        ::rmdir(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}

// Makes a folder's entries (new names, renames, removals) durable. Some file
// systems cannot sync a folder (EINVAL): there is nothing more to do there.
bool SyncFolder(const std::string& dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const int r = ::fsync(fd);
    // Saved at once, since close may overwrite errno.
    const int e = errno;
    ::close(fd);
    return r == 0 || e == EINVAL;
}

// For the places where a later step relies on the folder's entries having reached the disk.
// CleanUp and Undo call SyncFolder directly, because they must go on after a failure.
void MustSyncFolder(const std::string& dir)
{
    if (!SyncFolder(dir)) throw std::runtime_error("cannot sync the folder " + dir + ": " + Errno(errno));
    Step("sync folder");
}

void WriteAll(int fd, const char* data, size_t size, const std::string& what)
{
    // write may take only part of the data: if 40000 of 65536 bytes go out, the next call starts
    // at offset 40000 with 25536 left.
    for (size_t done = 0; done < size;) {
        const ssize_t w = ::write(fd, data + done, size - done);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) throw std::runtime_error("cannot write " + what + ": " + Errno(errno));
        done += static_cast<size_t>(w);
    }
}

// Copies `from` into the new file `to` with `mode`, synced.
void CopyInto(const std::string& from, const std::string& to, mode_t mode)
{
    ::unlink(to.c_str()); // a leftover of an earlier, interrupted run
    // With O_EXCL the open fails if anything stands under this name again after the unlink. The
    // mode stays 0600 until the content is complete.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) throw std::runtime_error("cannot create " + to + ": " + Errno(errno));
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    try {
        // Thrown inside the try so that the output file, already created by now, is closed and
        // removed.
        if (in < 0) throw std::runtime_error("cannot read " + from + ": " + Errno(errno));
        // Static to keep 64 KiB off the stack, and one per thread so that parallel calls do not
        // share it.
        static thread_local char buffer[1 << 16];
        for (;;) {
            const ssize_t n = ::read(in, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw std::runtime_error("cannot read " + from + ": " + Errno(errno));
            if (n == 0) break;
            WriteAll(out, buffer, static_cast<size_t>(n), to);
        }
        // fchmod sets the exact mode, which the umask would trim if it were passed to open. It
        // comes before fsync so that content and mode are synced together.
        if (::fchmod(out, mode) != 0 || ::fsync(out) != 0) throw std::runtime_error("cannot write " + to + ": " + Errno(errno));
    } catch (...) {
        if (in >= 0) ::close(in);
        ::close(out);
        ::unlink(to.c_str());
        throw;
    }
    ::close(in);
    // close can still report a failed write, so its result counts. errno is saved because the
    // unlink may change it.
    if (::close(out) != 0) {
        const int e = errno;
        ::unlink(to.c_str());
        throw std::runtime_error("cannot write " + to + ": " + Errno(e));
    }
}

// Returns 12 hex digits. They hold no space or newline, so the journal can store the id as it is.
std::string RandomId()
{
    unsigned char bytes[6] = {};
    size_t filled = 0;
    while (filled < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // No random source: the time and pid are unique enough for names
            // inside one folder.
            const unsigned long long t = static_cast<unsigned long long>(::time(nullptr)) ^ (static_cast<unsigned long long>(::getpid()) << 24);
            // Takes the low 48 bits, lowest byte first, and overwrites whatever getrandom had
            // already filled.
            for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(t >> (8 * i));
            break;
        }
        filled += static_cast<size_t>(n);
    }
    static const char* hex = "0123456789abcdef";
    std::string id;
    for (unsigned char b : bytes) {
        // The high half comes first: 0xA7 becomes "a7".
        id += hex[b >> 4];
        id += hex[b & 0xF];
    }
    return id;
}

// ---- the journal

struct Journal {
    // Decides what Recover does: "prepare" and "rollback" are undone, "ready" and "placed" are
    // carried to the end.
    std::string state; // prepare, ready, placed, rollback
    // Part of every temporary and backup name. It must stay the same for the whole install, or a
    // later run could not find those files.
    std::string id;
    // Recover compares this as plain text with its own folder, so the same folder spelled
    // differently does not match.
    std::string app;
    std::optional<std::string> version;
    std::optional<std::string> build;
    // Set when an install turns to rollback, so that a run finishing an interrupted undo can still
    // report the first error.
    std::string reason;
    // Relative to `app`. The order lets Prepare create them front to back and Undo remove them
    // back to front.
    std::vector<std::string> dirs; // folders the install creates, parents first
    struct File {
        std::string rel;
        // Tells Undo how to treat the target: true means restore it from the backup, false means
        // remove it, since nothing stood there before.
        bool hadOld = false;
    };
    std::vector<File> files;

    std::string Target(const File& f) const { return app + "/" + f.rel; }
    std::string Aside(const File& f, const char* kind) const
    {
        const std::string t = Target(f);
        // With id 0a1b2c3d4e5f and kind "new", "/opt/app/bin/tool" becomes
        // "/opt/app/bin/.tool.hds-new-0a1b2c3d4e5f". Staying in the target's folder lets a plain
        // rename put the file in place.
        return Parent(t) + "/." + Leaf(t) + ".hds-" + kind + "-" + id;
    }
    // The new file written beside its target.
    std::string Temp(const File& f) const { return Aside(f, "new"); }
    // The old file kept under a second name.
    std::string Backup(const File& f) const { return Aside(f, "old"); }
    // A copy of the old file on its way to becoming the backup.
    std::string Copying(const File& f) const { return Aside(f, "cpy"); }

    // Every folder whose entries the install changes.
    std::vector<std::string> Folders() const
    {
        // The program folder is always included. For "bin/x/tool" the loop adds app/bin/x and
        // app/bin, and the length test stops the climb at `app`.
        std::set<std::string> set{app};
        for (const auto& f : files)
            for (std::string p = Parent(Target(f)); p.size() > app.size(); p = Parent(p)) set.insert(p);
        return {set.begin(), set.end()};
    }
};

// ReadJournal accepts only this exact line, so a change in the format needs a new header to keep
// old journals from being misread.
constexpr const char* kJournalHeader = "HalvoraDesk install journal 1";

std::string JournalPath(const std::string& staging) { return staging + "/" + UpdateInstaller::JournalName; }

// Replaces the journal atomically and durably.
void WriteJournal(const std::string& staging, const Journal& j)
{
    std::string text = std::string(kJournalHeader) + "\n";
    // State and id are written raw and read raw. The other values pass through Escape here and
    // must pass through Unescape in ReadJournal.
    text += "state " + j.state + "\n";
    text += "id " + j.id + "\n";
    text += "app " + InstallRecord::Escape(j.app) + "\n";
    if (j.version) text += "version " + InstallRecord::Escape(*j.version) + "\n";
    if (j.build) text += "build " + InstallRecord::Escape(*j.build) + "\n";
    if (!j.reason.empty()) text += "reason " + InstallRecord::Escape(j.reason) + "\n";
    for (const auto& d : j.dirs) text += "dir " + InstallRecord::Escape(d) + "\n";
    for (const auto& f : j.files) text += std::string("file ") + (f.hadOld ? "1 " : "0 ") + InstallRecord::Escape(f.rel) + "\n";
    // Closes a complete journal. ReadJournal rejects a text without it, which catches one that was
    // cut short.
    text += "end\n";

    const std::string path = JournalPath(staging);
    // The name starts with the journal's own, so ListFiles does not take a leftover for a file to
    // install.
    const std::string temp = path + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot write the install journal: " + Errno(errno));
    try {
        WriteAll(fd, text.data(), text.size(), "the install journal");
        // The content must be on disk before the rename, or after a power cut the journal's name
        // could lead to an empty or partial file.
        if (::fsync(fd) != 0) throw std::runtime_error("cannot write the install journal: " + Errno(errno));
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    if (::rename(temp.c_str(), path.c_str()) != 0) throw std::runtime_error("cannot write the install journal: " + Errno(errno));
    Step("journal");
    // Until the folder is synced, a power cut could bring the previous journal back, so callers
    // start the next phase only after this returns.
    MustSyncFolder(staging);
}

// Nothing when there is no journal; `unreadable` when there is one that makes
// no sense.
std::optional<Journal> ReadJournal(const std::string& staging, bool& unreadable)
{
    unreadable = false;
    const int fd = ::open(JournalPath(staging).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Only ENOENT proves there is no journal. With any other error one may exist, and a fresh
        // install must not start over it.
        unreadable = errno != ENOENT;
        return std::nullopt;
    }
    std::string text;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // A read error ends the loop just as the end of the file does. Text cut off by it lacks
        // the "end" line and is rejected below.
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);

    Journal j;
    std::istringstream lines(text);
    std::string line;
    bool header = false, end = false;
    while (std::getline(lines, line)) {
        if (!header) {
            header = line == kJournalHeader;
            if (!header) break;
            continue;
        }
        if (line == "end") {
            end = true;
            break;
        }
        const size_t space = line.find(' ');
        // Leaving the loop here keeps `end` false, so one malformed line makes the whole journal
        // unreadable.
        if (space == std::string::npos) break;
        const std::string key = line.substr(0, space);
        std::string rest = line.substr(space + 1);
        if (key == "state") j.state = rest;
        else if (key == "id") j.id = rest;
        else if (key == "file") {
            // "1 bin/tool" means bin/tool replaces an old file; "0 bin/tool" means it is new.
            if (rest.size() < 2 || (rest[0] != '0' && rest[0] != '1') || rest[1] != ' ') break;
            auto rel = InstallRecord::Unescape(std::string_view(rest).substr(2));
            if (!rel || rel->empty()) break;
            j.files.push_back({*rel, rest[0] == '1'});
        } else {
            // A key that matches none of the names below is ignored, provided its value can be
            // unescaped.
            auto value = InstallRecord::Unescape(rest);
            if (!value) break;
            if (key == "app") j.app = *value;
            else if (key == "version") j.version = *value;
            else if (key == "build") j.build = *value;
            else if (key == "reason") j.reason = *value;
            else if (key == "dir") j.dirs.push_back(*value);
        }
    }
    const bool knownState = j.state == "prepare" || j.state == "ready" || j.state == "placed" || j.state == "rollback";
    // All parts must hold together: a journal with state "ready" but no "end" line is unreadable,
    // because its list of files may be short.
    if (!header || !end || !knownState || j.id.empty() || j.app.empty()) {
        unreadable = true;
        return std::nullopt;
    }
    return j;
}

// Must come last in CleanUp and Undo. As long as the journal exists, an interrupted run of either
// can be repeated.
void RemoveJournal(const std::string& staging)
{
    if (::unlink(JournalPath(staging).c_str()) == 0) QuietStep("remove journal");
    SyncFolder(staging);
    QuietStep("sync folder");
}

// ---- the three phases

// Writes every new file beside its target (and the folders it needs), synced.
void Prepare(const std::string& staging, const Journal& j)
{
    for (const auto& d : j.dirs) {
        // A folder that has appeared since the plan was made is accepted.
        if (::mkdir((j.app + "/" + d).c_str(), 0755) != 0 && errno != EEXIST)
            throw std::runtime_error("cannot create " + j.app + "/" + d + ": " + Errno(errno));
        Step("create folder");
    }
    for (const auto& f : j.files) {
        // A replaced file keeps its mode; ZIP entries carry none.
        struct stat st {};
        const std::string target = j.Target(f);
        // The mask keeps only the permission bits, so 0100755 becomes 0755. stat follows links, so
        // a symbolic link to a plain file passes on that file's mode.
        const mode_t mode = f.hadOld && ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)
                                ? (st.st_mode & 07777)
                                : UpdateInstaller::NewFileMode(staging + "/" + f.rel);
        // The target itself is not touched here, so running out of space shows up while the old
        // files are all still in place.
        CopyInto(staging + "/" + f.rel, j.Temp(f), mode);
        Step("write");
    }
    // New folders and temporary names must be durable before the caller writes "ready", since that
    // state promises that every new file exists.
    for (const auto& dir : j.Folders()) MustSyncFolder(dir);
}

// Keeps the old file under its second name while it stays in place: a hard
// link, or a copy where the file system has none.
void KeepOld(const Journal& j, const Journal::File& f)
{
    const std::string target = j.Target(f), backup = j.Backup(f);
    // A backup is complete as soon as it has its name, because link and rename each create it in
    // one step. One from an interrupted run is therefore kept.
    if (Exists(backup)) return;
    if (::link(target.c_str(), backup.c_str()) == 0) {
        Step("link");
        return;
    }
    const int e = errno;
    // These errors mean that a link cannot be made here and a copy can stand in. Others, such as
    // ENOENT, are real failures.
    if (e != EPERM && e != ENOTSUP && e != EOPNOTSUPP && e != EMLINK && e != ENOSYS)
        throw std::runtime_error("cannot keep " + target + ": " + Errno(e));
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) throw std::runtime_error("cannot keep " + target + ": " + Errno(errno));
    // Copied under a third name first, so that a copy cut off halfway is never taken for the
    // backup by the check above.
    CopyInto(target, j.Copying(f), st.st_mode & 07777);
    Step("write");
    if (::rename(j.Copying(f).c_str(), backup.c_str()) != 0) throw std::runtime_error("cannot keep " + target + ": " + Errno(errno));
    Step("rename");
}

// From "ready": keeps every old file, then renames every new file over its
// target, then records that all are in place. Safe to run again after an
// interruption. Throws on a failure; the caller undoes.
void PlaceAll(const std::string& staging, Journal& j, std::vector<std::string>* log)
{
    // When the temporary file is gone, the target is already the new file, and keeping it now
    // would store the new content as the old.
    for (const auto& f : j.files)
        if (f.hadOld && Exists(j.Temp(f))) KeepOld(j, f);
    const auto folders = j.Folders();
    // The backups must be durable before the first target is replaced, or a power cut could lose
    // an old file with no copy left.
    for (const auto& dir : folders) MustSyncFolder(dir);
    for (const auto& f : j.files) {
        const std::string temp = j.Temp(f);
        if (!Exists(temp)) continue; // placed before an interruption
        // The rename swaps the file in one step, so the target's name leads to either the whole
        // old file or the whole new one.
        if (::rename(temp.c_str(), j.Target(f).c_str()) != 0)
            throw std::runtime_error("cannot replace " + j.Target(f) + ": " + Errno(errno));
        Step("rename");
        if (log) log->push_back("Replaced " + j.Target(f));
    }
    for (const auto& dir : folders) MustSyncFolder(dir);
    // Set only after the renames are synced, because recovery from "placed" deletes the backups
    // and leaves no way back.
    j.state = "placed";
    WriteJournal(staging, j);
}

// After "placed": the kept old files go, then the journal.
void CleanUp(const std::string& staging, const Journal& j)
{
    // The journal still says "placed" during this loop, so an interruption leads back here. Names
    // already removed simply fail to unlink.
    for (const auto& f : j.files) {
        if (::unlink(j.Backup(f).c_str()) == 0) QuietStep("remove");
        ::unlink(j.Copying(f).c_str());
    }
    for (const auto& dir : j.Folders())
        if (SyncFolder(dir)) QuietStep("sync folder");
    RemoveJournal(staging);
}

// From "prepare" or "rollback": puts every old file back, removes every new
// file and folder, then the journal. Safe to run again after an
// interruption; goes on past failures.
void Undo(const std::string& staging, const Journal& j)
{
    // Before "ready" nothing was placed: the targets are untouched.
    const bool placedPossible = j.state != "prepare";
    for (auto it = j.files.rbegin(); it != j.files.rend(); ++it) {
        const auto& f = *it;
        const std::string target = j.Target(f), temp = j.Temp(f), backup = j.Backup(f);
        if (placedPossible) {
            // No backup means there is nothing to put back: the file was never replaced, or an
            // earlier undo has already restored it.
            if (f.hadOld) {
                if (Exists(backup)) {
                    // A rename between two links of one file changes nothing,
                    // so the second name is removed by itself.
                    if (::rename(backup.c_str(), target.c_str()) == 0) QuietStep("rename");
                    if (::unlink(backup.c_str()) == 0) QuietStep("remove");
                }
            } else if (!Exists(temp)) {
                // All new files existed before anything was placed: one whose
                // temporary name is gone is in place.
                if (::unlink(target.c_str()) == 0) QuietStep("remove");
            }
        }
        ::unlink(j.Copying(f).c_str());
        // Comes after the check for the temporary name above; removed earlier, every new file
        // would look as if it had been placed.
        if (::unlink(temp.c_str()) == 0) QuietStep("remove");
    }
    // Runs backwards so that inner folders go before outer ones. rmdir takes only empty folders,
    // so one holding anything else stays.
    for (auto it = j.dirs.rbegin(); it != j.dirs.rend(); ++it)
        if (::rmdir((j.app + "/" + *it).c_str()) == 0) QuietStep("remove folder");
    // The changes are synced before the journal goes. Folders just removed cannot be opened, so
    // SyncFolder returns false and they are passed over.
    for (const auto& dir : j.Folders())
        if (SyncFolder(dir)) QuietStep("sync folder");
    RemoveJournal(staging);
}

// The plan: which files replace old ones and which folders are made. Checks
// that every target can be replaced before anything changes.
Journal Plan(const std::string& staging, const std::string& appDir)
{
    std::vector<std::string> files;
    ListFiles(staging, "", files);
    // readdir gives no fixed order; sorting makes the steps and log lines come in the same order
    // for the same files.
    std::sort(files.begin(), files.end());
    Journal j;
    j.state = "prepare";
    j.id = RandomId();
    j.app = appDir;
    // Folders already checked, so that each one is looked up once and enters `dirs` at most once.
    std::set<std::string> planned;
    for (const auto& rel : files) {
        // Each folder on the way must be a folder, or be made.
        for (size_t pos = rel.find('/'); pos != std::string::npos; pos = rel.find('/', pos + 1)) {
            // "a/b/c.txt" gives "a" and then "a/b", which is what puts parents before children in
            // `dirs`.
            const std::string dir = rel.substr(0, pos);
            if (planned.count(dir)) continue;
            struct stat st {};
            // stat follows links, so a symbolic link to a folder inside the program folder is
            // accepted as a folder.
            if (::stat((appDir + "/" + dir).c_str(), &st) == 0) {
                if (!S_ISDIR(st.st_mode))
                    throw std::runtime_error("cannot install " + rel + ": " + appDir + "/" + dir + " is not a folder");
            } else if (errno == ENOENT) {
                j.dirs.push_back(dir);
            } else {
                throw std::runtime_error("cannot read " + appDir + "/" + dir + ": " + Errno(errno));
            }
            planned.insert(dir);
        }
        struct stat st {};
        const std::string target = appDir + "/" + rel;
        bool hadOld = false;
        // lstat looks at the name itself, so a symbolic link counts as an old file to be kept and
        // replaced, even if it points nowhere.
        if (::lstat(target.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                throw std::runtime_error("cannot replace " + target + ": a folder stands where the file belongs");
            hadOld = true;
        } else if (errno != ENOENT) {
            throw std::runtime_error("cannot read " + target + ": " + Errno(errno));
        }
        j.files.push_back({rel, hadOld});
    }
    return j;
}

void Record(const UpdateInstaller::Options& o, InstallRecord::Outcome outcome, const std::string& reason,
            const std::optional<std::string>& version, const std::optional<std::string>& build)
{
    // An empty path turns recording off. A record that cannot be written is only logged, as the
    // outcome of the install is settled by then.
    if (o.recordFile.empty()) return;
    InstallRecord r;
    r.outcome = outcome;
    r.version = version;
    r.build = build;
    r.reason = reason;
    if (!r.Write(o.recordFile)) AppendLog(o.logFile, "Cannot write " + o.recordFile + ": " + Errno(errno), "ERR");
}

} // namespace

std::string UpdateInstaller::FailureText(const std::string& what)
{
    return "The update could not be installed (" + what + "); the program was left as it was.";
}

void UpdateInstaller::SetStepHook(std::function<void(int, const char*)> hook)
{
    g_stepHook = std::move(hook);
    // Restarts the count, so the first step after setting a hook is number 1.
    g_step = 0;
}

// Expects pid, staging folder, program folder, program and log file in that order, then pairs of
// option name and value. On false, `options` may already be partly filled.
bool UpdateInstaller::ParseArgs(int argc, char** argv, Options& options)
{
    if (argc < 6) return false;
    char* end = nullptr;
    const long pid = std::strtol(argv[1], &end, 10);
    // "12a" stops at the "a" and is rejected; an empty argument parses as 0 and fails the test for
    // a positive pid.
    if (!end || *end != '\0' || pid <= 0) return false;
    options.pid = static_cast<pid_t>(pid);
    options.staging = argv[2];
    options.appDir = argv[3];
    options.program = argv[4];
    options.logFile = argv[5];
    for (int i = 6; i < argc; i += 2) {
        if (i + 1 >= argc) return false;
        const std::string name = argv[i];
        if (name == "--record") options.recordFile = argv[i + 1];
        else if (name == "--version") options.version = argv[i + 1];
        else if (name == "--build") options.build = argv[i + 1];
        else return false;
    }
    while (options.appDir.size() > 1 && options.appDir.back() == '/') options.appDir.pop_back();
    while (options.staging.size() > 1 && options.staging.back() == '/') options.staging.pop_back();
    // Trailing slashes are gone by now, so "/opt/app/" and "/opt/app" match the same journal. The
    // program needs an absolute path, which does not depend on the working folder.
    return !options.staging.empty() && !options.appDir.empty() && !options.program.empty() && options.program.front() == '/';
}

bool UpdateInstaller::WaitForExit(pid_t pid, std::chrono::milliseconds limit)
{
    // A pidfd works for processes that are not children, which waitpid cannot wait for, and keeps
    // naming the same process even if its pid is used again.
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) {
        // No such process: it has already gone.
        if (errno == ESRCH) return true;
        // Without pidfd, ask the process table until the limit.
        const auto until = std::chrono::steady_clock::now() + limit;
        // EPERM also means the process exists; it merely belongs to another user.
        while (::kill(pid, 0) == 0 || errno == EPERM) {
            if (std::chrono::steady_clock::now() >= until) return false;
            ::usleep(20'000);
        }
        return true;
    }
    pollfd p{fd, POLLIN, 0};
    int r;
    do {
        // A pidfd becomes readable when its process exits.
        r = ::poll(&p, 1, static_cast<int>(limit.count()));
    } while (r < 0 && errno == EINTR);
    ::close(fd);
    // Zero is a timeout and a negative value an error. Both count as still running, so no file is
    // replaced on a doubtful answer.
    return r > 0;
}

// Looks at the first bytes because the staged file's own mode is not used. A file that cannot be
// opened gets 0644 here, and the error is left to CopyInto, which opens the same path.
mode_t UpdateInstaller::NewFileMode(const std::string& path)
{
    char head[4] = {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    ssize_t n = 0;
    if (fd >= 0) {
        n = ::read(fd, head, sizeof head);
        ::close(fd);
    }
    // The literal is split because the E would otherwise be read as another hex digit of the
    // escape.
    const bool elf = n == 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0;
    // "#!/bin/sh" gives 0755, plain text gives 0644.
    const bool script = n >= 2 && head[0] == '#' && head[1] == '!';
    return elf || script ? 0755 : 0644;
}

// Throws the original error once everything is undone. Plan stands outside the try because a
// failure there leaves nothing to undo.
void UpdateInstaller::ReplaceFiles(const std::string& staging, const std::string& appDir, std::vector<std::string>* log,
                                   const std::optional<std::string>& version, const std::optional<std::string>& build)
{
    // Nothing changes before the plan holds and the journal is durable.
    Journal j = Plan(staging, appDir);
    j.version = version;
    j.build = build;
    try {
        WriteJournal(staging, j);
        Prepare(staging, j);
        // From here on an interrupted install is finished by the next run; up to this point it is
        // undone.
        j.state = "ready";
        WriteJournal(staging, j);
        PlaceAll(staging, j, log);
    } catch (const std::exception& e) {
        // The journal says "rollback" before anything is undone: one that
        // still said "ready" would have an interrupted undo finished as an
        // install with files missing.
        j.state = "rollback";
        j.reason = e.what();
        try {
            WriteJournal(staging, j);
        } catch (...) {
            // Undoing goes on all the same.
        }
        Undo(staging, j);
        throw;
    }
    // Reached only with "placed" on disk. The install stands from then on, so this is kept out of
    // the block that undoes.
    CleanUp(staging, j);
}

UpdateInstaller::Recovery UpdateInstaller::Recover(const std::string& staging, const std::string& appDir)
{
    Recovery r;
    bool unreadable = false;
    std::optional<Journal> j = ReadJournal(staging, unreadable);
    if (!j) {
        r.kind = unreadable ? Recovery::Unreadable : Recovery::NoJournal;
        return r;
    }
    // A journal written for another program folder is left untouched, and `kind` keeps its initial
    // value.
    if (j->app != appDir) return r;
    // Taken from the journal, since the interrupted install may have been for another version than
    // the one this run was given.
    r.version = j->version;
    r.build = j->build;
    if (j->state == "prepare") {
        Undo(staging, *j);
        // The staged files are still complete after this, because installing copies them, so the
        // caller can start over.
        r.kind = Recovery::Undone;
    } else if (j->state == "placed") {
        CleanUp(staging, *j);
        r.kind = Recovery::Finished;
    } else if (j->state == "rollback") {
        Undo(staging, *j);
        r.kind = Recovery::Failed;
        r.reason = j->reason;
    } else {
        try {
            // "ready" means every new file was written and synced, so the install can go forward
            // without reading the staged files again.
            PlaceAll(staging, *j, nullptr);
            CleanUp(staging, *j);
            r.kind = Recovery::Finished;
        } catch (const std::exception& e) {
            j->state = "rollback";
            j->reason = e.what();
            try {
                WriteJournal(staging, *j);
            } catch (...) {
            }
            Undo(staging, *j);
            r.kind = Recovery::Failed;
            r.reason = e.what();
        }
    }
    return r;
}

// Locks the folder itself, so there is no lock file to clean up. Returns -1 at once both when
// another process holds the lock and when the folder cannot be opened. The caller owns the
// descriptor, and closing it releases the lock.
int UpdateInstaller::LockStaging(const std::string& staging)
{
    const int fd = ::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void UpdateInstaller::RemoveStaging(const std::string& staging)
{
    // Renamed aside first: a staging folder only half removed must never be
    // taken for a staged update.
    const std::string aside = staging + ".remove";
    // Clears what an earlier, interrupted removal left, since rename cannot replace a folder that
    // has entries.
    RemoveTree(aside);
    if (::rename(staging.c_str(), aside.c_str()) == 0) {
        QuietStep("rename");
        RemoveTree(aside);
    } else {
        RemoveTree(staging);
    }
}

// Returns the new pid, or -1 with errno set. The program is not waited for.
pid_t UpdateInstaller::StartDetached(const std::string& program, const std::string& logFile)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // Must follow the open of descriptor 1, as the actions run in the order they were added;
    // errors then go to the log as well.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    sigset_t none;
    sigemptyset(&none);
    // Blocked signals are inherited by a spawned process, so it is given an empty mask.
    posix_spawnattr_setsigmask(&attr, &none);
    // Without these flags the mask above would be ignored. The new session detaches the program
    // from the installer's terminal.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    const int r = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (r != 0) {
        // posix_spawn returns the error instead of setting errno, and Run reads errno for its log
        // line.
        errno = r;
        return -1;
    }
    return pid;
}

int UpdateInstaller::Run(const Options& o)
{
    AppendLog(o.logFile, "Update installer started for pid " + std::to_string(o.pid) + ": " + o.staging + " -> " + o.appDir);
    const int lock = LockStaging(o.staging);
    if (lock < 0) {
        // LockStaging fails the same way for a held lock and a missing folder; whether the folder
        // exists tells the two apart.
        if (Exists(o.staging)) {
            AppendLog(o.logFile, "Another installer is working on " + o.staging + "; leaving it to that one", "ERR");
            return Busy;
        }
        // Gone already: an earlier run ended after its install and was cut
        // off while removing the folder.
        RemoveTree(o.staging + ".remove");
        AppendLog(o.logFile, "Nothing is staged in " + o.staging + "; nothing to install", "WRN");
        // Starts the program only once the old process has gone, so that two copies do not run
        // side by side.
        if (WaitForExit(o.pid, o.waitLimit) && StartDetached(o.program, o.logFile) > 0)
            AppendLog(o.logFile, "Started " + o.program);
        return NothingStaged;
    }

    // Comes before Recover, because recovery too may replace or remove files in the program
    // folder.
    if (!WaitForExit(o.pid, o.waitLimit)) {
        AppendLog(o.logFile, "The program (pid " + std::to_string(o.pid) + ") is still running after "
                                 + std::to_string(o.waitLimit.count() / 1000) + " s; nothing was changed", "ERR");
        Record(o, InstallRecord::Outcome::Failed, StillRunningReason, o.version, o.build);
        // The lock belongs to the open folder, so it holds through the rename and removal until it
        // is closed below.
        RemoveStaging(o.staging);
        ::close(lock);
        return ProgramStillRunning;
    }
    AppendLog(o.logFile, "The program has exited; replacing files");

    int result = Installed;
    bool keepStaging = false;
    const Recovery recovered = Recover(o.staging, o.appDir);
    switch (recovered.kind) {
    case Recovery::Finished:
        AppendLog(o.logFile, "An interrupted install was finished");
        AppendLog(o.logFile, "Update installed");
        // Records the journal's version and build, because those are the files now in place.
        Record(o, InstallRecord::Outcome::Installed, {}, recovered.version, recovered.build);
        break;
    case Recovery::Failed:
        AppendLog(o.logFile, "An interrupted install had failed and was undone: " + recovered.reason, "ERR");
        Record(o, InstallRecord::Outcome::Failed, FailureText(recovered.reason), recovered.version, recovered.build);
        result = RolledBack;
        break;
    case Recovery::Unreadable:
        // Without its journal nobody can tell old from new: the folder is
        // left for a person to look at.
        AppendLog(o.logFile, "The install journal in " + o.staging + " cannot be read; nothing was changed", "ERR");
        Record(o, InstallRecord::Outcome::Failed, "The install journal cannot be read.", o.version, o.build);
        // Also skips the removal at the end, so the next run meets the same journal.
        keepStaging = true;
        result = RolledBack;
        break;
    case Recovery::Undone:
        AppendLog(o.logFile, "An interrupted install was undone; installing again", "WRN");
        [[fallthrough]];
    case Recovery::NoJournal:
        try {
            // Written to the log only after success, so a failed install does not list
            // replacements that were undone.
            std::vector<std::string> lines;
            ReplaceFiles(o.staging, o.appDir, &lines, o.version, o.build);
            for (const auto& l : lines) AppendLog(o.logFile, l);
            AppendLog(o.logFile, "Update installed");
            Record(o, InstallRecord::Outcome::Installed, {}, o.version, o.build);
        } catch (const std::exception& e) {
            AppendLog(o.logFile, std::string("Update failed, the old files were put back: ") + e.what(), "ERR");
            Record(o, InstallRecord::Outcome::Failed, FailureText(e.what()), o.version, o.build);
            result = RolledBack;
        }
        break;
    }
    // Every case of the switch leads here, so the program is started again after a failed install
    // as well.
    const pid_t started = StartDetached(o.program, o.logFile);
    if (started > 0) AppendLog(o.logFile, "Started " + o.program + " (pid " + std::to_string(started) + ")");
    else AppendLog(o.logFile, "Cannot start " + o.program + ": " + Errno(errno), "ERR");
    // A failed install loses its staging folder too, so the same files are not tried again on the
    // next run.
    if (!keepStaging) RemoveStaging(o.staging);
    ::close(lock);
    AppendLog(o.logFile, "Removed the staging folder; installer done");
    return result;
}

} // namespace HDS::Client
