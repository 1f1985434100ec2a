/*
 * Turns each status report into display texts, colours and chart samples. UpdateMetrics sets the
 * flags, hands the network and decode figures to UpdatePing and UpdateDecode, pushes the series
 * and signals last, so listeners find everything already updated. The two figures are truncated
 * and compared with the last one shown, which spares the text and colour work when nothing visible
 * changes. ResetMetrics forgets those last figures, so the next report is shown whatever its
 * value.
 */
#include "ViewModels/StatusViewModel.h"

#include "Core/Config.h"
#include "Utils/PropertyHelpers.h"

#include "ViewModels/UiThreadObject.h"

#include <QJSEngine>

#include <array>
#include <cmath>

namespace HDS::Client::ViewModels {

using Utils::SetIfChanged;

StatusViewModel::StatusViewModel()
{
    // Read once, when the shared instance is first asked for; later changes arrive through the
    // setters. Renderer may be unset, so it is tested before it is read.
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
    // Without this the QML engine could take ownership of the shared instance and delete it while
    // C++ code still uses it.
    QJSEngine::setObjectOwnership(vm, QJSEngine::CppOwnership);
    return vm;
}

// Each setter signals only on a real change, so bindings are not run again for a repeated value.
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
    // HasZoomChanged follows each change of level, even when HasZoom stays the same, as from 125
    // to 150.
    if (!SetIfChanged(m_zoomLevel, v)) return;
    Q_EMIT ZoomLevelChanged();
    Q_EMIT HasZoomChanged();
}

namespace {
// A sample of a series: not-a-number and infinities enter as 0, so a chart
// never scales to them.
float Sample(float v) { return std::isfinite(v) ? v : 0.0f; }

bool SameFigure(const std::optional<double>& last, double value)
{
    // An empty last matches nothing, so the first figure after a reset gets through.
    return last && Utils::SameValue(*last, value);
}

// The decimal text of a truncated figure of any size.
QString IntegerText(double v)
{
    // The bound lies below 2^63, about 9.22e18, so the cast cannot overflow; larger figures are
    // printed from the double without decimals.
    if (std::fabs(v) < 9.0e18) return QString::number(static_cast<qint64>(v));
    return QString::number(v, 'f', 0);
}
} // namespace

const QString& StatusViewModel::NumberText(int value)
{
    static const std::array<QString, NumberCount> cache = [] {
        std::array<QString, NumberCount> texts;
        for (int i = 0; i < NumberCount; ++i) texts[std::size_t(i)] = QString::number(i);
        return texts;
    }();
    // The index is not checked: value must be from 0 to NumberCount - 1, which the callers here
    // test first.
    return cache[std::size_t(value)];
}

void StatusViewModel::ResetMetrics()
{
    // Cleared so that a first figure of 0 still replaces ResetColor with GoodColor, though the
    // text "0" stays the same.
    m_lastNetwork.reset();
    m_lastDecode.reset();
    SetPingValue(NumberText(0));
    SetDecodeValue(NumberText(0));
    SetPingColor(ResetColor);
    SetDecodeColor(ResetColor);
    NetworkValues.Zero();
    BitrateValues.Zero();
    EncodeValues.Zero();
    DecodeValues.Zero();
    Q_EMIT MetricsReset();
}

void StatusViewModel::UpdateMetrics(const CoreRemote::Metrics& metrics)
{
    SetDecoder(metrics.decoder);
    SetH265(metrics.h265);
    SetC444(metrics.color444);
    SetHardwareFrame(metrics.hardwareFrame);
    UpdatePing(metrics.network);
    UpdateDecode(metrics.decode);
    // Sample comes before the cap, so an infinity is stored as 0 and not as 999, while 1500 is
    // stored as 999. The series takes the raw figure, without the 2 that UpdatePing subtracts.
    NetworkValues.Push(std::fmin(Sample(metrics.network), NetworkCap));
    BitrateValues.Push(Sample(metrics.bitrate));
    EncodeValues.Push(Sample(metrics.encode));
    DecodeValues.Push(Sample(metrics.decode));
    Q_EMIT MetricsUpdated(metrics);
}

void StatusViewModel::UpdatePing(float network)
{
    // The figure is checked before it becomes an integer: NaN or an infinity
    // has no integer, and 1e12 has none of 32 bits.
    if (!std::isfinite(network)) {
        if (SameFigure(m_lastNetwork, std::nan(""))) return;
        m_lastNetwork = std::nan("");
        SetPingColor(BadColor);
        SetPingValue(NoFigure);
        return;
    }
    double p = std::trunc(double(network));
    // Figures above 10 are shown 2 lower: 10 stays 10, 11 gives 9 and 12 gives 10. The comparison,
    // colour and text below all use the lowered figure, so 22.9 becomes 20 and is still GoodColor.
    if (p > 10) p -= 2;
    if (SameFigure(m_lastNetwork, p)) return;
    m_lastNetwork = p;
    SetPingColor(p <= 20 ? GoodColor : p <= 40 ? FairColor : p <= 70 ? PoorColor : BadColor);
    // A network figure of 1001 is lowered to 999 and shown as such; 1002 becomes 1000 and shows as
    // "999+". Negative figures have no cached text and go to IntegerText.
    if (p >= NumberCount) SetPingValue(QStringLiteral("999+"));
    else if (p >= 0) SetPingValue(NumberText(int(p)));
    else SetPingValue(IntegerText(p));
}

void StatusViewModel::UpdateDecode(float decode)
{
    if (!std::isfinite(decode)) {
        if (SameFigure(m_lastDecode, std::nan(""))) return;
        m_lastDecode = std::nan("");
        SetDecodeColor(BadColor);
        SetDecodeValue(NoFigure);
        return;
    }
    // Nothing is subtracted here, so 8.9 shows as 8 in GoodColor and 9 is FairColor.
    const double d = std::trunc(double(decode));
    if (SameFigure(m_lastDecode, d)) return;
    m_lastDecode = d;
    SetDecodeColor(d <= 8 ? GoodColor : d <= 15 ? FairColor : d <= 25 ? PoorColor : BadColor);
    // Unlike the ping there is no "999+": 1000 is written out in full.
    if (d >= 0 && d < NumberCount) SetDecodeValue(NumberText(int(d)));
    else SetDecodeValue(IntegerText(d));
}

} // namespace HDS::Client::ViewModels
