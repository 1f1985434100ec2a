#pragma once

#include <string>

namespace HDS::Client {

// The two macOS calls of start-up. Elsewhere the build is never emulated and
// no alert is needed.
class MacNative {
public:
    static bool IsRunningUnderRosetta();
    static void ShowWarning(const std::string& title, const std::string& text);
};

} // namespace HDS::Client
