/*
 * Turns the live stream figures of the StatusViewModel singleton into display texts, colours and
 * chart data. Each MetricsUpdated runs UpdateMetrics, which refreshes the texts at once and asks
 * for a chart redraw, while MetricsReset asks for the redraw alone. Redraw copies the rolling
 * series from the singleton, not from the metrics passed in, and the single-shot timer spaces
 * these copies out.
 */
#include "Views/Popups/StatsViewModel.h"

#include "Core/Config.h"
#include "Core/MachineSpec.h"
#include "Utils/PropertyHelpers.h"
#include "ViewModels/StatusViewModel.h"

#include <QLocale>

#include <algorithm>
#include <cfenv>
#include <cmath>

namespace HDS::Client::Views::Popups {

using ViewModels::MetricSeries;
using ViewModels::StatusViewModel;

namespace {

// Entry i is the text of i / 10, so 123 holds 12.3 and the last, 999, holds 99.9. A later change
// of the default locale does not reach these texts.
const QStringList& NumberTable()
{
    // Built once, in the number format of the user at that moment.
    static const QStringList table = [] {
        QStringList texts;
        texts.reserve(StatsViewModel::NumberCacheCount);
        const QLocale locale;
        for (int i = 0; i < StatsViewModel::NumberCacheCount; ++i)
            texts.append(locale.toString(double(float(i) / 10.0f), 'f', 1));
        return texts;
    }();
    return table;
}

// Each limit belongs to the better colour: with 20, 40 and 80, a value of 20 is good, 20.5 fair
// and 81 bad.
QColor ByThresholds(float v, float good, float fair, float poor)
{
    // A non-number fails every comparison: the bad colour.
    if (v <= good) return StatusViewModel::GoodColor;
    if (v <= fair) return StatusViewModel::FairColor;
    if (v <= poor) return StatusViewModel::PoorColor;
    return StatusViewModel::BadColor;
}

template <class Signal>
void Store(StatsViewModel* self, QString& field, QString value, Signal signal)
{
    if (Utils::SetIfChanged(field, std::move(value))) Q_EMIT(self->*signal)();
}

// The step is half the power of ten at or below the padded value. A top of 37 gives 44.4, step 5
// and an axis of 45; 130 gives 156, step 50 and 200. The floor of 10 keeps the logarithm defined
// for an all-zero series.
double AxisMax(double top)
{
    // Room above the highest sample, on a round step.
    const double v = std::max(top * 1.2, 10.0);
    const double step = std::pow(10.0, std::floor(std::log10(v))) / 2;
    return std::ceil(v / step) * step;
}

} // namespace

StatsViewModel::StatsViewModel(QObject* parent)
    : QObject(parent), m_clientCpu(MachineSpec::GetCPU()), m_clientGpu(MachineSpec::GetGPU())
{
    const auto [cpu, gpu] = CoreRemote::GetHostSpecs();
    m_hostCpu = cpu.value_or(QString());
    m_hostGpu = gpu.value_or(QString());
    auto* status = StatusViewModel::Instance();
    connect(status, &StatusViewModel::MetricsUpdated, this, &StatsViewModel::UpdateMetrics);
    // A new stream zeroes the series in place: draw them again.
    connect(status, &StatusViewModel::MetricsReset, this, &StatsViewModel::ScheduleRedraw);
    m_redrawTimer.setSingleShot(true);
    m_redrawTimer.setInterval(RedrawInterval);
    // Requests made while the timer runs merge into one redraw at its end. With requests at 0, 100
    // and 300 ms, the charts are drawn at 0 and about 500 ms. Restarting the timer keeps the
    // interval after that late redraw too; with nothing pending it stops, and the next request
    // draws at once.
    connect(&m_redrawTimer, &QTimer::timeout, this, [this] {
        if (!m_redrawPending) return;
        m_redrawPending = false;
        Redraw();
        m_redrawTimer.start();
    });
    // A popup opened during a stream shows the history at once.
    Redraw();
}

QString StatsViewModel::ToStringNumber(float x)
{
    // Must come before the conversion to int below, which is undefined for a non-number or an
    // infinity.
    if (!std::isfinite(x)) return NoFigure;
    const float scaled = x * 10.0f;
    // Truncated toward zero: -0.05 is still entry 0.
    if (scaled > -1.0f && scaled < float(NumberCacheCount)) return NumberTable().at(int(scaled));
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(double(x), 'f', 1);
}

QString StatsViewModel::LossText() const
{
    if (!std::isfinite(m_lossRate)) return NoFigure;
    // Seven significant digits hide the noise of widening a float: 0.3f becomes 0.3000000119 as a
    // double but prints as 0.3.
    return QLocale().toString(double(m_lossRate), 'g', 7);
}

void StatsViewModel::UpdateMetrics(const CoreRemote::Metrics& m)
{
    float net = m.network;
    // The text and the colour both use the reduced figure: 22 is shown as 20.0 and still counts as
    // good.
    if (net > 10) net -= 2;
    Store(this, m_network, ToStringNumber(net), &StatsViewModel::NetworkChanged);
    Store(this, m_bitrate, ToStringNumber(m.bitrate), &StatsViewModel::BitrateChanged);
    Store(this, m_encode, ToStringNumber(m.encode), &StatsViewModel::EncodeChanged);
    Store(this, m_decode, ToStringNumber(m.decode), &StatsViewModel::DecodeChanged);
    const float frame = m.encode + m.decode;
    Store(this, m_latency, ToStringNumber(frame), &StatsViewModel::LatencyChanged);
    if (Utils::SetIfChanged(m_frameRate, m.fps)) Q_EMIT FrameRateChanged();
    // Percent, one decimal, half to even.
    const float percent = m.lossRate * 100.0f;
    // nearbyint follows the current rounding mode, by default half to even: a rate of 0.0125 is
    // 1.25 percent, scaled to 12.5, rounded to 12 and stored as 1.2. A non-finite value passes
    // through, so that LossText can show "-".
    const float loss = std::isfinite(percent) ? float(std::nearbyint(double(percent) * 10.0) / 10.0) : percent;
    if (Utils::SetIfChanged(m_lossRate, loss)) Q_EMIT LossRateChanged();
    if (Utils::SetIfChanged(m_networkColor, ByThresholds(net, 20, 40, 80))) Q_EMIT NetworkColorChanged();
    if (Utils::SetIfChanged(m_latencyColor, ByThresholds(frame, 20, 30, 40))) Q_EMIT LatencyColorChanged();
    // The format line gets the configured frame rate; the measured one is in FrameRate.
    UpdateDecode(m.decoder, m.h265, m.color444, m.width, m.height, Config::Video().FrameRate);
    ScheduleRedraw();
}

void StatsViewModel::UpdateDecode(const QString& decoder, bool h265, bool color444, int width, int height, int fps)
{
    const QString video = QStringLiteral("[%1] H.26%2 YUV%3")
                              .arg(decoder, h265 ? QStringLiteral("5") : QStringLiteral("4"),
                                   color444 ? QStringLiteral("444") : QStringLiteral("420"));
    const QString specs = QStringLiteral("%1\u00D7%2 @%3fps").arg(width).arg(height).arg(fps);
    // The single | is deliberate: || would skip storing the specs whenever the video text had
    // changed.
    const bool changed = Utils::SetIfChanged(m_video, video) | Utils::SetIfChanged(m_specs, specs);
    if (changed) Q_EMIT VideoChanged();
}

void StatsViewModel::ScheduleRedraw()
{
    if (m_redrawTimer.isActive()) {
        m_redrawPending = true;
        return;
    }
    Redraw();
    m_redrawTimer.start();
}

void StatsViewModel::Redraw()
{
    auto* status = StatusViewModel::Instance();
    // The order must match the indexes used by the NetworkValues to DecodeValues getters and the
    // pairing of the axes below.
    const MetricSeries* sources[4] = {&status->NetworkValues, &status->BitrateValues, &status->EncodeValues,
                                      &status->DecodeValues};
    double tops[4] = {0, 0, 0, 0};
    for (std::size_t s = 0; s < m_series.size(); ++s) {
        QList<qreal>& values = m_series[s];
        values.resize(qsizetype(MetricSeries::Length));
        for (std::size_t i = 0; i < MetricSeries::Length; ++i) {
            values[qsizetype(i)] = sources[s]->At(i);
            // The running top is the first argument, so a non-number compares false and leaves the
            // axis range alone.
            tops[s] = std::max(tops[s], values[qsizetype(i)]);
        }
    }
    // The ping shares its axis with the bitrate, encode with decode.
    m_networkAxisMax = AxisMax(std::max(tops[0], tops[1]));
    m_frameAxisMax = AxisMax(std::max(tops[2], tops[3]));
    ++m_redraws;
    Q_EMIT ChartsChanged();
}

} // namespace HDS::Client::Views::Popups
