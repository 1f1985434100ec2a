#pragma once
// The streaming library's native message boxes, for when the program's own
// windows are not available (start-up, unhandled errors, no visible main
// window). Calls run on the caller's thread.

#include <cstdint>
#include <optional>
#include <string>

namespace HDS::Client {

class CoreDialog {
public:
    // The flags and title that every message box of the program carries.
    static constexpr int32_t kFlags = 32;
    static constexpr const char* kTitle = "HalvoraDesk";

    // A warning with one button; returns when dismissed.
    static void ShowSimpleWarning(const std::string& text);
    // A question answered with "Có" or "Không"; true only for "Có".
    static bool ShowSimpleConfirm(const std::string& text);

    // The library's entry points; a missing text crosses as a null pointer.
    static void Core_ShowMessageBox(int32_t flags, const std::optional<std::string>& title,
                                    const std::optional<std::string>& text);
    // 1 means the first button was chosen.
    static int32_t Core_ConfirmMessageBox(int32_t flags, const std::optional<std::string>& title,
                                          const std::optional<std::string>& text,
                                          const std::optional<std::string>& firstButton,
                                          const std::optional<std::string>& secondButton);
};

} // namespace HDS::Client
