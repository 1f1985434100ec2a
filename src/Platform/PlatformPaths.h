#pragma once

#include <string>

namespace HDS::Client::Platform {

class PlatformPaths {
public:
    // The per-user folder where applications keep their data: Application
    // Support on macOS, %APPDATA% on Windows, the XDG data home elsewhere.
    // Empty when the platform gives none.
    static std::string UserDataFolder();
};

} // namespace HDS::Client::Platform
