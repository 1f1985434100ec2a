/* Test controls of the stand-in streaming library. The program never
 * includes this header; tests bind these exports by name. */
#ifndef HDS_CORE_TEST_H
#define HDS_CORE_TEST_H

#include "hds_core.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define HDS_CORE_TEST_API __declspec(dllexport)
#else
#define HDS_CORE_TEST_API __attribute__((visibility("default")))
#endif

/* The calls made so far, one line each ("Name arg1 arg2 ..."), as one
 * NUL-terminated text owned by the library until the next call from the same
 * thread. Sdk_PollEvents is not recorded. */
HDS_CORE_TEST_API const char* CoreTest_CallLog(void);
HDS_CORE_TEST_API void CoreTest_ClearCallLog(void);

/* ---- Simulated host of the session entry points ------------------------ */

/* Where the simulated host stands. */
typedef enum CoreTestHostState {
    CORE_TEST_HOST_IDLE = 0,       /* no attempt; Sdk_GetStatus answers PARSEC_NOT_RUNNING */
    CORE_TEST_HOST_ATTEMPTING = 1, /* attempt open; Sdk_GetStatus answers PARSEC_CONNECTING */
    CORE_TEST_HOST_CONNECTED = 2,  /* connection event delivered; Sdk_GetStatus answers its status */
    CORE_TEST_HOST_ENDED = 3,      /* attempt failed or stream ended; Sdk_GetStatus answers the ending status */
} CoreTestHostState;

/* Back to idle with every control below at its default; the call log is kept. */
HDS_CORE_TEST_API void CoreTest_ResetHost(void);

/* Result of every following Sdk_NewAttempt (default 0). A negative result
 * opens no attempt: the credentials stay zero, no candidate is queued and the
 * host ends with that status until Sdk_Disconnect. */
HDS_CORE_TEST_API void CoreTest_SetNewAttemptResult(int32_t status);

/* The next `count` calls of Sdk_GetStatus answer `status` instead of the
 * host's own, whatever its state; calls queue up in order. The host itself
 * goes on (a forced 99 does not stop the connection from completing). */
HDS_CORE_TEST_API void CoreTest_PushStatus(int32_t status, int32_t count);

/* The host ends the attempt or the stream: from now until Sdk_Disconnect,
 * Sdk_GetStatus answers `status` and no connection event comes. */
HDS_CORE_TEST_API void CoreTest_EndSession(int32_t status);

/* Once the peer connection has begun and a remote candidate arrived, the
 * connection event comes at the poll after `polls` empty polls of
 * Sdk_PollEvents (default 0); a negative count withholds it. */
HDS_CORE_TEST_API void CoreTest_SetConnectionDelay(int32_t polls);

/* Holds the poll that hands out the host's own connection event: with `on`
 * set, that Sdk_PollEvents call marks the host connected and then waits,
 * before it returns the event, until the hold is switched off (or the host is
 * reset). A test uses it to act at the moment the host has connected and the
 * program has not yet seen it. CoreTest_PollHeld is 1 while such a call waits. */
HDS_CORE_TEST_API void CoreTest_HoldConnectionPoll(uint8_t on);
HDS_CORE_TEST_API uint8_t CoreTest_PollHeld(void);

/* Status carried by the host's connection event, and answered by
 * Sdk_GetStatus once connected (default PARSEC_OK). */
HDS_CORE_TEST_API void CoreTest_SetConnectionStatus(int32_t status);

/* Queues a connection event with any state and status; it changes nothing
 * in the host (a state-8 event leaves an attempt open). */
HDS_CORE_TEST_API void CoreTest_QueueConnectionEvent(int32_t state, int32_t status);

/* Queues a copy of any event for Sdk_PollEvents. */
HDS_CORE_TEST_API void CoreTest_QueueEvent(const ParsecClientEvent* event);

/* Queues a user-data message from the host (event kind CLIENT_EVENT_USER_DATA)
 * whose payload Sdk_GetBuffer serves once; null text gives a payload without
 * text (a null buffer). Returns the buffer key of the event. Once the
 * connection event has been polled the host itself queues message 1041 with
 * HDS_CORE_TEST_HOST_MACHINE_SPEC and then 1044 with HDS_CORE_TEST_HOST_GATEWAY.
 * Sdk_Disconnect drops payloads of events not yet polled. */
HDS_CORE_TEST_API int32_t CoreTest_QueueUserData(uint32_t id, const char* text);
#define HDS_CORE_TEST_HOST_MACHINE_SPEC \
    "{\"os\":\"Windows 11 Pro 23H2\",\"cpu\":\"AMD EPYC 7543P 32-Core\",\"gpu\":\"NVIDIA RTX A4000\",\"ram\":\"32 GB\"}"
#define HDS_CORE_TEST_HOST_GATEWAY "gw-hcm-02"

/* The figures of the following status-0 reads, copied as given (not-a-number
 * and negative values too); null brings back the host's own slow waves. */
HDS_CORE_TEST_API void CoreTest_SetFigures(const ParsecStats* stats);

/* A user-data message 1044 from the program during a stream is the host's
 * new line: the host ends the stream with status 18 this many milliseconds
 * later (default 1000; negative: it never does) and greets later
 * connections with the new gateway text instead of HDS_CORE_TEST_HOST_GATEWAY.
 * CoreTest_ResetHost brings back the default text and delay. */
HDS_CORE_TEST_API void CoreTest_SetGatewayDropDelay(int32_t ms);

/* Payloads the program was handed (events polled) and has not fetched, plus
 * buffers fetched with Sdk_GetBuffer and not yet given to Sdk_FreeBuffer. */
HDS_CORE_TEST_API int32_t CoreTest_OutstandingBufferCount(void);

/* What the host holds now. */
HDS_CORE_TEST_API int32_t CoreTest_HostState(void);
/* Remote candidates and peer-connection starts accepted for the open attempt
 * (calls naming another attempt are not counted). */
HDS_CORE_TEST_API int32_t CoreTest_RemoteCandidateCount(void);
HDS_CORE_TEST_API int32_t CoreTest_BeginP2PCount(void);
/* Events queued and not yet polled. */
HDS_CORE_TEST_API int32_t CoreTest_PendingEventCount(void);

/* ---- Audio and gamepad modules ----------------------------------------- */

/* The names Audio_GetDevices writes for one direction (capture 1: inputs,
 * 0: outputs) and the count it returns, taken as given so that a test can
 * make them disagree; the text is cut to fit the caller's buffer. Null names
 * bring back the simulated machine's own devices (two of each, at most the
 * count asked for). */
HDS_CORE_TEST_API void CoreTest_SetAudioDevices(uint8_t capture, const char* names, int32_t count);
/* Audio_Init calls so far. */
HDS_CORE_TEST_API int32_t CoreTest_AudioInitCount(void);
/* Whether the local microphone test (Audio_TestInput) and the capture for
 * the host (Audio_Capture) are on; Audio_Uninit switches both off. */
HDS_CORE_TEST_API uint8_t CoreTest_AudioTesting(void);
HDS_CORE_TEST_API uint8_t CoreTest_AudioCapturing(void);

/* The controllers Gamepad_GetActive lists, copied; a negative count brings
 * back the simulated machine's own two controllers. */
HDS_CORE_TEST_API void CoreTest_SetGamepads(const NativeGamepadInfo* pads, int32_t count);
/* Gamepad_Init calls so far. */
HDS_CORE_TEST_API int32_t CoreTest_GamepadInitCount(void);
/* 1 while the reporting thread runs: from Gamepad_SetTestCallback with a
 * callback until it is given null or Gamepad_Uninit runs. It reports the
 * first listed controller every 10 ms with a changing state. */
HDS_CORE_TEST_API uint8_t CoreTest_GamepadReporting(void);
/* Test reports delivered so far. */
HDS_CORE_TEST_API int32_t CoreTest_GamepadReportCount(void);
/* The reporting thread's own reports: every 10 ms, changing slowly (a new
 * button every 250 ms, the sticks circling in 2 s, the triggers ramping in
 * 2 s) and moving to the next listed controller every 4 s. On by default;
 * off, the thread reports only what a test hands it. */
HDS_CORE_TEST_API void CoreTest_SetGamepadAutoReports(uint8_t on);
/* Switches the thread's own reports off and delivers this one report on the
 * reporting thread; returns after the callback has returned, 1 when it was
 * delivered, 0 when no reporting thread runs. */
HDS_CORE_TEST_API uint8_t CoreTest_GamepadReport(int32_t id, int32_t type, uint16_t buttons, int16_t thumbLX,
                                                 int16_t thumbLY, int16_t thumbRX, int16_t thumbRY,
                                                 uint8_t leftTrigger, uint8_t rightTrigger);

/* What the program last pushed, one "key value" line each, values "on" or
 * "off" or a device name ("(default)" for none): audio.output, audio.input,
 * audio.mute_output, audio.mute_input, audio.mic_test, gamepad.enabled,
 * gamepad.swap_abxy, gamepad.rumble, clipboard.text, clipboard.image,
 * clipboard.image_hq, view.swap_ctrl_cmd. The video view shows the same.
 * The text is owned by the library until the next call from the thread. */
HDS_CORE_TEST_API const char* CoreTest_PushedSettings(void);
/* ---- Decoders, video view, windows and message boxes -------------------- */

/* Replaces the list that Sdk_EnumDecoders reports with `count` entries copied
 * from `decoders`; a negative count brings back the default list. */
HDS_CORE_TEST_API void CoreTest_SetDecoders(const ParsecDecoder* decoders, int32_t count);

/* Delivers a hot key (a Windows virtual-key code) or a clipboard change to the
 * callback that the current view was created with, on a thread of the
 * library's own, as a key press on the view would. Returns once the callback
 * has returned; 0 when no view holds such a callback. */
HDS_CORE_TEST_API uint8_t CoreTest_PressHotKey(int32_t keyCode);
HDS_CORE_TEST_API uint8_t CoreTest_ChangeClipboard(void);

/* The video view: whether one exists, whether its session runs, whether it
 * has a window of its own inside the parent, and how many frames that window
 * has drawn so far. */
HDS_CORE_TEST_API uint8_t CoreTest_ViewExists(void);
HDS_CORE_TEST_API uint8_t CoreTest_ViewSessionRunning(void);
HDS_CORE_TEST_API uint8_t CoreTest_ViewHasWindow(void);
HDS_CORE_TEST_API int32_t CoreTest_ViewFramesDrawn(void);

/* The value behind the full-screen flag that Window_Setup was given, -1
 * before Window_Setup (or after Window_Close). */
HDS_CORE_TEST_API int32_t CoreTest_FullscreenFlag(void);
/* Forgets every window's maximized state. */
HDS_CORE_TEST_API void CoreTest_ResetWindows(void);

/* What Core_ConfirmMessageBox answers when no box can be shown (default 0,
 * not confirmed). */
HDS_CORE_TEST_API void CoreTest_SetConfirmAnswer(int32_t answer);
/* Shows the message boxes on the offscreen platform too (default 0: there
 * they go to standard error), so that tests can answer them. */
HDS_CORE_TEST_API void CoreTest_ShowBoxesOffscreen(uint8_t on);

#ifdef __cplusplus
}
#endif

#endif
