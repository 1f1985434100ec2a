/*
 * Supplies the process-wide paths and command line, working with the standard library so that it
 * needs no Qt. SetArgs must run before anything looks up an option, since the stored list starts
 * empty.
 */
#include "Core/AppPaths.h"

#include "Platform/PlatformPaths.h"

#include <filesystem>

namespace HDS::Client {

namespace {
std::vector<std::string> g_args;
} // namespace

const std::string& AppPaths::DataDir()
{
    static const std::string dir = [] {
        const std::string base = Platform::PlatformPaths::UserDataFolder();
        std::string d;
        if (base.empty()) d = ProductName;
        else if (base.back() == '/') d = base + ProductName;
        else d = base + "/" + ProductName;
        std::error_code ec;
        // A failure is ignored and the path returned regardless; callers find out when they open a
        // file in it.
        std::filesystem::create_directories(d, ec);
        return d;
    }();
    return dir;
}

std::string AppPaths::BaseDir()
{
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path(ec).string();
    return exe.parent_path().string();
}

const std::vector<std::string>& AppPaths::Args() { return g_args; }

void AppPaths::SetArgs(std::vector<std::string> args) { g_args = std::move(args); }

bool AppPaths::ParseArg(const std::vector<std::string>& args, std::string_view name, std::string& value)
{
    // Written as i + 1 < size because size - 1 would wrap round for an empty list.
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == name) {
            value = args[i + 1];
            return true;
        }
    }
    value.clear();
    return false;
}

} // namespace HDS::Client
