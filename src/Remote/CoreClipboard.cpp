/*
 * Moves copied files in both directions through one pasteboard. A timer tick or a clipboard report
 * leads to CheckClipboardForFiles, which claims the new change count and posts OfferTask to send a
 * manifest to the host. A manifest from the host runs ReceiveTask, which downloads, fills the
 * pasteboard and records the resulting count so that the files do not bounce back. The poll timer
 * and the map of receives are touched on the UI thread, and PostToUi brings other callers there.
 */
#include "Remote/CoreClipboard.h"

#include "Core/Config.h"
#include "Core/Log.h"
#include "Remote/CoreRemote.h"
#include "Remote/CoreViewport.h"
#include "Remote/NativeCore.h"
#include "Remote/ShellHost.h"
#include "RemoteCopy/FileReceiver.h"
#include "RemoteCopy/Manager.h"
#include "RemoteCopy/Pasteboard.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace HDS::Client {

using RemoteCopy::Manager;
using RemoteCopy::Pasteboard;

namespace {

// The pasteboard change count already dealt with; a different current count means something new
// was copied.
std::atomic<int64_t> g_seqnum{0};
// Turns null by itself if the application, its parent, deletes the timer first.
QPointer<QTimer> g_clipPoll;
std::once_flag g_settingsOnce;
std::atomic<bool> g_textEnabled{true}, g_imageEnabled{false}, g_fileEnabled{false}, g_hqImage{false};
// Receives in flight by offer id, so that the host's cancel or the end of the
// stream can stop them.
std::map<QString, Http::CancelToken> g_receives;

constexpr int TipMs = 5000;

void LoadSettings()
{
    // The setters load first too. Otherwise a first read after a set would copy the configuration
    // over the value just set.
    std::call_once(g_settingsOnce, [] {
        const auto& c = Config::Clipboard();
        g_textEnabled = c.TextEnabled, g_imageEnabled = c.ImageEnabled, g_fileEnabled = c.FileEnabled,
        g_hqImage = c.PreserveQuality;
    });
}

// Queued even when the caller is already on the UI thread, so fn runs after the current call has
// returned. Without an application object it is dropped.
void PostToUi(std::function<void()> fn)
{
    if (auto* app = QCoreApplication::instance()) QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

} // namespace

void CoreClipboard::SendMessage(uint32_t number, const QString& text)
{
    // The named array keeps the bytes alive until the native call returns.
    const QByteArray utf8 = text.toUtf8();
    HDS_NATIVE(Sdk_SendMessageText)(number, utf8.constData(), -1);
}

void CoreClipboard::SetConfig(bool text, bool image, bool imageHighQuality)
{
    HDS_NATIVE(Clipboard_SetConfig)(text ? 1 : 0, image ? 1 : 0, imageHighQuality ? 1 : 0);
}

void CoreClipboard::InitClipboardPoll()
{
    PostToUi([] {
        // A second start while a timer exists keeps that timer and its count.
        if (g_clipPoll) return;
        Pasteboard::Watch();
        // What is on the clipboard when polling starts is not offered. With a count of 7 here, the
        // first offer needs a count of 8.
        g_seqnum = Pasteboard::ChangeCount();
        auto* timer = new QTimer(QCoreApplication::instance());
        timer->setInterval(PollInterval);
        QObject::connect(timer, &QTimer::timeout, [] { CheckClipboardForFiles(); });
        timer->start();
        g_clipPoll = timer;
    });
}

void CoreClipboard::StopClipboardPoll()
{
    PostToUi([] {
        // The pointer is cleared at once, without waiting for the deferred deletion, so a start
        // posted right after this one creates a new timer.
        if (g_clipPoll) g_clipPoll->deleteLater();
        g_clipPoll = nullptr;
        // A stream that ends takes its receives with it.
        for (auto& [id, token] : g_receives) token.Cancel();
    });
}

bool CoreClipboard::IsPolling() { return !g_clipPoll.isNull(); }

void CoreClipboard::WhenUpdate()
{
    // The clipboard may only be read on the UI thread.
    PostToUi([] { CheckClipboardForFiles(); });
}

void CoreClipboard::CheckClipboardForFiles()
{
    const int64_t count = Pasteboard::ChangeCount();
    int64_t seen = g_seqnum.load();
    // One change gives at most one offer, whoever looks first.
    if (count == seen || !g_seqnum.compare_exchange_strong(seen, count)) return;
    // The change is already claimed at this point, so files copied while the setting is off are
    // not offered when it is turned on later. With 7 seen and 8 current, the exchange stores 8 and
    // the next look returns early.
    if (!Config::Clipboard().FileEnabled || Pasteboard::FilePaths().isEmpty()) return;
    PostToUi([] { OfferTask(); });
}

void CoreClipboard::OfferTask()
{
    // Read again because the clipboard may have changed since the check that posted this task.
    const QStringList paths = Pasteboard::FilePaths();
    if (paths.isEmpty()) return;
    QString id;
    try {
        // A refusal or an exception ends the attempt here, before any message has gone to the
        // host.
        if (!Manager::OfferFiles(paths, MAX_FILE_COUNT, MAX_FILE_SIZE, QString(), id)) return;
    } catch (const std::exception& e) {
        Log::Warn("Could not offer the copied files: {0}", std::string(e.what()));
        return;
    }
    const std::optional<std::string> manifest = Manager::GetOfferManifest(id);
    if (manifest && !manifest->empty()) SendMessage(FileOfferMessage, QString::fromStdString(*manifest));
}

void CoreClipboard::AttachToRemote()
{
    // The video view reports clipboard changes it sees while it has focus.
    CoreViewport::SetClipboardHandler([] { WhenUpdate(); });
    // The handlers are matched by position: offer, upload begin, cancel. All take one string, so
    // swapping two would still compile.
    CoreRemote::SetFileMessageHandlers({
        [](const QString& manifest) { ReceiveFiles(manifest); },
        [](const QString& offerId) {
            // The upload keeps itself alive until it ends.
            [](QString id) -> QCoro::Task<void> { co_await BeginUploadFiles(id); }(offerId);
        },
        [](const QString& offerId) { CancelUploadFiles(offerId); },
    });
}

void CoreClipboard::ReceiveFiles(const QString& manifest)
{
    if (!Config::Clipboard().FileEnabled) return;
    // The manifest is copied because the reference may not last until the posted call. The
    // coroutine lambda takes it as a parameter, since parameters live in the coroutine's frame
    // while captures would die with the temporary lambda.
    PostToUi([manifest] {
        // The task keeps itself alive until it ends.
        [](QString m) -> QCoro::Task<void> { co_await ReceiveTask(std::move(m)); }(manifest);
    });
}

QCoro::Task<bool> CoreClipboard::ReceiveTask(QString manifest)
{
    const Http::CancelToken token = Http::CancelToken::Create();
    QString id;
    std::optional<std::vector<RemoteCopy::FileSource>> files =
        Manager::DownloadSession(manifest.toStdString(), token, id);
    if (!files || id.isEmpty()) {
        // Refused (another relay, a manifest that fails its checks): the host
        // drops its offer when the id can be read, and the user learns why no
        // files came.
        if (const std::optional<QString> offered = Manager::OfferIdOf(manifest.toStdString()))
            SendMessage(FileUploadCancelMessage, *offered);
        ShellHost::PostTip(RemoteCopy::FileReceiver::CannotReceiveText, TipMs);
        co_return false;
    }
    // The first receive keeps its entry and carries on. No cancel message goes out, because it
    // would name the offer still being received.
    if (g_receives.count(id)) co_return false; // the same offer twice
    if (!Pasteboard::Available()) {
        // Nowhere to put the files: the host drops its offer.
        SendMessage(FileUploadCancelMessage, id);
        ShellHost::PostTip(RemoteCopy::FileReceiver::CannotReceiveText, TipMs);
        co_return false;
    }
    // Stored before the wait below, so that a cancel or a stream end arriving while the task is
    // suspended finds the token.
    g_receives[id] = token;
    auto start = [id] { SendMessage(FileUploadBeginMessage, id); };
    auto end = [id] { SendMessage(FileUploadCancelMessage, id); };
    const RemoteCopy::FileReceiver::Result result = co_await RemoteCopy::FileReceiver::Receive(
        std::move(*files), start, end, token, RemoteCopy::FileReceiver::ReceiveRoot());
    // Removed on success and failure alike; a leftover entry would make a later offer with this id
    // look like a duplicate.
    g_receives.erase(id);
    if (!result.ok) {
        // A cancelled receive ends quietly; the tip is for failures.
        if (!token.IsCancelled()) ShellHost::PostTip(result.error, TipMs);
        co_return false;
    }
    // Nothing is awaited between this write and storing the count, so no poll tick on this thread
    // can run in between and take the files for a new copy.
    Pasteboard::SetFilePaths(result.topLevel);
    // What we just put there is not offered back to the host.
    g_seqnum = Pasteboard::ChangeCount();
    Log::Info("Received {0} files from the remote PC", static_cast<int>(result.topLevel.size()));
    co_return true;
}

QCoro::Task<bool> CoreClipboard::BeginUploadFiles(const QString& offerId) { return Manager::UploadSession(offerId); }

void CoreClipboard::CancelUploadFiles(const QString& offerId)
{
    Manager::CancelOffer(offerId);
    // The id may belong to either direction, so the receives are searched as well. The entry stays
    // until ReceiveTask itself removes it.
    if (auto it = g_receives.find(offerId); it != g_receives.end()) it->second.Cancel();
}

void CoreClipboard::SetTextEnabled(bool value) { LoadSettings(), g_textEnabled = value; }
void CoreClipboard::SetImageEnabled(bool value) { LoadSettings(), g_imageEnabled = value; }
void CoreClipboard::SetFileEnabled(bool value) { LoadSettings(), g_fileEnabled = value; }
void CoreClipboard::SetPreserveQuality(bool value) { LoadSettings(), g_hqImage = value; }
bool CoreClipboard::TextEnabled() { return LoadSettings(), g_textEnabled.load(); }
bool CoreClipboard::ImageEnabled() { return LoadSettings(), g_imageEnabled.load(); }
bool CoreClipboard::FileEnabled() { return LoadSettings(), g_fileEnabled.load(); }
bool CoreClipboard::PreserveQuality() { return LoadSettings(), g_hqImage.load(); }

void CoreClipboard::Clipboard_SetConfig(bool text, bool image, bool highQualityImage)
{
    HDS_NATIVE(Clipboard_SetConfig)(text ? 1 : 0, image ? 1 : 0, highQualityImage ? 1 : 0);
}

void CoreClipboard::ResetForTesting()
{
    // Deleted immediately, not deferred, so no further tick can run after the reset.
    if (g_clipPoll) delete g_clipPoll.data();
    g_clipPoll = nullptr;
    for (auto& [id, token] : g_receives) token.Cancel();
    g_seqnum = 0;
}

} // namespace HDS::Client
