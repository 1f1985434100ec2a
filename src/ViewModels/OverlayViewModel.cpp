#include "ViewModels/OverlayViewModel.h"

#include "Core/Config.h"
#include "ViewModels/RemoteViewModel.h"

namespace HDS::Client::ViewModels {

OverlayViewModel::OverlayViewModel(QObject* parent) : QObject(parent)
{
    connect(RemoteViewModel::Instance(), &RemoteViewModel::OverlayModeChanged, this, &OverlayViewModel::UpdateState);
    // Nothing announces a mode that was set before this object existed, so it is read once here.
    UpdateState();
}

void OverlayViewModel::SetViewVisible(bool value)
{
    if (m_viewVisible == value) return;
    m_viewVisible = value;
    Q_EMIT ViewVisibleChanged();
    UpdateState();
}

// With the view visible, mode 2 gives open and compact, mode 1 open only, and mode 0 closed.
void OverlayViewModel::UpdateState()
{
    const int mode = Config::Display().OverlayMode;
    const bool open = mode != Hidden && m_viewVisible;
    const bool compact = mode == CompactMode;
    // Opacity depends on m_compact alone, so comparing these two flags covers all three properties
    // behind StateChanged.
    if (open == m_popupOpen && compact == m_compact) return;
    m_popupOpen = open;
    m_compact = compact;
    Q_EMIT StateChanged();
}

} // namespace HDS::Client::ViewModels
