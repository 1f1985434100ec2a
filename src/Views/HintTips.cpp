#include "Views/HintTips.h"

#include "Core/Config.h"
#include "Views/MainWindow.h"

namespace HDS::Client::Views {

bool HintTips::Show(const QString& text, int ms)
{
    if (!Config::Notification().AllowTip) return false;
    auto* window = MainWindow::Instance();
    if (!window) return false;
    window->Noti_MakeTip(text, ms);
    return true;
}

} // namespace HDS::Client::Views
