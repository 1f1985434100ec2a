/*
 * Reads and writes two control switches directly in the stored settings; the Ctrl/Cmd swap also
 * goes on to the viewport after its signal, while the other setter ends with its signal.
 */
#include "ViewModels/ControlViewModel.h"

#include "Core/Config.h"
#include "Remote/CoreViewport.h"

namespace HDS::Client::ViewModels {

bool ControlViewModel::SwapCtrlCmd() const { return Config::Control().SwapCtrlCmd; }

void ControlViewModel::SetSwapCtrlCmd(bool v)
{
    Config::Control().SwapCtrlCmd = v;
    Q_EMIT SwapCtrlCmdChanged();
    CoreViewport::SetSwapCtrlCmd(v);
}

bool ControlViewModel::AntiCheatBypass() const { return Config::Control().AntiCheatBypass; }

void ControlViewModel::SetAntiCheatBypass(bool v)
{
    Config::Control().AntiCheatBypass = v;
    Q_EMIT AntiCheatBypassChanged();
}

} // namespace HDS::Client::ViewModels
