#pragma once
// The audio settings of the settings menu: playback and microphone devices,
// the two mute switches and the local microphone test. The device lists are
// read once, when the view model is made; the choices are read from and
// written to the audio settings at each access and handed to the audio
// facade at once (no comparison: the same value writes and pushes again).
// Each page makes its own.

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace HDS::Client::ViewModels {

class AudioViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList InputDevices READ InputDevices WRITE SetInputDevices NOTIFY InputDevicesChanged)
    Q_PROPERTY(QStringList OutputDevices READ OutputDevices WRITE SetOutputDevices NOTIFY OutputDevicesChanged)
    Q_PROPERTY(int InputDeviceIndex READ InputDeviceIndex WRITE SetInputDeviceIndex NOTIFY InputDeviceIndexChanged)
    Q_PROPERTY(int OutputDeviceIndex READ OutputDeviceIndex WRITE SetOutputDeviceIndex NOTIFY OutputDeviceIndexChanged)
    Q_PROPERTY(bool InputMuted READ InputMuted WRITE SetInputMuted NOTIFY InputMutedChanged)
    Q_PROPERTY(bool OutputMuted READ OutputMuted WRITE SetOutputMuted NOTIFY OutputMutedChanged)
    Q_PROPERTY(bool IsTesting READ IsTesting WRITE SetIsTesting NOTIFY IsTestingChanged)
public:
    explicit AudioViewModel(QObject* parent = nullptr);
    // Leaving the page stops a running test.
    ~AudioViewModel() override;

    const QStringList& InputDevices() const { return m_inputDevices; }
    void SetInputDevices(const QStringList& v);
    const QStringList& OutputDevices() const { return m_outputDevices; }
    void SetOutputDevices(const QStringList& v);
    int InputDeviceIndex() const;
    void SetInputDeviceIndex(int i);
    int OutputDeviceIndex() const;
    void SetOutputDeviceIndex(int i);
    bool InputMuted() const;
    // Muting the microphone also ends a running test.
    void SetInputMuted(bool v);
    bool OutputMuted() const;
    void SetOutputMuted(bool v);
    bool IsTesting() const { return m_isTesting; }
    void SetIsTesting(bool v);

    // The test button was clicked (IsTesting already holds the new state):
    // the stored microphone is pushed, then the test starts or stops.
    Q_INVOKABLE void TestMic();
    // The page leaves: a running test stops once.
    Q_INVOKABLE void Unload();

Q_SIGNALS:
    void InputDevicesChanged();
    void OutputDevicesChanged();
    void InputDeviceIndexChanged();
    void OutputDeviceIndexChanged();
    void InputMutedChanged();
    void OutputMutedChanged();
    void IsTestingChanged();

private:
    void StopTest();

    QStringList m_inputDevices;
    QStringList m_outputDevices;
    bool m_isTesting = false;
};

} // namespace HDS::Client::ViewModels
