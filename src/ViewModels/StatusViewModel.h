#pragma once
// The live figures of the running stream: decoder and stream flags, renderer
// flags, zoom, relay, recording, ping and decode figures with their colours,
// and four rolling series of the last 50 samples. One shared instance on the
// UI thread; QML reaches it as the singleton StatusViewModel. The remote view
// resets it at every attempt and feeds it every status report; the app bar,
// the overlay and the statistics popup show it.

#include "Remote/CoreRemote.h"
#include "ViewModels/MetricSeries.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QJSEngine;

namespace HDS::Client::ViewModels {

class StatusViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString Decoder READ Decoder WRITE SetDecoder NOTIFY DecoderChanged)
    Q_PROPERTY(bool H265 READ H265 WRITE SetH265 NOTIFY H265Changed)
    Q_PROPERTY(bool C444 READ C444 WRITE SetC444 NOTIFY C444Changed)
    Q_PROPERTY(bool HardwareFrame READ HardwareFrame WRITE SetHardwareFrame NOTIFY HardwareFrameChanged)
    Q_PROPERTY(bool DX12 READ DX12 WRITE SetDX12 NOTIFY DX12Changed)
    Q_PROPERTY(bool VSync READ VSync WRITE SetVSync NOTIFY VSyncChanged)
    Q_PROPERTY(int ZoomLevel READ ZoomLevel WRITE SetZoomLevel NOTIFY ZoomLevelChanged)
    Q_PROPERTY(bool HasZoom READ HasZoom NOTIFY HasZoomChanged)
    Q_PROPERTY(bool Relaying READ Relaying WRITE SetRelaying NOTIFY RelayingChanged)
    Q_PROPERTY(bool IsRecording READ IsRecording WRITE SetIsRecording NOTIFY IsRecordingChanged)
    Q_PROPERTY(QString PingValue READ PingValue WRITE SetPingValue NOTIFY PingValueChanged)
    Q_PROPERTY(QColor PingColor READ PingColor WRITE SetPingColor NOTIFY PingColorChanged)
    Q_PROPERTY(QString DecodeValue READ DecodeValue WRITE SetDecodeValue NOTIFY DecodeValueChanged)
    Q_PROPERTY(QColor DecodeColor READ DecodeColor WRITE SetDecodeColor NOTIFY DecodeColorChanged)
public:
    static StatusViewModel* Instance();
    static StatusViewModel* create(QQmlEngine*, QJSEngine*);

    static inline const QColor ResetColor = QColor::fromRgba(0xFFD3D3D3);
    static inline const QColor GoodColor = QColor::fromRgba(0xFF00FF00);
    static inline const QColor FairColor = QColor::fromRgba(0xFFADFF2F);
    static inline const QColor PoorColor = QColor::fromRgba(0xFFFFD700);
    static inline const QColor BadColor = QColor::fromRgba(0xFFFF4500);
    // Network samples above this are stored as it.
    static constexpr float NetworkCap = 999.0f;
    // Texts of 0 to NumberCount - 1, built once.
    static constexpr int NumberCount = 1000;
    // A figure that is not a number shows as this text in BadColor.
    static inline const QString NoFigure = QStringLiteral("-");

    const QString& Decoder() const { return m_decoder; }
    void SetDecoder(const QString& v);
    bool H265() const { return m_h265; }
    void SetH265(bool v);
    bool C444() const { return m_c444; }
    void SetC444(bool v);
    bool HardwareFrame() const { return m_hardwareFrame; }
    void SetHardwareFrame(bool v);
    bool DX12() const { return m_dx12; }
    void SetDX12(bool v);
    bool VSync() const { return m_vsync; }
    void SetVSync(bool v);
    int ZoomLevel() const { return m_zoomLevel; }
    // Notifies ZoomLevel, then HasZoom.
    void SetZoomLevel(int v);
    // Neither 0 (stretched) nor 100.
    bool HasZoom() const { return m_zoomLevel != 0 && m_zoomLevel != 100; }
    bool Relaying() const { return m_relaying; }
    void SetRelaying(bool v);
    bool IsRecording() const { return m_isRecording; }
    void SetIsRecording(bool v);
    const QString& PingValue() const { return m_pingValue; }
    void SetPingValue(const QString& v);
    QColor PingColor() const { return m_pingColor; }
    void SetPingColor(const QColor& v);
    const QString& DecodeValue() const { return m_decodeValue; }
    void SetDecodeValue(const QString& v);
    QColor DecodeColor() const { return m_decodeColor; }
    void SetDecodeColor(const QColor& v);

    // Figures back to "0" in the reset colour and the series to zeros, in
    // place (a new connection attempt); MetricsReset tells the holders of
    // the series.
    void ResetMetrics();
    // One status report of the stream: flags, ping and decode figures (a
    // text or colour changes only when the truncated figure does), then the
    // four series, then MetricsUpdated.
    void UpdateMetrics(const CoreRemote::Metrics& metrics);

    // The rolling series, oldest sample first; they raise nothing.
    MetricSeries NetworkValues;
    MetricSeries BitrateValues;
    MetricSeries EncodeValues;
    MetricSeries DecodeValues;

    // The cached text of 0..999.
    static const QString& NumberText(int value);

Q_SIGNALS:
    void DecoderChanged();
    void H265Changed();
    void C444Changed();
    void HardwareFrameChanged();
    void DX12Changed();
    void VSyncChanged();
    void ZoomLevelChanged();
    void HasZoomChanged();
    void RelayingChanged();
    void IsRecordingChanged();
    void PingValueChanged();
    void PingColorChanged();
    void DecodeValueChanged();
    void DecodeColorChanged();
    // After every UpdateMetrics, with the figures it read (valid only
    // during the call).
    void MetricsUpdated(const HDS::Client::CoreRemote::Metrics& metrics);
    // After ResetMetrics zeroed the series.
    void MetricsReset();

private:
    StatusViewModel();
    void UpdatePing(float network);
    void UpdateDecode(float decode);

    QString m_decoder;
    bool m_h265 = false;
    bool m_c444 = false;
    bool m_hardwareFrame = false;
    bool m_dx12 = false;
    bool m_vsync = false;
    int m_zoomLevel = 0;
    bool m_relaying = false;
    bool m_isRecording = false;
    QString m_pingValue = QStringLiteral("0");
    QColor m_pingColor = ResetColor;
    QString m_decodeValue = QStringLiteral("0");
    QColor m_decodeColor = ResetColor;
    // The truncated figures shown last; none after a reset, NaN for "-".
    std::optional<double> m_lastNetwork;
    std::optional<double> m_lastDecode;
};

} // namespace HDS::Client::ViewModels
