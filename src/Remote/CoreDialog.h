#pragma once

#include <cstdint>
#include <string>

namespace HDS::Client {

class CoreDialog {
public:
    // A modal native message box with one button; returns when dismissed.
    static void Core_ShowMessageBox(int32_t flags, const std::string& title, const std::string& text);
};

} // namespace HDS::Client
