#pragma once
// The statistics popup's model: the local and remote machines, the decoder
// and picture format, and the stream's figures as texts and colours,
// recomputed at every MetricsUpdated of the live figures. It also copies the
// four rolling series for the popup's charts, with their axes' ranges, at
// most twice a second.

#include "Remote/CoreRemote.h"
#include "ViewModels/MetricSeries.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <chrono>

namespace HDS::Client::Views::Popups {

class StatsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString Encode READ Encode NOTIFY EncodeChanged)
    Q_PROPERTY(QString Decode READ Decode NOTIFY DecodeChanged)
    Q_PROPERTY(QString Network READ Network NOTIFY NetworkChanged)
    Q_PROPERTY(QColor NetworkColor READ NetworkColor NOTIFY NetworkColorChanged)
    Q_PROPERTY(QString Bitrate READ Bitrate NOTIFY BitrateChanged)
    Q_PROPERTY(QString Latency READ Latency NOTIFY LatencyChanged)
    Q_PROPERTY(QColor LatencyColor READ LatencyColor NOTIFY LatencyColorChanged)
    Q_PROPERTY(int FrameRate READ FrameRate NOTIFY FrameRateChanged)
    Q_PROPERTY(float LossRate READ LossRate NOTIFY LossRateChanged)
    Q_PROPERTY(QString LossText READ LossText NOTIFY LossRateChanged)
    Q_PROPERTY(QString ClientCPU READ ClientCPU CONSTANT)
    Q_PROPERTY(QString ClientGPU READ ClientGPU CONSTANT)
    Q_PROPERTY(QString HostCPU READ HostCPU NOTIFY HostChanged)
    Q_PROPERTY(QString HostGPU READ HostGPU NOTIFY HostChanged)
    Q_PROPERTY(QString Video READ Video NOTIFY VideoChanged)
    Q_PROPERTY(QString Specs READ Specs NOTIFY VideoChanged)
    // The charts' series, oldest first, as of the latest redraw.
    Q_PROPERTY(QList<qreal> NetworkValues READ NetworkValues NOTIFY ChartsChanged)
    Q_PROPERTY(QList<qreal> BitrateValues READ BitrateValues NOTIFY ChartsChanged)
    Q_PROPERTY(QList<qreal> EncodeValues READ EncodeValues NOTIFY ChartsChanged)
    Q_PROPERTY(QList<qreal> DecodeValues READ DecodeValues NOTIFY ChartsChanged)
    // How many values a series holds: the charts' width in values.
    Q_PROPERTY(int ChartLength READ ChartLength CONSTANT)
    Q_PROPERTY(double NetworkAxisMax READ NetworkAxisMax NOTIFY ChartsChanged)
    Q_PROPERTY(double FrameAxisMax READ FrameAxisMax NOTIFY ChartsChanged)
    Q_PROPERTY(int Redraws READ Redraws NOTIFY ChartsChanged)
public:
    static constexpr int NumberCacheCount = 1000;
    // The charts are redrawn at most this often.
    static constexpr std::chrono::milliseconds RedrawInterval{500};
    static inline const QString NoFigure = QStringLiteral("-");

    // Reads the machines and the series, then follows the live figures
    // while it lives.
    explicit StatsViewModel(QObject* parent = nullptr);

    // The one-decimal text of a figure: 0.0 to 99.9 truncated from a table
    // in the user's number format, other figures rounded, "-" for a
    // non-number.
    static QString ToStringNumber(float x);

    const QString& Encode() const { return m_encode; }
    const QString& Decode() const { return m_decode; }
    const QString& Network() const { return m_network; }
    QColor NetworkColor() const { return m_networkColor; }
    const QString& Bitrate() const { return m_bitrate; }
    const QString& Latency() const { return m_latency; }
    QColor LatencyColor() const { return m_latencyColor; }
    int FrameRate() const { return m_frameRate; }
    float LossRate() const { return m_lossRate; }
    QString LossText() const;
    const QString& ClientCPU() const { return m_clientCpu; }
    const QString& ClientGPU() const { return m_clientGpu; }
    const QString& HostCPU() const { return m_hostCpu; }
    const QString& HostGPU() const { return m_hostGpu; }
    const QString& Video() const { return m_video; }
    const QString& Specs() const { return m_specs; }
    const QList<qreal>& NetworkValues() const { return m_series[0]; }
    const QList<qreal>& BitrateValues() const { return m_series[1]; }
    const QList<qreal>& EncodeValues() const { return m_series[2]; }
    const QList<qreal>& DecodeValues() const { return m_series[3]; }
    static int ChartLength() { return int(ViewModels::MetricSeries::Length); }
    double NetworkAxisMax() const { return m_networkAxisMax; }
    double FrameAxisMax() const { return m_frameAxisMax; }
    int Redraws() const { return m_redraws; }

    // The handler of MetricsUpdated.
    void UpdateMetrics(const CoreRemote::Metrics& metrics);
    // The two format lines: "[d] H.265 YUV420" and "1920×1080 @60fps".
    void UpdateDecode(const QString& decoder, bool h265, bool color444, int width, int height, int fps);

Q_SIGNALS:
    void EncodeChanged();
    void DecodeChanged();
    void NetworkChanged();
    void NetworkColorChanged();
    void BitrateChanged();
    void LatencyChanged();
    void LatencyColorChanged();
    void FrameRateChanged();
    void LossRateChanged();
    void HostChanged();
    void VideoChanged();
    void ChartsChanged();

private:
    void ScheduleRedraw();
    void Redraw();

    QString m_encode = NoFigure;
    QString m_decode = NoFigure;
    QString m_network = NoFigure;
    QColor m_networkColor;
    QString m_bitrate = NoFigure;
    QString m_latency = NoFigure;
    QColor m_latencyColor;
    int m_frameRate = 0;
    float m_lossRate = 0;
    QString m_clientCpu;
    QString m_clientGpu;
    QString m_hostCpu;
    QString m_hostGpu;
    QString m_video = NoFigure;
    QString m_specs;
    double m_networkAxisMax = 10;
    double m_frameAxisMax = 10;
    int m_redraws = 0;

    // Network, bitrate, encode, decode.
    std::array<QList<qreal>, 4> m_series;
    QTimer m_redrawTimer;
    bool m_redrawPending = false;
};

} // namespace HDS::Client::Views::Popups
