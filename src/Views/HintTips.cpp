/*
 * Reads the setting before posting, so a false return means no tip was handed on.
 */
#include "Views/HintTips.h"

#include "Core/Config.h"
#include "Remote/ShellHost.h"

namespace HDS::Client::Views {

bool HintTips::Show(const QString& text, int ms)
{
    if (!Config::Notification().AllowTip) return false;
    ShellHost::PostTip(text, ms);
    return true;
}

} // namespace HDS::Client::Views
