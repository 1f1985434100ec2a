/*
 * Derives the data folder from environment variables alone, without creating it or checking that
 * it exists.
 */
#include "PlatformPaths.h"

#include <cstdlib>

namespace HDS::Client::Platform {

namespace {
// Unset and empty variables both come back as an empty string, so callers need only one test.
std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}
} // namespace

std::string PlatformPaths::UserDataFolder()
{
#if defined(__APPLE__)
    const std::string home = env("HOME");
    // Without HOME the suffix alone would name a folder at the file system root.
    return home.empty() ? std::string() : home + "/Library/Application Support";
#elif defined(_WIN32)
    return env("APPDATA");
#else
    // The XDG rule: a relative XDG_DATA_HOME is invalid and ignored.
    const std::string xdg = env("XDG_DATA_HOME");
    if (!xdg.empty() && xdg.front() == '/') return xdg;
    const std::string home = env("HOME");
    return home.empty() ? std::string() : home + "/.local/share";
#endif
}

} // namespace HDS::Client::Platform
