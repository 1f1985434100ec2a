/*
 * Collects call lines in one mutex-guarded text shared by all threads; the exported reader copies
 * it into a per-thread string, so its pointer survives logging and clearing elsewhere.
 */
#include "CallLog.h"

#include "hds_core_test.h"

#include <mutex>

namespace core {
namespace {
std::mutex g_mutex;
std::string g_log;
thread_local std::string g_snapshot;
} // namespace

void LogCall(const std::string& line)
{
    std::lock_guard lock(g_mutex);
    g_log += line;
    g_log += '\n';
}

std::string CallLogText()
{
    std::lock_guard lock(g_mutex);
    return g_log;
}

void ClearCallLog()
{
    std::lock_guard lock(g_mutex);
    g_log.clear();
}

std::string LogText(const char* text)
{
    if (!text) return "(null)";
    std::string out;
    for (const char* p = text; *p; ++p) {
        switch (*p) {
        // Doubling the backslash keeps a real line break, logged as \n, distinct from a typed
        // backslash and n, logged as \\n.
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += *p;
        }
    }
    return out;
}
} // namespace core

extern "C" const char* CoreTest_CallLog(void)
{
    core::g_snapshot = core::CallLogText();
    return core::g_snapshot.c_str();
}

extern "C" void CoreTest_ClearCallLog(void) { core::ClearCallLog(); }
