#pragma once
// The live figures of the running stream that the app bar shows: decoder and
// stream flags, renderer flags, zoom, relay, recording, ping and decode
// figures with their colours. One shared instance on the UI thread; QML
// reaches it as the singleton StatusViewModel. The remote view feeds it.

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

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

    static inline const QColor ResetColor{0xD3, 0xD3, 0xD3};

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

    // Figures back to "0" in the reset colour (a new connection attempt).
    void ResetMetrics();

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

private:
    StatusViewModel();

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
};

} // namespace HDS::Client::ViewModels
