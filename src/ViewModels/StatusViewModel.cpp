#include "ViewModels/StatusViewModel.h"

#include "Config.h"
#include "Utils/PropertyHelpers.h"

#include "ViewModels/UiThreadObject.h"

#include <QJSEngine>

namespace HDS::Client::ViewModels {

using Utils::SetIfChanged;

StatusViewModel::StatusViewModel()
{
    const auto& display = Config::Display();
    m_dx12 = display.Renderer && *display.Renderer == QStringLiteral("d3d12");
    m_vsync = display.Vsync;
    m_zoomLevel = display.ZoomLevel;
}

StatusViewModel* StatusViewModel::Instance()
{
    static StatusViewModel* const instance = MoveToUiThread(new StatusViewModel());
    return instance;
}

StatusViewModel* StatusViewModel::create(QQmlEngine*, QJSEngine*)
{
    auto* vm = Instance();
    QJSEngine::setObjectOwnership(vm, QJSEngine::CppOwnership);
    return vm;
}

#define HDS_SETTER(Name, Type, field)                                                                                  \
    void StatusViewModel::Set##Name(Type v)                                                                            \
    {                                                                                                                  \
        if (SetIfChanged(field, v)) Q_EMIT Name##Changed();                                                            \
    }

HDS_SETTER(Decoder, const QString&, m_decoder)
HDS_SETTER(H265, bool, m_h265)
HDS_SETTER(C444, bool, m_c444)
HDS_SETTER(HardwareFrame, bool, m_hardwareFrame)
HDS_SETTER(DX12, bool, m_dx12)
HDS_SETTER(VSync, bool, m_vsync)
HDS_SETTER(Relaying, bool, m_relaying)
HDS_SETTER(IsRecording, bool, m_isRecording)
HDS_SETTER(PingValue, const QString&, m_pingValue)
HDS_SETTER(PingColor, const QColor&, m_pingColor)
HDS_SETTER(DecodeValue, const QString&, m_decodeValue)
HDS_SETTER(DecodeColor, const QColor&, m_decodeColor)
#undef HDS_SETTER

void StatusViewModel::SetZoomLevel(int v)
{
    if (!SetIfChanged(m_zoomLevel, v)) return;
    Q_EMIT ZoomLevelChanged();
    Q_EMIT HasZoomChanged();
}

void StatusViewModel::ResetMetrics()
{
    SetPingValue(QStringLiteral("0"));
    SetDecodeValue(QStringLiteral("0"));
    SetPingColor(ResetColor);
    SetDecodeColor(ResetColor);
}

} // namespace HDS::Client::ViewModels
