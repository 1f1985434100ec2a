#include "Views/Shell/MessageBox.h"

#include "Core/Log.h"
#include "Core/UiMailbox.h"
#include "Remote/CoreDialog.h"
#include "Views/MainWindow.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

namespace HDS::Client {

namespace {

// Resumes a waiting caller once; if the post that was to resume it is
// dropped unrun (the application goes first), it resumes when dropped, so the
// caller still ends.
class ResumeOnce {
public:
    explicit ResumeOnce(std::coroutine_handle<> h) : m_handle(h) {}
    ResumeOnce(const ResumeOnce&) = delete;
    ResumeOnce& operator=(const ResumeOnce&) = delete;
    ~ResumeOnce() { Resume(); }
    void Resume()
    {
        if (auto h = std::exchange(m_handle, nullptr)) h.resume();
    }

private:
    std::coroutine_handle<> m_handle;
};

// The caller's continuation runs from the event loop, never inside the
// signal of the box that answered: it may close or delete that very box.
void ResumeLater(std::coroutine_handle<> waiter)
{
    auto once = std::make_shared<ResumeOnce>(waiter);
    // Without an application to run it, the dropped post resumes at once.
    UiMailbox::Post([once] { once->Resume(); });
}

// A one-shot answer that a coroutine on any thread awaits; the first
// completion wins, later ones are ignored.
class Answer {
public:
    void Complete(bool value)
    {
        std::coroutine_handle<> waiter;
        {
            std::lock_guard lock(m_mutex);
            if (m_value) return;
            m_value = value;
            waiter = std::exchange(m_waiter, nullptr);
        }
        if (waiter) ResumeLater(waiter);
    }

    struct Awaiter {
        std::shared_ptr<Answer> answer;
        bool await_ready() const
        {
            std::lock_guard lock(answer->m_mutex);
            return answer->m_value.has_value();
        }
        bool await_suspend(std::coroutine_handle<> h) const
        {
            std::lock_guard lock(answer->m_mutex);
            if (answer->m_value) return false;
            answer->m_waiter = h;
            return true;
        }
        bool await_resume() const
        {
            std::lock_guard lock(answer->m_mutex);
            return *answer->m_value;
        }
    };

private:
    std::mutex m_mutex;
    std::optional<bool> m_value;
    std::coroutine_handle<> m_waiter;
};

// Completes with false if nobody completed it before it goes.
struct AnswerGuard {
    explicit AnswerGuard(std::shared_ptr<Answer> a) : answer(std::move(a)) {}
    AnswerGuard(const AnswerGuard&) = delete;
    AnswerGuard& operator=(const AnswerGuard&) = delete;
    ~AnswerGuard() { answer->Complete(false); }
    const std::shared_ptr<Answer> answer;
};

// Receives the box's answer signal (a QML signal, reached by name).
class AnswerReceiver : public QObject {
    Q_OBJECT
public:
    AnswerReceiver(std::shared_ptr<AnswerGuard> guard, QObject* parent) : QObject(parent), m_guard(std::move(guard)) {}
public Q_SLOTS:
    void onAnswered(bool yes) { m_guard->answer->Complete(yes); }

private:
    std::shared_ptr<AnswerGuard> m_guard;
};

bool ShowWindow(const std::shared_ptr<AnswerGuard>& guard, const QString& message, MessageBoxIcon icon, bool confirm)
{
    auto* main = MainWindow::Instance();
    QQuickWindow* owner = main ? main->Window() : nullptr;
    if (!owner || !owner->isVisible()) return false;
    QQmlEngine* engine = qmlEngine(owner);
    if (!engine) return false;
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/HALVORADESK/Views/Popups/MessageBoxWindow.qml")));
    QObject* object = component.createWithInitialProperties({
        {QStringLiteral("heading"), QString::fromLatin1(MessageBox::Title)},
        {QStringLiteral("message"), message},
        {QStringLiteral("glyph"), MessageBox::Glyph(icon)},
        {QStringLiteral("badgeColor"), MessageBox::BadgeColor(icon)},
        {QStringLiteral("confirm"), confirm},
    });
    auto* window = qobject_cast<QQuickWindow*>(object);
    if (!window) {
        delete object;
        throw std::runtime_error(component.errorString().toStdString());
    }
    // The window keeps the guard: whichever way it goes, the answer completes.
    auto* receiver = new AnswerReceiver(guard, window);
    QObject::connect(window, SIGNAL(answered(bool)), receiver, SLOT(onAnswered(bool)));
    QObject::connect(window, SIGNAL(answered(bool)), window, SLOT(close()));
    QObject::connect(window, &QWindow::visibleChanged, window, [window, guard](bool visible) {
        if (visible) return;
        guard->answer->Complete(false); // closed without an answer
        window->deleteLater();
    });
    window->setTransientParent(owner);
    window->setModality(Qt::WindowModal);
    // Freed with the main window if still open then.
    main->Adopt(window);
    window->setPosition(owner->x() + (owner->width() - window->width()) / 2,
                        owner->y() + (owner->height() - window->height()) / 2);
    window->show();
    window->requestActivate();
    return true;
}

void ShowOnUiThread(const std::shared_ptr<AnswerGuard>& guard, const QString& message, MessageBoxIcon icon, bool confirm)
{
    const std::shared_ptr<Answer>& answer = guard->answer;
    try {
        if (ShowWindow(guard, message, icon, confirm)) return;
        // No visible main window: the library's own box. A confirmation gets
        // its real answer; a notice answers false once dismissed.
        if (confirm) {
            answer->Complete(CoreDialog::ShowSimpleConfirm(message.toStdString()));
        } else {
            CoreDialog::Core_ShowMessageBox(CoreDialog::kFlags, std::string(MessageBox::Title), message.toStdString());
            answer->Complete(false);
        }
    } catch (const std::exception& e) {
        Log::Warn("MessageBox failed: {0}", e.what());
        answer->Complete(false);
    }
}

QCoro::Task<bool> Await(std::shared_ptr<Answer> answer)
{
    // A named awaiter: g++ 12 mishandles the lifetime of temporaries inside a
    // co_await expression.
    Answer::Awaiter awaiter{std::move(answer)};
    const bool result = co_await awaiter;
    co_return result;
}

} // namespace

void MessageBox::ShowAlone(const QString& message, MessageBoxIcon icon)
{
    QQmlEngine engine;
    // The program's QML module sits in the resources; Qt 6.4 does not look
    // there by itself.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/HALVORADESK/Views/Popups/MessageBoxWindow.qml")));
    const std::unique_ptr<QObject> object(component.createWithInitialProperties({
        {QStringLiteral("heading"), QString::fromLatin1(Title)},
        {QStringLiteral("message"), message},
        {QStringLiteral("glyph"), Glyph(icon)},
        {QStringLiteral("badgeColor"), BadgeColor(icon)},
        {QStringLiteral("confirm"), false},
    }));
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    if (!window) {
        Log::Warn("MessageBox failed: {0}", component.errorString().toStdString());
        return;
    }
    QEventLoop loop;
    QObject::connect(window, SIGNAL(answered(bool)), window, SLOT(close()));
    QObject::connect(window, &QWindow::visibleChanged, &loop, [&loop](bool visible) {
        if (!visible) loop.quit();
    });
    window->show();
    window->requestActivate();
    loop.exec();
}

QCoro::Task<bool> MessageBox::Display(QString message, MessageBoxIcon icon, bool confirm)
{
    auto answer = std::make_shared<Answer>();
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        answer->Complete(false);
    } else {
        // Posted in call order; if the event loop is gone before it runs, the
        // functor is dropped and the guard answers false.
        auto guard = std::make_shared<AnswerGuard>(answer);
        QMetaObject::invokeMethod(
            app, [guard, message, icon, confirm] { ShowOnUiThread(guard, message, icon, confirm); },
            Qt::QueuedConnection);
    }
    return Await(std::move(answer));
}

QString MessageBox::Glyph(MessageBoxIcon icon)
{
    switch (icon) {
    case MessageBoxIcon::Warning: return QStringLiteral("!");
    case MessageBoxIcon::Question: return QStringLiteral("?");
    case MessageBoxIcon::Error: return QStringLiteral("✕");
    default: return QStringLiteral("i");
    }
}

QColor MessageBox::BadgeColor(MessageBoxIcon icon)
{
    switch (icon) {
    case MessageBoxIcon::Warning: return QColor(QStringLiteral("#F59E0B"));
    case MessageBoxIcon::Question: return QColor(QStringLiteral("#A33B3C"));
    case MessageBoxIcon::Error: return QColor(QStringLiteral("#DC2626"));
    default: return QColor(QStringLiteral("#3B82F6"));
    }
}

} // namespace HDS::Client

#include "MessageBox.moc"
