/*
 * Links an audio settings page to the stored configuration and to CoreAudio. Device choices and
 * mute flags live in Config alone: the getters read them there, and the setters store first, then
 * notify, then pass the value to CoreAudio. Only the device lists and the test flag are kept here.
 */
#include "ViewModels/AudioViewModel.h"

#include "Core/Config.h"
#include "Remote/CoreAudio.h"

#include <optional>

namespace HDS::Client::ViewModels {

namespace {
// Entry 0 stands for the default device. Both no stored name and a name missing from the list give
// 0, and the stored name is left untouched: in a list of three, the last name gives 2 and an
// unknown one 0.
int IndexOf(const QStringList& list, const std::optional<QString>& stored)
{
    if (!stored) return 0;
    const qsizetype i = list.indexOf(*stored); // exact, case-sensitive
    return i < 0 ? 0 : static_cast<int>(i);
}

// The name chosen at index i (none for the default entry), or no choice for
// an index outside the list.
std::optional<std::optional<QString>> Choice(const QStringList& list, int i)
{
    // Tested before the range, so the default can be chosen even from an empty list. The inner
    // empty value means the default, the outer one a rejected index.
    if (i == 0) return std::optional<QString>();
    if (i < 0 || i >= list.size()) return std::nullopt;
    return std::optional<QString>(list.at(i));
}
} // namespace

AudioViewModel::AudioViewModel(QObject* parent) : QObject(parent)
{
    SetInputDevices(CoreAudio::GetDevices(true));
    SetOutputDevices(CoreAudio::GetDevices(false));
}

AudioViewModel::~AudioViewModel()
{
    // Nothing listens any more: stop the test without notifying.
    if (m_isTesting) CoreAudio::TestInput(false);
}

void AudioViewModel::SetInputDevices(const QStringList& v)
{
    if (m_inputDevices == v) return;
    m_inputDevices = v;
    Q_EMIT InputDevicesChanged();
}

void AudioViewModel::SetOutputDevices(const QStringList& v)
{
    if (m_outputDevices == v) return;
    m_outputDevices = v;
    Q_EMIT OutputDevicesChanged();
}

int AudioViewModel::InputDeviceIndex() const { return IndexOf(m_inputDevices, Config::Audio().InputDevice); }
int AudioViewModel::OutputDeviceIndex() const { return IndexOf(m_outputDevices, Config::Audio().OutputDevice); }

void AudioViewModel::SetInputDeviceIndex(int i)
{
    const auto name = Choice(m_inputDevices, i);
    // An index such as -1, which a combo box reports with nothing selected, keeps the stored
    // device.
    if (!name) return;
    // Stored before the signal, because a binding that reacts reads the index back from Config.
    Config::Audio().InputDevice = *name;
    Q_EMIT InputDeviceIndexChanged();
    CoreAudio::SetInputDevice(*name);
}

void AudioViewModel::SetOutputDeviceIndex(int i)
{
    const auto name = Choice(m_outputDevices, i);
    if (!name) return;
    Config::Audio().OutputDevice = *name;
    Q_EMIT OutputDeviceIndexChanged();
    CoreAudio::SetOutputDevice(*name);
}

bool AudioViewModel::InputMuted() const { return Config::Audio().InputMuted; }
bool AudioViewModel::OutputMuted() const { return Config::Audio().OutputMuted; }

void AudioViewModel::SetInputMuted(bool v)
{
    // There is no comparison with the old value: setting the same one again still notifies and
    // reaches CoreAudio.
    Config::Audio().InputMuted = v;
    Q_EMIT InputMutedChanged();
    CoreAudio::MuteInput(v);
    // The test button is disabled while the microphone is off: a test left
    // running could not be stopped from the page.
    if (v) StopTest();
}

void AudioViewModel::SetOutputMuted(bool v)
{
    Config::Audio().OutputMuted = v;
    Q_EMIT OutputMutedChanged();
    CoreAudio::MuteOutput(v);
}

// Changes only the flag; capture starts or stops when TestMic passes it on.
void AudioViewModel::SetIsTesting(bool v)
{
    if (m_isTesting == v) return;
    m_isTesting = v;
    Q_EMIT IsTestingChanged();
}

// Expects the flag to be set already: true starts the test, false ends it. The stored device is
// applied first, so the test uses the current choice.
void AudioViewModel::TestMic()
{
    CoreAudio::SetInputDevice(Config::Audio().InputDevice);
    CoreAudio::TestInput(m_isTesting);
}

void AudioViewModel::Unload() { StopTest(); }

void AudioViewModel::StopTest()
{
    // Without a running test this does nothing, so muting and unloading can call it at any time.
    if (!m_isTesting) return;
    CoreAudio::TestInput(false);
    SetIsTesting(false);
}

} // namespace HDS::Client::ViewModels
