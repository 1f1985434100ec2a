#include "Updater/UpdateInstaller.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

extern char** environ;

namespace HDS::Client {

namespace {

std::string Errno(int e) { return std::strerror(e); }

void AppendLog(const std::string& logFile, const std::string& line, const char* level = "INF")
{
    timeval tv {};
    ::gettimeofday(&tv, nullptr);
    struct tm local {};
    ::localtime_r(&tv.tv_sec, &local);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(tv.tv_usec / 1000));
    const std::string text = std::string(stamp) + " [" + level + "] " + line + "\n";
    int fd = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0 && errno == ENOENT && ::mkdir(logFile.substr(0, logFile.rfind('/')).c_str(), 0700) == 0)
        fd = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::fputs(text.c_str(), stderr);
        return;
    }
    [[maybe_unused]] auto n = ::write(fd, text.data(), text.size());
    ::close(fd);
}

// Every plain file under `root`, as paths relative to it.
void ListFiles(const std::string& root, const std::string& rel, std::vector<std::string>& out)
{
    const std::string dir = rel.empty() ? root : root + "/" + rel;
    DIR* d = ::opendir(dir.c_str());
    if (!d) throw std::runtime_error("cannot list " + dir + ": " + Errno(errno));
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
    for (const auto& name : names) {
        const std::string r = rel.empty() ? name : rel + "/" + name;
        struct stat st {};
        if (::lstat((root + "/" + r).c_str(), &st) != 0) throw std::runtime_error("cannot read " + r + ": " + Errno(errno));
        if (S_ISDIR(st.st_mode)) ListFiles(root, r, out);
        else if (S_ISREG(st.st_mode)) out.push_back(r);
        else throw std::runtime_error(r + " in the staging folder is not a plain file");
    }
}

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

std::string Parent(const std::string& path) { return path.substr(0, path.rfind('/')); }
std::string Leaf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Copies `from` into a new temporary file beside `target`; returns its path.
std::string WriteTemporary(const std::string& from, const std::string& target, mode_t mode)
{
    std::string temp = Parent(target) + "/." + Leaf(target) + ".update-XXXXXX";
    const int out = ::mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0) throw std::runtime_error("cannot create a temporary file for " + target + ": " + Errno(errno));
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    bool ok = in >= 0;
    int err = ok ? 0 : errno;
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false, err = errno;
            break;
        }
        if (n == 0) break;
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) ok = false, err = errno;
            else done += w;
        }
    }
    if (in >= 0) ::close(in);
    if (ok && (::fchmod(out, mode) != 0 || ::fsync(out) != 0)) ok = false, err = errno;
    if (::close(out) != 0 && ok) ok = false, err = errno;
    if (!ok) {
        ::unlink(temp.c_str());
        throw std::runtime_error("cannot write " + target + ": " + Errno(err));
    }
    return temp;
}

} // namespace

bool UpdateInstaller::ParseArgs(int argc, char** argv, Options& options)
{
    if (argc != 6) return false;
    char* end = nullptr;
    const long pid = std::strtol(argv[1], &end, 10);
    if (!end || *end != '\0' || pid <= 0) return false;
    options.pid = static_cast<pid_t>(pid);
    options.staging = argv[2];
    options.appDir = argv[3];
    options.program = argv[4];
    options.logFile = argv[5];
    while (options.appDir.size() > 1 && options.appDir.back() == '/') options.appDir.pop_back();
    return !options.staging.empty() && !options.appDir.empty() && options.program.front() == '/';
}

bool UpdateInstaller::WaitForExit(pid_t pid, std::chrono::milliseconds limit)
{
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) {
        // No such process: it has already gone.
        if (errno == ESRCH) return true;
        // Without pidfd, ask the process table until the limit.
        const auto until = std::chrono::steady_clock::now() + limit;
        while (::kill(pid, 0) == 0 || errno == EPERM) {
            if (std::chrono::steady_clock::now() >= until) return false;
            ::usleep(20'000);
        }
        return true;
    }
    pollfd p{fd, POLLIN, 0};
    int r;
    do {
        r = ::poll(&p, 1, static_cast<int>(limit.count()));
    } while (r < 0 && errno == EINTR);
    ::close(fd);
    return r > 0;
}

mode_t UpdateInstaller::NewFileMode(const std::string& path)
{
    char head[4] = {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    ssize_t n = 0;
    if (fd >= 0) {
        n = ::read(fd, head, sizeof head);
        ::close(fd);
    }
    const bool elf = n == 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0;
    const bool script = n >= 2 && head[0] == '#' && head[1] == '!';
    return elf || script ? 0755 : 0644;
}

void UpdateInstaller::ReplaceFiles(const std::string& staging, const std::string& appDir, std::vector<std::string>* log)
{
    auto note = [&](const std::string& s) {
        if (log) log->push_back(s);
    };
    std::vector<std::string> files;
    ListFiles(staging, "", files);
    std::sort(files.begin(), files.end());

    struct Step {
        std::string target;
        std::string temp;
        std::string backup; // empty: the file is new
        bool placed = false;
    };
    std::vector<Step> steps;
    std::vector<std::string> createdDirs;

    auto rollback = [&] {
        for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
            if (it->placed) {
                if (!it->backup.empty()) ::rename(it->backup.c_str(), it->target.c_str());
                else ::unlink(it->target.c_str());
            } else {
                if (!it->backup.empty()) ::unlink(it->backup.c_str());
            }
            if (!it->temp.empty()) ::unlink(it->temp.c_str());
        }
        for (auto it = createdDirs.rbegin(); it != createdDirs.rend(); ++it) ::rmdir(it->c_str());
    };

    try {
        // First every new file is written beside its target; the program's
        // folder is unchanged until all of them exist.
        for (const auto& rel : files) {
            Step step;
            step.target = appDir + "/" + rel;
            size_t pos = appDir.size() + 1;
            while ((pos = step.target.find('/', pos)) != std::string::npos) {
                const std::string dir = step.target.substr(0, pos);
                if (::mkdir(dir.c_str(), 0755) == 0) createdDirs.push_back(dir);
                else if (errno != EEXIST) throw std::runtime_error("cannot create " + dir + ": " + Errno(errno));
                ++pos;
            }
            // A replaced file keeps its mode; ZIP entries carry none.
            struct stat st {};
            const mode_t mode = ::stat(step.target.c_str(), &st) == 0 && S_ISREG(st.st_mode)
                                    ? (st.st_mode & 07777)
                                    : NewFileMode(staging + "/" + rel);
            step.temp = WriteTemporary(staging + "/" + rel, step.target, mode);
            steps.push_back(std::move(step));
        }
        // Then each old file is kept under a second name and the new one
        // renamed over it.
        for (auto& step : steps) {
            struct stat st {};
            if (::lstat(step.target.c_str(), &st) == 0) {
                std::string backup = Parent(step.target) + "/." + Leaf(step.target) + ".old-XXXXXX";
                const int fd = ::mkostemp(backup.data(), O_CLOEXEC);
                if (fd < 0) throw std::runtime_error("cannot keep " + step.target + ": " + Errno(errno));
                ::close(fd);
                if (::rename(step.target.c_str(), backup.c_str()) != 0) {
                    const int e = errno;
                    ::unlink(backup.c_str());
                    throw std::runtime_error("cannot keep " + step.target + ": " + Errno(e));
                }
                step.backup = backup;
            }
            if (::rename(step.temp.c_str(), step.target.c_str()) != 0) {
                const int e = errno;
                if (!step.backup.empty()) ::rename(step.backup.c_str(), step.target.c_str());
                step.backup.clear();
                throw std::runtime_error("cannot replace " + step.target + ": " + Errno(e));
            }
            step.temp.clear();
            step.placed = true;
            note("Replaced " + step.target);
        }
    } catch (...) {
        rollback();
        throw;
    }
    for (const auto& step : steps)
        if (!step.backup.empty()) ::unlink(step.backup.c_str());
}

pid_t UpdateInstaller::StartDetached(const std::string& program, const std::string& logFile)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    const int r = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (r != 0) {
        errno = r;
        return -1;
    }
    return pid;
}

int UpdateInstaller::Run(const Options& o)
{
    AppendLog(o.logFile, "Update installer started for pid " + std::to_string(o.pid) + ": " + o.staging + " -> " + o.appDir);
    if (!WaitForExit(o.pid, o.waitLimit)) {
        AppendLog(o.logFile, "The program (pid " + std::to_string(o.pid) + ") is still running after "
                                 + std::to_string(o.waitLimit.count() / 1000) + " s; nothing was changed", "ERR");
        RemoveTree(o.staging);
        return ProgramStillRunning;
    }
    AppendLog(o.logFile, "The program has exited; replacing files");
    int result = Installed;
    try {
        std::vector<std::string> lines;
        ReplaceFiles(o.staging, o.appDir, &lines);
        for (const auto& l : lines) AppendLog(o.logFile, l);
        AppendLog(o.logFile, "Update installed");
    } catch (const std::exception& e) {
        AppendLog(o.logFile, std::string("Update failed, the old files were put back: ") + e.what(), "ERR");
        result = RolledBack;
    }
    const pid_t started = StartDetached(o.program, o.logFile);
    if (started > 0) AppendLog(o.logFile, "Started " + o.program + " (pid " + std::to_string(started) + ")");
    else AppendLog(o.logFile, "Cannot start " + o.program + ": " + Errno(errno), "ERR");
    RemoveTree(o.staging);
    AppendLog(o.logFile, "Removed the staging folder; installer done");
    return result;
}

} // namespace HDS::Client
