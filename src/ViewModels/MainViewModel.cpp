#include "MainViewModel.h"

#include <QCoreApplication>
#include <QThread>

namespace HDS::Client {

MainViewModel* MainViewModel::Instance()
{
    static MainViewModel* const instance = [] {
        auto* vm = new MainViewModel();
        if (auto* app = QCoreApplication::instance(); app && vm->thread() != app->thread())
            vm->moveToThread(app->thread());
        return vm;
    }();
    return instance;
}

void MainViewModel::SetRemoting(bool value)
{
    if (m_remoting.exchange(value, std::memory_order_acq_rel) == value) return;
    Q_EMIT RemotingChanged();
}

} // namespace HDS::Client
