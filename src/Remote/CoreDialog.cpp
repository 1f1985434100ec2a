/*
 * Forwards message boxes to the native library; the simple calls supply the shared flags, title
 * and button texts, and the wrappers turn optional texts into C pointers.
 */
#include "CoreDialog.h"

#include "NativeCore.h"

namespace HDS::Client {

namespace {
constexpr int32_t kFirstButton = 1;

// The pointer borrows the string's storage and is valid only while the argument lives. An empty
// text stays a non-null pointer, unlike an absent one.
const char* Text(const std::optional<std::string>& text) { return text ? text->c_str() : nullptr; }
} // namespace

void CoreDialog::ShowSimpleWarning(const std::string& text) { Core_ShowMessageBox(kFlags, kTitle, text); }

bool CoreDialog::ShowSimpleConfirm(const std::string& text)
{
    // Any result other than 1 counts as a no.
    return Core_ConfirmMessageBox(kFlags, kTitle, text, "Có", "Không") == kFirstButton;
}

void CoreDialog::Core_ShowMessageBox(int32_t flags, const std::optional<std::string>& title,
                                     const std::optional<std::string>& text)
{
    HDS_NATIVE(Core_ShowMessageBox)(flags, Text(title), Text(text));
}

int32_t CoreDialog::Core_ConfirmMessageBox(int32_t flags, const std::optional<std::string>& title,
                                           const std::optional<std::string>& text,
                                           const std::optional<std::string>& firstButton,
                                           const std::optional<std::string>& secondButton)
{
    return HDS_NATIVE(Core_ConfirmMessageBox)(flags, Text(title), Text(text), Text(firstButton), Text(secondButton));
}

} // namespace HDS::Client
