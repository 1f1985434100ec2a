#pragma once
// The splash screen's state: the start-up update check with its status text,
// the three moving dots and the progress bar. The markup only lays these out.
// SetText and SetProgress may be called from any thread; they post to the UI
// thread and do nothing once the controller is gone.

#include "Updater/UpdateSource.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

namespace HDS::Client {

// What moves the dots: the UI-thread timer, or a test's own clock.
class DotsTicker {
public:
    virtual ~DotsTicker() = default;
    virtual void Start(std::chrono::milliseconds interval, std::function<void()> tick) = 0;
    virtual void Stop() = 0;
};

class SplashController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString Text READ Text NOTIFY TextChanged)
    Q_PROPERTY(QString Dots READ Dots NOTIFY DotsChanged)
    Q_PROPERTY(bool DotsVisible READ DotsVisible NOTIFY DotsVisibleChanged)
    Q_PROPERTY(bool ProgressVisible READ ProgressVisible NOTIFY ProgressVisibleChanged)
    Q_PROPERTY(bool Indeterminate READ Indeterminate NOTIFY IndeterminateChanged)
    Q_PROPERTY(int Progress READ Progress NOTIFY ProgressChanged)
    Q_PROPERTY(bool Finished READ Finished NOTIFY FinishedChanged)
public:
    static constexpr std::chrono::milliseconds DotsInterval{330};

    struct Options {
        std::shared_ptr<UpdateSource> updater;             // null: UpdateSource::Default()
        std::shared_ptr<DotsTicker> ticker;                // null: a UI-thread timer
        // Shows a failure and completes when it is closed; empty: a warning box.
        std::function<QCoro::Task<void>(QString)> showFailure;
        // Runs on the UI thread when the check has ended, in every case.
        // Empty: clears the main view's NeedUpdate, so the next screen comes.
        std::function<void()> onFinished;
    };

    explicit SplashController(QObject* parent = nullptr);
    explicit SplashController(Options options, QObject* parent = nullptr);
    ~SplashController() override;

    QString Text() const { return m_text; }
    QString Dots() const { return m_dots; }
    bool DotsVisible() const { return m_dotsVisible; }
    bool ProgressVisible() const { return m_progressVisible; }
    bool Indeterminate() const { return m_indeterminate; }
    int Progress() const { return m_progress; }
    bool Finished() const { return m_finished; }

    // The screen was shown: the bar runs without a known end, the dots move
    // and the update check starts (once per loading).
    Q_INVOKABLE void Load();
    // The screen was taken down: the dots stop.
    Q_INVOKABLE void Unload();

    // Any thread.
    void SetText(const QString& text);
    // Any thread: stops the dots; below 0 hides the bar and the dots,
    // otherwise shows the percentage.
    void SetProgress(int percent);

    // The text of the failure box for an error message.
    static QString FailureText(const QString& error);

Q_SIGNALS:
    void TextChanged();
    void DotsChanged();
    void DotsVisibleChanged();
    void ProgressVisibleChanged();
    void IndeterminateChanged();
    void ProgressChanged();
    void FinishedChanged();

private:
    struct Link;
    static QCoro::Task<void> CheckForUpdate(std::shared_ptr<Link> link, std::shared_ptr<UpdateSource> updater,
                                            std::function<QCoro::Task<void>(QString)> showFailure,
                                            std::function<void()> onFinished);
    static void Post(const std::shared_ptr<Link>& link, std::function<void(SplashController&)> work);
    void Tick();
    void ApplyText(const QString& text);
    void ApplyProgress(int percent);
    void Finish();

    Options m_options;
    std::shared_ptr<Link> m_link;
    int m_counter = 0;
    bool m_ticking = false;
    QString m_text;
    QString m_dots;
    bool m_dotsVisible = true;
    bool m_progressVisible = true;
    bool m_indeterminate = true;
    int m_progress = 0;
    bool m_finished = false;
};

} // namespace HDS::Client
