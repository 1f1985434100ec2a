#include "CoreDialog.h"

#include "NativeCore.h"

namespace HDS::Client {

void CoreDialog::Core_ShowMessageBox(int32_t flags, const std::string& title, const std::string& text)
{
    HDS_NATIVE(Core_ShowMessageBox)(flags, title.c_str(), text.c_str());
}

} // namespace HDS::Client
