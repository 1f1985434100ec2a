/*
 * Passes three network switches straight through to the configuration. The getters read
 * Config::Network() on each call; the setters, produced by one macro, compare, store and then
 * emit, so a listener that reads the property back finds the new value. A change made to the
 * configuration elsewhere raises no signal here.
 */
#include "ViewModels/NetworkPageViewModel.h"

#include "Core/Config.h"
#include "ViewModels/UiThreadObject.h"

#include <QJSEngine>

namespace HDS::Client::ViewModels {

NetworkPageViewModel* NetworkPageViewModel::Instance()
{
    static NetworkPageViewModel* const instance = MoveToUiThread(new NetworkPageViewModel());
    return instance;
}

NetworkPageViewModel* NetworkPageViewModel::create(QQmlEngine*, QJSEngine*)
{
    auto* vm = Instance();
    // The engine would otherwise own the object and could delete it while Instance() still returns
    // it.
    QJSEngine::setObjectOwnership(vm, QJSEngine::CppOwnership);
    return vm;
}

bool NetworkPageViewModel::UseUPnP() const { return Config::Network().UseUPnP; }
bool NetworkPageViewModel::PreferIPv6() const { return Config::Network().PreferIPv6; }
bool NetworkPageViewModel::UseRelay() const { return Config::Network().UseRelay; }

// The stored value is the only state: a set that matches it neither writes
// nor notifies.
#define HDS_NETWORK_SETTER(Name)                                                                                       \
    void NetworkPageViewModel::Set##Name(bool v)                                                                       \
    {                                                                                                                  \
        if (Config::Network().Name == v) return;                                                                       \
        Config::Network().Name = v;                                                                                    \
        Q_EMIT Name##Changed();                                                                                        \
    }
// The argument must name both a member of Config::Network() and the stem of a signal: UseUPnP
// gives SetUseUPnP and UseUPnPChanged.
HDS_NETWORK_SETTER(UseUPnP)
HDS_NETWORK_SETTER(PreferIPv6)
HDS_NETWORK_SETTER(UseRelay)
#undef HDS_NETWORK_SETTER

} // namespace HDS::Client::ViewModels
