#pragma once
// The screens' side of what the service client reports: each report reaches
// the view model (or notice) that reacts to it.

namespace HDS::Client::ViewModels {

// Subscribes once per process (later calls do nothing). The program calls it
// at start-up, before the main window exists.
void SubscribeToClientReports();

} // namespace HDS::Client::ViewModels
