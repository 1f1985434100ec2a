#pragma once
// A plain remote-view hook for the session screen's connect until the
// streaming screens install their own: it connects the streaming library to
// the session and tracks MainViewModel::Remoting. Installed only when no hook
// is installed yet.

namespace HDS::Client::Views {

void InstallInterimRemoteHook();

} // namespace HDS::Client::Views
