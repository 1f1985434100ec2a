#pragma once
// The gamepad page: the three forwarding switches (read from and written to
// the gamepad settings at each access, pushed to the library on every set)
// and the live controller test. While the page is loaded the view model is
// the facade's one test listener; the facade hands it each report on the UI
// thread, in order, and every report is applied: the marker flags, the stick
// dots, the trigger readouts, the controller's name and number, and the
// picture layout, which follows the reported controller type while the
// selector shows "(auto)".

#include "Remote/CoreGamepad.h"

#include <QObject>
#include <QPointF>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace HDS::Client::ViewModels {

#define HDS_GAMEPAD_FLAG(Name)                                                                                         \
    Q_PROPERTY(bool Name READ Name NOTIFY Name##Changed)                                                               \
public:                                                                                                                \
    bool Name() const { return m_##Name; }                                                                             \
    void Set##Name(bool v)                                                                                             \
    {                                                                                                                  \
        if (m_##Name == v) return;                                                                                     \
        m_##Name = v;                                                                                                  \
        Q_EMIT Name##Changed();                                                                                        \
    }                                                                                                                  \
    Q_SIGNAL void Name##Changed();                                                                                     \
                                                                                                                       \
private:                                                                                                               \
    bool m_##Name = false;

class GamepadViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled NOTIFY EnabledChanged)
    Q_PROPERTY(bool AllowRumble READ AllowRumble WRITE SetAllowRumble NOTIFY AllowRumbleChanged)
    Q_PROPERTY(bool SwapABXY READ SwapABXY WRITE SetSwapABXY NOTIFY SwapABXYChanged)
    Q_PROPERTY(QString Id READ Id NOTIFY IdChanged)
    Q_PROPERTY(QString Name READ Name NOTIFY NameChanged)
    Q_PROPERTY(bool Connected READ Connected NOTIFY ConnectedChanged)
    // The picture and marker layout: "xbox", "ps4", "ps5", "stadia" or "switch".
    Q_PROPERTY(QString Layout READ Layout NOTIFY LayoutChanged)
    Q_PROPERTY(QUrl Preview READ Preview NOTIFY LayoutChanged)
    // Marker name -> its top-left point on the 500 x 400 canvas of the layout.
    Q_PROPERTY(QVariantMap Markers READ Markers NOTIFY LayoutChanged)
    // The selector's entry: 0 "(auto)", 1..5 a fixed layout, -1 none.
    Q_PROPERTY(int LayoutIndex READ LayoutIndex WRITE SetLayoutIndex NOTIFY LayoutIndexChanged)
    Q_PROPERTY(QPointF ThumbLOffset READ ThumbLOffset NOTIFY ReportApplied)
    Q_PROPERTY(QPointF ThumbROffset READ ThumbROffset NOTIFY ReportApplied)
    Q_PROPERTY(QString L2Value READ L2Value NOTIFY ReportApplied)
    Q_PROPERTY(QString R2Value READ R2Value NOTIFY ReportApplied)
    HDS_GAMEPAD_FLAG(ThumbL)
    HDS_GAMEPAD_FLAG(ThumbLB)
    HDS_GAMEPAD_FLAG(ThumbR)
    HDS_GAMEPAD_FLAG(ThumbRB)
    HDS_GAMEPAD_FLAG(ButtonA)
    HDS_GAMEPAD_FLAG(ButtonB)
    HDS_GAMEPAD_FLAG(ButtonX)
    HDS_GAMEPAD_FLAG(ButtonY)
    HDS_GAMEPAD_FLAG(ButtonBack)
    HDS_GAMEPAD_FLAG(ButtonStart)
    HDS_GAMEPAD_FLAG(L1)
    HDS_GAMEPAD_FLAG(R1)
    HDS_GAMEPAD_FLAG(L2)
    HDS_GAMEPAD_FLAG(R2)
    HDS_GAMEPAD_FLAG(DPadUp)
    HDS_GAMEPAD_FLAG(DPadDown)
    HDS_GAMEPAD_FLAG(DPadLeft)
    HDS_GAMEPAD_FLAG(DPadRight)

public:
    using Device = CoreGamepad::Device;

    explicit GamepadViewModel(QObject* parent = nullptr);
    ~GamepadViewModel() override;

    bool Enabled() const;
    void SetEnabled(bool v);
    bool AllowRumble() const;
    void SetAllowRumble(bool v);
    bool SwapABXY() const;
    void SetSwapABXY(bool v);

    const QString& Id() const { return m_id; }
    void SetId(const QString& v);
    const QString& Name() const { return m_name; }
    void SetName(const QString& v);
    bool Connected() const { return !m_id.isEmpty(); }

    const QString& Layout() const { return m_layout; }
    QUrl Preview() const;
    QVariantMap Markers() const;
    int LayoutIndex() const { return m_layoutIndex; }
    // The selector's choice (a change of the selection applies its layout).
    void SetLayoutIndex(int index);
    QPointF ThumbLOffset() const { return m_thumbLOffset; }
    QPointF ThumbROffset() const { return m_thumbROffset; }
    const QString& L2Value() const { return m_l2Value; }
    const QString& R2Value() const { return m_r2Value; }
    // The type of the last report, or of the first listed controller on load.
    Device LastCType() const { return m_lastCType; }

    // The page is shown: "(auto)" selected, the first listed controller's
    // layout, the switches pushed again, the test listener registered.
    Q_INVOKABLE void Load();
    // The page leaves: the listener is cleared and the library stops
    // reporting (the call returns once its reporting thread has stopped).
    Q_INVOKABLE void Unload();
    // One report, on the UI thread.
    void ApplyReport(const CoreGamepad::State& state);

    // Puts a layout class on the panel; the same class changes nothing.
    void ChangeLayout(const QString& layout);
    void ChangeLayout(Device type);

    static bool GetButton(uint16_t buttons, uint16_t mask) { return (buttons & mask) != 0; }
    // 0..255 as 0..100 percent.
    static float GetPercent(uint8_t value);
    // A stick axis mapped onto [min, max]; throws std::invalid_argument when
    // min > max.
    static double BoundValue(int16_t value, int32_t min, int32_t max);
    static QString GetDeviceName(Device type);
    // The layout class of a controller type.
    static QString LayoutOf(Device type);
    // The pad number with its sign and at least four digits (-3: "-0003").
    static QString FormatId(int32_t id);
    // A trigger readout: the percent with one decimal ("50.2%").
    static QString FormatTrigger(uint8_t value);
    // The layout classes in selector order after "(auto)".
    static const QStringList& LayoutNames();

Q_SIGNALS:
    void EnabledChanged();
    void AllowRumbleChanged();
    void SwapABXYChanged();
    void IdChanged();
    void NameChanged();
    void ConnectedChanged();
    void LayoutChanged();
    void LayoutIndexChanged();
    void ReportApplied();

private:
    QString m_id;
    QString m_name;
    QString m_layout = QStringLiteral("xbox");
    int m_layoutIndex = -1;
    QPointF m_thumbLOffset;
    QPointF m_thumbROffset;
    QString m_l2Value = QStringLiteral("0%");
    QString m_r2Value = QStringLiteral("0%");
    Device m_lastCType = Device::DEFAULT;
    bool m_loaded = false;
};

#undef HDS_GAMEPAD_FLAG

} // namespace HDS::Client::ViewModels
