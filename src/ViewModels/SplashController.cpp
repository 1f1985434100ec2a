/*
 * Runs the update check as a coroutine that is not tied to the life of the controller whose Load
 * started it. Whatever comes back, from the check or from another thread, goes through Post, which
 * finds the controller in a shared Link under a mutex and queues the work on its thread; the Apply
 * methods and Finish then change the properties there. The destructor clears the Link, so a check
 * that outlasts the screen still runs to its end on its own copies. The moving dots and the
 * percentage share one text, so progress stops the ticker before writing to it.
 */
#include "ViewModels/SplashController.h"

#include "Core/Log.h"
#include "Views/Shell/MessageBox.h"
#include "Utils/PropertyHelpers.h"
#include "ViewModels/MainViewModel.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <exception>
#include <mutex>

namespace HDS::Client {

namespace {

class TimerTicker final : public DotsTicker {
public:
    void Start(std::chrono::milliseconds interval, std::function<void()> tick) override
    {
        // A new timer replaces one still running, so a second Start never leaves two ticking. The
        // timer is also the context of the connection, so the callback goes away with it.
        m_timer = std::make_unique<QTimer>();
        m_timer->setInterval(interval);
        QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), std::move(tick));
        m_timer->start();
    }
    void Stop() override { m_timer.reset(); }

private:
    std::unique_ptr<QTimer> m_timer;
};

QCoro::Task<void> WarnBox(QString text)
{
    auto box = MessageBox::Warn(std::move(text));
    co_await std::move(box);
}

} // namespace

// Lets other threads and the running check reach the controller only while
// it exists.
struct SplashController::Link {
    // Guards target. Post holds it from the null test until the work is queued, so the controller
    // cannot be destroyed between the two.
    std::mutex mutex;
    SplashController* target = nullptr;
};

SplashController::SplashController(QObject* parent) : SplashController(Options{}, parent) {}

SplashController::SplashController(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_link(std::make_shared<Link>()),
      m_text(QStringLiteral("Đang kiểm tra cập nhật")), m_dots(QStringLiteral("..."))
{
    // Empty options are filled before Load can run, so later calls to the updater, the ticker and
    // showFailure need no test.
    if (!m_options.updater) m_options.updater = UpdateSource::Default();
    if (!m_options.ticker) m_options.ticker = std::make_shared<TimerTicker>();
    if (!m_options.showFailure) m_options.showFailure = WarnBox;
    if (!m_options.onFinished) m_options.onFinished = [] { MainViewModel::Instance()->SetNeedUpdate(false); };
    m_link->target = this;
}

SplashController::~SplashController()
{
    {
        // This waits for a Post under way on another thread; a later one finds null and drops its
        // work.
        std::lock_guard lock(m_link->mutex);
        m_link->target = nullptr;
    }
    // The ticker is shared and may outlive the controller, while its callback holds a bare this,
    // so a running one has to be stopped here.
    if (m_ticking) m_options.ticker->Stop();
}

QString SplashController::FailureText(const QString& error)
{
    return QStringLiteral("Lỗi khi xử lý cập nhật: %1.\n\nNếu đã thử nhiều lần, hãy tải lại bản mới nhất.").arg(error);
}

void SplashController::Load()
{
    if (Utils::SetIfChanged(m_indeterminate, true)) Q_EMIT IndeterminateChanged();
    m_counter = 0;
    // A second Load restarts the ticker. m_ticking is true just between Start and Stop, which
    // keeps the calls paired.
    if (m_ticking) m_options.ticker->Stop();
    m_ticking = true;
    m_options.ticker->Start(DotsInterval, [this] { Tick(); });
    // The returned task is dropped on purpose: a QCoro task starts at once and goes on without its
    // handle.
    CheckForUpdate(m_link, m_options.updater, m_options.showFailure, m_options.onFinished);
}

void SplashController::Unload()
{
    if (!m_ticking) return;
    m_ticking = false;
    m_options.ticker->Stop();
}

void SplashController::Tick()
{
    // The counter goes 1, 2, 3, 0 after Load, so the texts are one dot, two, three, none, then one
    // again.
    m_counter = m_counter >= 3 ? 0 : m_counter + 1;
    if (Utils::SetIfChanged(m_dots, QString(m_counter, QLatin1Char('.')))) Q_EMIT DotsChanged();
}

void SplashController::Post(const std::shared_ptr<Link>& link, std::function<void(SplashController&)> work)
{
    std::lock_guard lock(link->mutex);
    SplashController* target = link->target;
    if (!target) return;
    // Events posted to an object are dropped with it, so the work never runs
    // on a destroyed controller.
    QMetaObject::invokeMethod(
        target, [target, work = std::move(work)] { work(*target); }, Qt::QueuedConnection);
}

void SplashController::SetText(const QString& text)
{
    // The text is copied into the work, since the caller's string may be gone by the time the UI
    // thread runs it.
    Post(m_link, [text](SplashController& s) { s.ApplyText(text); });
}

void SplashController::SetProgress(int percent)
{
    Post(m_link, [percent](SplashController& s) { s.ApplyProgress(percent); });
}

void SplashController::ApplyText(const QString& text)
{
    if (Utils::SetIfChanged(m_text, text)) Q_EMIT TextChanged();
}

void SplashController::ApplyProgress(int percent)
{
    Unload();
    if (Utils::SetIfChanged(m_indeterminate, false)) Q_EMIT IndeterminateChanged();
    // A negative value changes visibility only; the last text and bar value stay as they were.
    if (percent < 0) {
        if (Utils::SetIfChanged(m_progressVisible, false)) Q_EMIT ProgressVisibleChanged();
        if (Utils::SetIfChanged(m_dotsVisible, false)) Q_EMIT DotsVisibleChanged();
        return;
    }
    // For 42 the text becomes "42%" and the bar's value 42; no upper limit is applied here.
    if (Utils::SetIfChanged(m_dots, QStringLiteral("%1%").arg(percent))) Q_EMIT DotsChanged();
    if (Utils::SetIfChanged(m_progress, percent)) Q_EMIT ProgressChanged();
}

void SplashController::Finish()
{
    // Nothing sets this back to false, so FinishedChanged comes at most once per controller.
    if (Utils::SetIfChanged(m_finished, true)) Q_EMIT FinishedChanged();
}

QCoro::Task<void> SplashController::CheckForUpdate(std::shared_ptr<Link> link, std::shared_ptr<UpdateSource> updater,
                                                   std::function<QCoro::Task<void>(QString)> showFailure,
                                                   std::function<void()> onFinished)
{
    // Only copies are used here: the screen may go away while the check runs.
    // A failed installation of the last run is told once, before anything else.
    std::optional<QString> notice;
    // An outcome that cannot be read is only logged, and the check goes on without a notice.
    try {
        notice = updater->TakeInstallNotice();
    } catch (const std::exception& e) {
        Log::Warn("The last update's outcome cannot be read: {0}", e.what());
    }
    if (notice) {
        Log::Warn("The last update was not installed: {0}", *notice);
        try {
            auto shown = showFailure(FailureText(*notice));
            co_await std::move(shown);
        } catch (const std::exception& e) {
            Log::Warn("The update failure could not be shown: {0}", e.what());
        }
    }
    Log::Info("Checking for app update...");
    // The failure is kept in locals because C++ forbids co_await inside a catch block; the box is
    // shown after the handlers have ended.
    QString failure;
    bool failed = false;
    try {
        auto check = updater->CheckUpdate();
        const bool offered = co_await std::move(check);
        if (!offered) {
            Log::Info("No update available.");
        } else {
            Post(link, [](SplashController& s) { s.ApplyText(QStringLiteral("Đang xử lý cập nhật")); });
            // Named, not a temporary of the co_await expression: g++ 12
            // destroys such temporaries twice.
            std::function<void(int)> progress = [link](int percent) {
                // The callback holds the link and not the controller, so progress reported after
                // the screen is gone is dropped in Post.
                Post(link, [percent](SplashController& s) { s.ApplyProgress(percent); });
            };
            auto download = updater->DownloadAndInstallUpdate(std::move(progress));
            co_await std::move(download);
        }
    } catch (const std::exception& e) {
        failed = true;
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failed = true;
        failure = QStringLiteral("unknown error");
    }
    if (failed) {
        Log::Warn("Failed to update app: {0}", failure);
        try {
            auto shown = showFailure(FailureText(failure));
            co_await std::move(shown);
        } catch (const std::exception& e) {
            Log::Warn("The update failure could not be shown: {0}", e.what());
        }
    }
    // The next screen comes in every case, after any box is closed.
    Post(link, [](SplashController& s) { s.Finish(); });
    if (onFinished) {
        // Queued on the application object and not through the link, so it runs even when the
        // controller is gone. It is queued after Finish, so with both on the UI thread Finished is
        // already true when it runs.
        if (auto* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, std::move(onFinished), Qt::QueuedConnection);
    }
}

} // namespace HDS::Client
