#pragma once
// Smooth wheel scrolling: each wheel notch moves a target offset and a
// critically damped spring, advanced once per rendered frame, carries the
// view's vertical offset to it. SmoothScroll.Driver is the arithmetic (no
// toolkit); the SmoothScroll element attaches it to a Flickable:
//     SmoothScroll { target: list }

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>


namespace HDS::Client::Utils {

class SmoothScrollDriver {
public:
    struct Settings {
        double step = 100;     // pixels per unit of wheel delta
        double duration = 350; // ms; the spring's rate is 6000 / max(duration, 1) per second
    };

    // A wheel turn of deltaY units (positive scrolls up) over a view at
    // offset y with maxY to scroll: true when taken (an animation runs).
    bool OnWheel(double deltaY, double y, double maxY, const Settings& s);
    // One frame at time t (seconds): the new offset, or none when the
    // animation is not running. The first frame only starts the clock;
    // a step is at most 0.05 s.
    std::optional<double> OnFrame(double t, double maxY, const Settings& s);
    void Stop() { m_animating = false; }
    bool Animating() const { return m_animating; }
    double Target() const { return m_target; }

    // One spring step from x = pos - target with velocity v over dt at rate k.
    static void Spring(double& pos, double& vel, double target, double k, double dt);

private:
    double m_pos = 0;
    double m_vel = 0;
    double m_target = 0;
    double m_last = 0;
    bool m_animating = false;
    bool m_seedTime = false;
};

class SmoothScroll : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(double step MEMBER m_step NOTIFY settingsChanged)
    Q_PROPERTY(double duration MEMBER m_duration NOTIFY settingsChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
public:
    explicit SmoothScroll(QObject* parent = nullptr);
    ~SmoothScroll() override;

    // A Flickable (or anything with contentY, contentHeight and height).
    QQuickItem* target() const { return m_target; }
    void setTarget(QQuickItem* target);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool value);

    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    void targetChanged();
    void settingsChanged();
    void enabledChanged();

private:
    void attach();
    void detach();
    void requestFrame();
    void onFrame();
    double maxY() const;

    QPointer<QQuickItem> m_target;
    QPointer<QObject> m_window;
    SmoothScrollDriver m_driver;
    double m_step = 100;
    double m_duration = 350;
    bool m_enabled = true;
    bool m_queued = false;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

} // namespace HDS::Client::Utils
