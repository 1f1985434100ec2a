#pragma once
// Copied files between this machine and the remote PC while a stream runs.
// Files the user copies here are offered to the host (user-data 1007) through
// the relay file copy; the host's 1008 starts the upload of one of our
// offers and its 1009 cancels it; the host's own 1007 is received into a
// private folder and put on the clipboard. Whether files move at all follows
// the clipboard setting "file" at the moment of each decision.
//
// Threading: everything runs on the UI thread except WhenUpdate (the native
// view's callback, any thread), which posts there.

#include "Net/Http/CancelToken.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>

namespace HDS::Client {

class CoreClipboard {
public:
    static constexpr int32_t MAX_FILE_COUNT = 50;
    static constexpr int64_t MAX_FILE_SIZE = 1073741824;
    static constexpr std::chrono::milliseconds PollInterval{1000};

    static constexpr uint32_t FileOfferMessage = 1007;
    static constexpr uint32_t FileUploadBeginMessage = 1008;
    static constexpr uint32_t FileUploadCancelMessage = 1009;

    static void InitClipboardPoll();
    static void StopClipboardPoll();
    static bool IsPolling();
    // The library's clipboard switches (text, images, images at full
    // quality): Clipboard_SetConfig.
    static void SetConfig(bool text, bool image, bool imageHighQuality);

    // The native view's clipboard-change callback.
    static void WhenUpdate();
    // One look at the clipboard; offers newly copied files. UI thread.
    static void CheckClipboardForFiles();

    // Entry points of the user-data dispatch (texts present and not empty).
    // Routes the host's file messages (1007, 1008, 1009) from the remote
    // facade's event pump, and the video view's clipboard-change reports, to
    // this facade.
    static void AttachToRemote();
    static void ReceiveFiles(const QString& manifest); // 1007 from the host
    static QCoro::Task<bool> BeginUploadFiles(const QString& offerId); // 1008
    static void CancelUploadFiles(const QString& offerId); // 1009

    // The receive task of one host offer; ReceiveFiles starts it. True when
    // the files reached the clipboard.
    static QCoro::Task<bool> ReceiveTask(QString manifest);

    static void SetTextEnabled(bool value);
    static void SetImageEnabled(bool value);
    static void SetFileEnabled(bool value);
    static void SetPreserveQuality(bool value);
    static bool TextEnabled();
    static bool ImageEnabled();
    static bool FileEnabled();
    static bool PreserveQuality();

    // The library's clipboard switches.
    static void Clipboard_SetConfig(bool text, bool image, bool highQualityImage);

    static void ResetForTesting();

private:
    static void OfferTask();
    static void SendMessage(uint32_t number, const QString& text);
};

} // namespace HDS::Client
