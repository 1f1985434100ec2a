#include "CoreRemote.h"

#include "Core/Log.h"
#include "Remote/CoreAudio.h"
#include "Remote/ParsecBuffer.h"
#include "Remote/ParsecJson.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

namespace HDS::Client {

namespace {

using Http::CancelToken;

// ---- Subscribers: copied on change, read without holding the lock ----------

template <class Fn> class Subscribers {
public:
    CoreRemote::SubscriptionId Add(Fn fn)
    {
        std::lock_guard lock(m_mutex);
        auto next = std::make_shared<List>(*m_list);
        const auto id = ++m_nextId;
        next->emplace_back(id, std::move(fn));
        m_list = std::move(next);
        return id;
    }
    void Remove(CoreRemote::SubscriptionId id)
    {
        std::lock_guard lock(m_mutex);
        auto next = std::make_shared<List>(*m_list);
        std::erase_if(*next, [id](const auto& entry) { return entry.first == id; });
        m_list = std::move(next);
    }
    template <class... Args> void Raise(const Args&... args)
    {
        std::shared_ptr<const List> list;
        {
            std::lock_guard lock(m_mutex);
            list = m_list;
        }
        for (const auto& [id, fn] : *list) {
            try {
                fn(args...);
            } catch (const std::exception& e) {
                Log::Warn("[CR] a subscriber failed: {0}", e.what());
            } catch (...) {
                Log::Warn("[CR] a subscriber failed");
            }
        }
    }
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_list = std::make_shared<List>();
    }

private:
    using List = std::vector<std::pair<CoreRemote::SubscriptionId, Fn>>;
    std::mutex m_mutex;
    std::shared_ptr<const List> m_list = std::make_shared<List>();
    CoreRemote::SubscriptionId m_nextId = 0;
};

Subscribers<CoreRemote::StatusEvent> g_statusChanged;
Subscribers<CoreRemote::MessageEvent> g_messageReceived;

// ---- What the host reported (written by the pump, cleared by Connect) ------

std::mutex g_hostMutex;
std::optional<QString> g_hostCPU;
std::optional<QString> g_hostGPU;
std::optional<QString> g_hostGateway;

// UI thread only.
CoreRemote::FileMessageHandlers g_fileHandlers;

// ---- The stream's jobs -------------------------------------------------------

std::mutex g_timingMutex;
CoreRemote::Timing g_timing;

CoreRemote::Timing CurrentTiming()
{
    std::lock_guard lock(g_timingMutex);
    return g_timing;
}

// Attempts run on a worker of their own, strictly one after the other: the
// next starts only once the previous has ended and closed what it opened, so
// no attempt ever reads the library's events or closes its connection on
// behalf of a newer one. The status loop has a thread of its own too. Neither
// holds a thread of the global pool, which is left to short jobs. Both pools
// are made once and never destroyed; Shutdown ends their threads.
QThreadPool* MakeSingleThreadPool()
{
    auto* pool = new QThreadPool();
    pool->setMaxThreadCount(1);
    return pool;
}
QThreadPool& AttemptWorker()
{
    static QThreadPool* pool = MakeSingleThreadPool();
    return *pool;
}
QThreadPool& StatusWorker()
{
    static QThreadPool* pool = MakeSingleThreadPool();
    return *pool;
}

// Guards everything below. Native calls made under it: Sdk_SendWakeup,
// Sdk_SendRelease and (through Parsec::Disconnect, whose lock is only ever
// taken inside this one) Sdk_Disconnect.
std::mutex g_jobMutex;
// Bumped by every Connect and Disconnect: an attempt that finishes after
// either starts no jobs.
uint64_t g_generation = 0;
// The generation of the newest Connect: only that attempt may close the
// library connection when it fails.
uint64_t g_connectGeneration = 0;
CancelToken g_attemptCancel;
// Jobs queued on the attempt worker and not yet ended (attempts and the
// closes queued behind them).
int32_t g_attemptJobs = 0;
// The running stream's two jobs.
CancelToken g_canceller;
bool g_streamRunning = false;
QFuture<void> g_statusLoop;
bool g_shutdown = false;

std::atomic<int32_t> g_loopsRunning{0};
std::atomic<int32_t> g_loopsPeak{0};

bool OnUiThread()
{
    const auto* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// The event pump: a 4 ms timer on the UI thread that drains the library's
// events. A message handler may end the stream (or start a new one) from
// inside the dispatch, also from a nested event loop it opens, so the pump is
// never deleted while one of its dispatches is on the stack: a stopped pump
// goes once the outermost dispatch has returned.
class EventPump : public QObject {
public:
    EventPump(CancelToken token, std::chrono::milliseconds interval) : m_token(std::move(token))
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(interval);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
        m_timer.start();
    }

    bool Running() const { return !m_stopped; }

    // Ends the pump: deleted at once when none of its dispatches is on the
    // stack, otherwise once the outermost of them has returned.
    static void Stop(EventPump* pump)
    {
        pump->m_stopped = true;
        pump->m_timer.stop();
        if (pump->m_depth == 0) delete pump;
    }

private:
    void Tick()
    {
        if (m_stopped) return;
        ++m_depth;
        const bool keep = CoreRemote::DispatchEvent(m_token);
        --m_depth;
        if (!keep && !m_stopped) {
            m_stopped = true;
            m_timer.stop();
        }
        if (m_stopped && m_depth == 0) deleteLater();
    }

    CancelToken m_token;
    QTimer m_timer;
    int m_depth = 0;
    bool m_stopped = false;
};

// The current stream's pump; touched on the UI thread only.
QPointer<EventPump> g_pump;

void StopPumpHere()
{
    if (!g_pump) return;
    EventPump* pump = g_pump.data();
    g_pump = nullptr;
    EventPump::Stop(pump);
}

void StartPump(const CancelToken& token)
{
    auto* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [token] {
            // A stream stopped (or replaced) before this ran starts nothing.
            if (token.IsCancelled()) return;
            StopPumpHere();
            g_pump = new EventPump(token, CurrentTiming().Events);
        },
        Qt::QueuedConnection);
}

// Ends the running stream's jobs; the caller holds g_jobMutex. True when a
// stream was running.
bool CancelStreamLocked()
{
    const bool running = g_streamRunning;
    g_streamRunning = false;
    if (g_canceller.CanBeCancelled() && !g_canceller.IsCancelled()) g_canceller.Cancel();
    return running;
}

void ReleaseMicrophone()
{
    // The host's microphone request ends with its stream.
    if (OnUiThread()) {
        CoreAudio::Audio_Capture(false);
    } else if (auto* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, [] { CoreAudio::Audio_Capture(false); }, Qt::QueuedConnection);
    }
}

// Waits for the period, or less when the token fires; false once it fired.
// The waiter's state is shared with the callback, which may still be running
// on the cancelling thread when the wait has already returned.
bool WaitFor(const CancelToken& token, std::chrono::milliseconds period)
{
    struct Waiter {
        std::mutex m;
        std::condition_variable cv;
        bool fired = false;
    };
    auto waiter = std::make_shared<Waiter>();
    CancelToken::Subscription sub(token, [waiter] {
        std::lock_guard lock(waiter->m);
        waiter->fired = true;
        waiter->cv.notify_all();
    });
    {
        std::unique_lock lock(waiter->m);
        waiter->cv.wait_for(lock, period, [&] { return waiter->fired; });
    }
    return !token.IsCancelled();
}

int32_t AfterAttempt(uint64_t generation, const CancelToken& cancel, Parsec::ConnectResult result)
{
    if (!result.Connected) {
        std::lock_guard lock(g_jobMutex);
        // A newer attempt has already closed this one and owns the library now.
        if (generation == g_connectGeneration && !g_shutdown) Parsec::Disconnect();
        return result.Status;
    }

    // The previous stream's loop was cancelled when this Connect began; it is
    // waited for so that two loops never run side by side.
    QFuture<void> previousLoop;
    {
        std::lock_guard lock(g_jobMutex);
        previousLoop = g_statusLoop;
    }
    previousLoop.waitForFinished();

    std::lock_guard lock(g_jobMutex);
    if (generation != g_generation || g_shutdown || cancel.IsCancelled()) {
        // Disconnected, replaced or cancelled while the attempt ran: nothing
        // starts, and the connection the library made is closed again.
        if (generation == g_connectGeneration) Parsec::Disconnect();
        Log::Info("[CR] the connection was given up while it was being made");
        return NETWORK_WRN_TIMEOUT;
    }
    Parsec::WakeUp();
    Parsec::ReleaseInput();
    g_canceller = CancelToken::Create();
    g_streamRunning = true;
    const CancelToken token = g_canceller;
    g_statusLoop = QtConcurrent::run(&StatusWorker(), [token] { CoreRemote::StatusLoop(token); });
    StartPump(token);
    return result.Status;
}

// One queued attempt, on the attempt worker. One cancelled before its turn
// came does not begin; it ends as a cancelled attempt does.
int32_t RunAttempt(uint64_t generation, const Parsec::AttemptRequest& request)
{
    {
        std::lock_guard lock(g_jobMutex);
        if (g_shutdown) return PARSEC_NOT_RUNNING;
    }
    Parsec::ConnectResult result{NETWORK_WRN_TIMEOUT, false};
    if (!request.Cancel.IsCancelled()) result = Parsec::RunAttempt(request);
    return AfterAttempt(generation, request.Cancel, result);
}

} // namespace

// ---- Records -------------------------------------------------------------------

QString CoreRemote::TurnServer::ToString() const
{
    return QStringLiteral("TurnServer { host = %1, port = %2, username = %3 }").arg(host).arg(port).arg(username);
}

// ---- Subscribers -----------------------------------------------------------------

CoreRemote::SubscriptionId CoreRemote::add_StatusChanged(StatusEvent subscriber) { return g_statusChanged.Add(std::move(subscriber)); }
void CoreRemote::remove_StatusChanged(SubscriptionId id) { g_statusChanged.Remove(id); }
CoreRemote::SubscriptionId CoreRemote::add_MessageReceived(MessageEvent subscriber)
{
    return g_messageReceived.Add(std::move(subscriber));
}
void CoreRemote::remove_MessageReceived(SubscriptionId id) { g_messageReceived.Remove(id); }

void CoreRemote::SetFileMessageHandlers(FileMessageHandlers handlers) { g_fileHandlers = std::move(handlers); }

void CoreRemote::SetTimingForTesting(const Timing& timing)
{
    std::lock_guard lock(g_timingMutex);
    g_timing = timing;
}

// ---- Connection --------------------------------------------------------------------

QFuture<int32_t> CoreRemote::Connect(const QString& host, const QString& sessionId, const QString& peerId,
                                     const std::optional<TurnServer>& relay, Http::CancelToken cancel)
{
    uint64_t generation = 0;
    CancelToken attemptCancel = CancelToken::Linked(cancel);
    bool streamEnded = false;
    {
        std::lock_guard lock(g_jobMutex);
        if (g_shutdown) return QtFuture::makeReadyFuture<int32_t>(PARSEC_NOT_RUNNING);
        // Whatever ran for an earlier connection stops before anything new starts.
        streamEnded = CancelStreamLocked();
        if (g_attemptCancel.CanBeCancelled()) g_attemptCancel.Cancel();
        generation = ++g_generation;
        g_connectGeneration = generation;
        g_attemptCancel = attemptCancel;
        ++g_attemptJobs;
    }
    if (OnUiThread()) StopPumpHere();
    if (streamEnded) ReleaseMicrophone();
    {
        std::lock_guard lock(g_hostMutex);
        g_hostCPU.reset();
        g_hostGPU.reset();
        g_hostGateway.reset();
    }

    std::optional<Parsec::RelayServer> raw;
    if (relay) raw = relay->Raw();
    // The settings and video choices are copied here, on the caller's thread.
    Parsec::AttemptRequest request = Parsec::MakeRequest(host, sessionId, peerId, std::move(raw), true, attemptCancel);
    // Queued behind any earlier attempt; the promise carries an error out as itself.
    return QtConcurrent::run(&AttemptWorker(), [request = std::move(request), generation](QPromise<int32_t>& promise) {
        try {
            promise.addResult(RunAttempt(generation, request));
        } catch (...) {
            promise.setException(std::current_exception());
        }
        std::lock_guard lock(g_jobMutex);
        --g_attemptJobs;
    });
}

void CoreRemote::Disconnect()
{
    bool streamEnded = false;
    {
        std::lock_guard lock(g_jobMutex);
        ++g_generation;
        streamEnded = CancelStreamLocked();
        if (g_attemptCancel.CanBeCancelled()) g_attemptCancel.Cancel();
    }
    if (OnUiThread()) StopPumpHere();
    if (streamEnded) ReleaseMicrophone();
    std::lock_guard lock(g_jobMutex);
    if (g_shutdown) return;
    if (g_attemptJobs == 0) {
        Parsec::Disconnect();
        return;
    }
    // An attempt still runs (cancelled, it ends within one of its cycles): the
    // library is closed after it, in turn, never under its feet.
    ++g_attemptJobs;
    (void)QtConcurrent::run(&AttemptWorker(), [] {
        std::lock_guard lock(g_jobMutex);
        if (!g_shutdown) Parsec::Disconnect();
        --g_attemptJobs;
    });
}

bool CoreRemote::IsConnected() { return Parsec::IsConnected(); }

void CoreRemote::Shutdown()
{
    {
        std::lock_guard lock(g_jobMutex);
        if (g_shutdown) return;
        if (g_attemptCancel.CanBeCancelled()) g_attemptCancel.Cancel();
    }
    // Every queued attempt ends within one of its cycles once cancelled (one
    // not yet begun does not begin); the worker's thread ends with them.
    AttemptWorker().waitForDone();
    Disconnect();
    QFuture<void> loop;
    {
        std::lock_guard lock(g_jobMutex);
        g_shutdown = true;
        loop = g_statusLoop;
    }
    loop.waitForFinished();
    StatusWorker().waitForDone();
    if (OnUiThread()) StopPumpHere();
    Parsec::WaitBackgroundSends();
}

// ---- Settings and host texts ----------------------------------------------------------

const std::vector<Models::Decoder>& CoreRemote::GetDecoders() { return Parsec::GetDecoders(); }

int32_t CoreRemote::SetConfig(const QString& decoderCode, bool h265, bool color444, bool hardwareFrame)
{
    const auto& decoders = Parsec::GetDecoders();
    int32_t index = 0;
    const Models::Decoder* chosen = nullptr;
    for (const auto& d : decoders) {
        if (d.code == decoderCode) {
            chosen = &d;
            break;
        }
    }
    if (!chosen) {
        for (const auto& d : decoders)
            if (d.preferred) chosen = &d;
    }
    if (!chosen && !decoders.empty()) chosen = &decoders.front();
    if (chosen) index = chosen->index;
    else Log::Warn("[CR] the library reports no video decoder");
    return Parsec::SetConfig(index, h265, color444, hardwareFrame);
}

void CoreRemote::SetHostConfig(int32_t width, int32_t height, int32_t frameRate, int32_t bitrate, bool rotated)
{
    Parsec::SendHostConfig(width, height, frameRate, bitrate, rotated);
}

std::pair<std::optional<QString>, std::optional<QString>> CoreRemote::GetHostSpecs()
{
    std::lock_guard lock(g_hostMutex);
    return {g_hostCPU, g_hostGPU};
}

std::optional<QString> CoreRemote::GetHostGateway()
{
    std::lock_guard lock(g_hostMutex);
    return g_hostGateway;
}

void CoreRemote::ReleaseHostInput() { Parsec::ReleaseInput(); }

void CoreRemote::SendMessage(uint32_t id, const std::optional<QString>& text) { Parsec::SendMessage(id, text.value_or(QString())); }

// ---- Status loop -------------------------------------------------------------------------

QString CoreRemote::ShortDecoderName(const char* name, std::size_t size)
{
    const std::size_t n = ::strnlen(name, size);
    const char first = n > 0 ? name[0] : '\0';
    const char second = n > 1 ? name[1] : '\0';
    switch (first) {
    case 'I': return QStringLiteral("INTEL");
    case 'N': return QStringLiteral("NVIDIA");
    case 'A': return QStringLiteral("AMD");
    case 'F': return QStringLiteral("FFMPEG");
    case 'V':
        if (second == 'A') return QStringLiteral("VAAPI");
        if (second == 'i') return QStringLiteral("VTBOX");
        return QStringLiteral("VULKAN");
    default: return QStringLiteral("CPU");
    }
}

void CoreRemote::FillMetrics(Metrics& m, const Parsec::ParsecStats& s)
{
    m.decoder = ShortDecoderName(s.decoderName, sizeof s.decoderName);
    m.width = s.resolutionX;
    m.height = s.resolutionY;
    m.h265 = s.h265 != 0;
    m.color444 = s.color444 != 0;
    m.hardwareFrame = s.hardwareFrame != 0;
    m.encode = s.encode;
    m.decode = s.decode;
    m.network = s.network;
    m.bitrate = s.bitrate;
    m.lossRate = s.loss30s;
    // Rounded up; a value the integer cannot hold (or not a number) counts as 0.
    const double fps = std::ceil(static_cast<double>(s.fps));
    m.fps = std::isfinite(fps) && fps >= INT32_MIN && fps <= INT32_MAX ? static_cast<int32_t>(fps) : 0;
}

void CoreRemote::StatusLoop(const Http::CancelToken& token)
{
    const int32_t running = ++g_loopsRunning;
    for (int32_t peak = g_loopsPeak.load(); running > peak && !g_loopsPeak.compare_exchange_weak(peak, running);) {
    }
    Metrics metrics;
    const auto period = CurrentTiming().Status;
    while (!token.IsCancelled()) {
        Parsec::ParsecStats stats;
        const int32_t status = Parsec::GetStatus(stats);
        if (status == PARSEC_OK) FillMetrics(metrics, stats);
        g_statusChanged.Raise(status, metrics);
        if (!WaitFor(token, period)) break;
    }
    --g_loopsRunning;
}

// ---- Event pump ---------------------------------------------------------------------------

bool CoreRemote::DispatchEvent(const Http::CancelToken& token)
{
    for (;;) {
        Parsec::ParsecClientEvent event;
        if (!Parsec::PollEvents(event)) break;
        if (token.IsCancelled()) {
            // The event is dropped, but its payload still goes back to the library.
            if (event.type == CLIENT_EVENT_USER_DATA) Parsec::GetBuffer(event.userData.key).Dispose();
            break;
        }
        if (event.type != CLIENT_EVENT_USER_DATA) continue;
        try {
            ProcessMessage(event.userData.id, event.userData.key);
        } catch (const std::exception& e) {
            Log::Warn("[CR] user-data message {0} was not handled: {1}", event.userData.id, e.what());
        } catch (...) {
            Log::Warn("[CR] user-data message {0} was not handled", event.userData.id);
        }
    }
    return !token.IsCancelled();
}

void CoreRemote::ProcessMessage(uint32_t id, int32_t key)
{
    if (id == MicCaptureStartMessage || id == MicCaptureStopMessage) {
        // The payload is not read, but the library's buffer is released.
        Parsec::GetBuffer(key).Dispose();
        CoreAudio::Audio_Capture(id == MicCaptureStartMessage);
        return;
    }
    const std::optional<QString> text = Parsec::GetString(key);
    const bool hasText = text && !text->isEmpty();
    switch (id) {
    case FileOfferMessage:
        if (hasText && g_fileHandlers.ReceiveFiles) g_fileHandlers.ReceiveFiles(*text);
        return;
    case FileUploadBeginMessage:
        if (hasText && g_fileHandlers.BeginUploadFiles) g_fileHandlers.BeginUploadFiles(*text);
        return;
    case FileUploadCancelMessage:
        if (hasText && g_fileHandlers.CancelOffer) g_fileHandlers.CancelOffer(*text);
        return;
    case HostMachineSpecMessage: {
        if (!hasText) return;
        const auto spec = Parsec::JsonMachineSpec::Parse(text->toUtf8());
        std::lock_guard lock(g_hostMutex);
        g_hostCPU = spec.cpu();
        g_hostGPU = spec.gpu();
        return;
    }
    case HostGatewayMessage: {
        std::lock_guard lock(g_hostMutex);
        g_hostGateway = text;
        return;
    }
    default: g_messageReceived.Raise(id, text.value_or(QString()));
    }
}

// ---- Tests ------------------------------------------------------------------------------------

CoreRemote::JobCounts CoreRemote::JobsForTesting()
{
    return {g_loopsRunning.load(), g_loopsPeak.load(), g_pump && g_pump->Running()};
}

void CoreRemote::ResetForTesting()
{
    Disconnect();
    AttemptWorker().waitForDone();
    QFuture<void> loop;
    {
        std::lock_guard lock(g_jobMutex);
        loop = g_statusLoop;
    }
    loop.waitForFinished();
    StatusWorker().waitForDone();
    {
        std::lock_guard lock(g_jobMutex);
        g_shutdown = false;
        g_statusLoop = {};
    }
    g_loopsPeak = 0;
    g_statusChanged.Clear();
    g_messageReceived.Clear();
    g_fileHandlers = {};
    SetTimingForTesting({});
    std::lock_guard lock(g_hostMutex);
    g_hostCPU.reset();
    g_hostGPU.reset();
    g_hostGateway.reset();
}

} // namespace HDS::Client
