#pragma once
// Where the program lives and keeps its data, and the command line it was
// started with: the facts every part of the program may ask for, from the
// bottom layer up.

#include <string>
#include <string_view>
#include <vector>

namespace HDS::Client {

class AppPaths {
public:
    // The product name: the data folder's name and every native box's title.
    static constexpr const char* ProductName = "HalvoraDesk";

    // The data root: the platform's per-user data folder joined with the
    // product name, created at first use.
    static const std::string& DataDir();
    // The folder of the running executable.
    static std::string BaseDir();

    // The command line without the program path, as the process received it.
    static const std::vector<std::string>& Args();
    static void SetArgs(std::vector<std::string> args);
    // Looks at positions 0 to n-2; at the first argument equal to name
    // returns true with the next argument as the value.
    static bool ParseArg(const std::vector<std::string>& args, std::string_view name, std::string& value);
};

} // namespace HDS::Client
