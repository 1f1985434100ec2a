/*
 * Turns each message into one time-stamped line for standard error and, while a file is open, for
 * that file too. Info and Warn both go through Write, which builds the line first and takes
 * g_mutex only for the output. Open, Close and SetQuiet change the shared file pointer and quiet
 * flag under the same mutex, so other threads may log meanwhile.
 */
#include "ServiceLog.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace HDS::LocalService {

namespace {
std::mutex g_mutex;
std::FILE* g_file = nullptr;
bool g_quiet = false;

void Write(const char* level, const std::string& message)
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    char head[64];
    std::snprintf(head, sizeof head, "%s.%03d [%s] ", stamp, static_cast<int>(ms), level);
    // One line per entry: a line break inside a message cannot forge another entry.
    std::string line = head;
    for (char c : message) line += (c == '\n' || c == '\r') ? ' ' : c;
    line += '\n';
    std::lock_guard lock(g_mutex);
    if (!g_quiet) std::fputs(line.c_str(), stderr);
    if (g_file) {
        std::fputs(line.c_str(), g_file);
        // Flushed per entry, so a line is in the file even if the process is killed next.
        std::fflush(g_file);
    }
}
} // namespace

void ServiceLog::Open(const std::string& path)
{
    std::lock_guard lock(g_mutex);
    if (g_file) std::fclose(g_file);
    // A failed open leaves g_file null, and logging goes on without a file.
    g_file = std::fopen(path.c_str(), "a");
}

void ServiceLog::Close()
{
    std::lock_guard lock(g_mutex);
    if (g_file) std::fclose(g_file);
    g_file = nullptr;
}

void ServiceLog::Info(const std::string& message) { Write("INF", message); }
void ServiceLog::Warn(const std::string& message) { Write("WRN", message); }

void ServiceLog::SetQuiet(bool quiet)
{
    std::lock_guard lock(g_mutex);
    g_quiet = quiet;
}

} // namespace HDS::LocalService
