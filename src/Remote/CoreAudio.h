#pragma once
// The native streaming library's audio module: device lists, the chosen
// playback and capture devices with their mute flags, the local microphone
// test, the microphone capture the host asks for, and notification sounds.
// The module starts at the facade's first use; its shutdown runs at program
// exit, after which the facade makes no further native call.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace HDS::Client {

class CoreAudio {
public:
    // First entry of every device list: the system's default device, which
    // crosses to the library as no name at all.
    static const QString DefaultDevice;

    static QStringList GetOutputDevices() { return GetDevices(false); }
    static QStringList GetInputDevices() { return GetDevices(true); }
    // DefaultDevice, then the names the library lists for the direction
    // (capture true: microphones). UI thread.
    static QStringList GetDevices(bool capture);

    // Absent, empty and DefaultDevice all mean the system default (none).
    static std::optional<QString> NormalizeDevice(const std::optional<QString>& name);

    // Each setter stores one value and pushes the whole group. UI thread.
    static void SetOutputDevice(const std::optional<QString>& name) { SetDevice(name, false); }
    static void SetInputDevice(const std::optional<QString>& name) { SetDevice(name, true); }
    static void SetDevice(const std::optional<QString>& name, bool capture);
    static void MuteOutput(bool mute);
    // Muting the microphone also ends a running capture; unmuting resumes a
    // capture the host still asks for.
    static void MuteInput(bool mute);
    // Sends both devices and both mute flags.
    static void PushConfig();

    // Starts or stops the local microphone test. UI thread.
    static void TestInput(bool test);

    // The host asks for the microphone (true) or releases it (false). The
    // request is kept; the microphone is captured only while neither the
    // user's microphone setting nor the facade's input mute silences it.
    // UI thread.
    static void Audio_Capture(bool start);
    // The microphone is being sent to the host. Any thread.
    static bool IsCapturing();

    // Plays a whole WAV file; an empty one plays nothing. Any thread.
    static void PlayNotification(const QByteArray& wav);

    // Stops the module if it runs, as at exit, and forgets every option, so
    // that the next use starts it again (tests).
    static void ResetForTesting();

private:
    static void EnsureStarted();
    static void ApplyCapture();
    static void Shutdown();
};

} // namespace HDS::Client
