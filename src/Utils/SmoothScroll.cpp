/*
 * Turns wheel notches into a target offset and carries the view there with a spring, one step per
 * rendered frame. eventFilter hands the notch to the driver and requests a frame; onFrame advances
 * the driver, writes contentY and requests the next frame while the animation runs, so the loop
 * ends by itself. The driver keeps position, velocity and target between frames, and the view's
 * geometry is read afresh each time.
 */
#include "Utils/SmoothScroll.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace HDS::Client::Utils {

namespace {
double Rate(const SmoothScrollDriver::Settings& s) { return 6000.0 / std::max(s.duration, 1.0); }
} // namespace

// Uses the closed-form solution for critical damping, so a long dt stays stable. With target 100,
// pos 0, vel 0, k 10 and dt 0.1: x is -100, o is -1000, e is about 0.368, and pos becomes about
// 26.4.
void SmoothScrollDriver::Spring(double& pos, double& vel, double target, double k, double dt)
{
    const double x = pos - target;
    const double e = std::exp(-k * dt);
    const double o = vel + k * x;
    pos = target + (x + o * dt) * e;
    vel = (vel - k * o * dt) * e;
}

bool SmoothScrollDriver::OnWheel(double deltaY, double y, double maxY, const Settings& s)
{
    if (maxY <= 0) return false;
    // Notches during a run add up from the pending target, not from the offset shown: two quick
    // ones down from 0 at step 100 aim at 200.
    const double base = m_animating ? m_target : y;
    const double target = std::clamp(base - s.step * deltaY, 0.0, maxY);
    if (target == base) return false;
    m_target = target;
    // Seeded only at the start of a run; a later notch keeps the current velocity, so the motion
    // does not jerk.
    if (!m_animating) {
        m_pos = y;
        m_vel = 0;
        m_animating = true;
        m_seedTime = true;
    }
    return true;
}

std::optional<double> SmoothScrollDriver::OnFrame(double t, double maxY, const Settings& s)
{
    if (!m_animating) return std::nullopt;
    const double dt = m_seedTime ? 0 : std::clamp(t - m_last, 0.0, 0.05);
    m_last = t;
    m_seedTime = false;
    // The content may have shrunk since the notch, so the target is brought back into range.
    m_target = std::clamp(m_target, 0.0, std::max(maxY, 0.0));
    Spring(m_pos, m_vel, m_target, Rate(s), dt);
    // Both limits must hold: a fast pass close to the target is not yet rest.
    if (std::abs(m_pos - m_target) < 0.5 && std::abs(m_vel) < 20) {
        m_pos = m_target;
        m_vel = 0;
        m_animating = false;
    }
    return m_pos;
}

SmoothScroll::SmoothScroll(QObject* parent) : QObject(parent) {}

SmoothScroll::~SmoothScroll() { detach(); }

void SmoothScroll::setTarget(QQuickItem* target)
{
    if (m_target == target) return;
    // Must come before m_target changes, as it removes the filter from the old item.
    detach();
    m_target = target;
    attach();
    Q_EMIT targetChanged();
}

void SmoothScroll::setEnabled(bool value)
{
    if (m_enabled == value) return;
    m_enabled = value;
    if (value) attach();
    else detach();
    Q_EMIT enabledChanged();
}

void SmoothScroll::attach()
{
    if (m_target && m_enabled) m_target->installEventFilter(this);
}

void SmoothScroll::detach()
{
    if (m_target) m_target->removeEventFilter(this);
    m_driver.Stop(); // the view keeps the offset it has
}

double SmoothScroll::maxY() const
{
    const QQuickItem* f = m_target;
    return f ? std::max(0.0, f->property("contentHeight").toDouble() - f->height()) : 0;
}

bool SmoothScroll::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Wheel || watched != m_target) return false;
    QQuickItem* f = m_target;
    if (!f || !f->window()) return false;
    const auto* wheel = static_cast<QWheelEvent*>(event);
    const double delta = wheel->angleDelta().y() / 120.0;
    if (!m_driver.OnWheel(delta, f->property("contentY").toDouble(), maxY(), {m_step, m_duration})) return false;
    m_window = f->window();
    requestFrame();
    return true;
}

void SmoothScroll::requestFrame()
{
    auto* window = qobject_cast<QQuickWindow*>(m_window.data());
    // One pending connection at most, so several notches before a frame still advance the spring
    // once.
    if (m_queued || !window) return;
    m_queued = true;
    connect(window, &QQuickWindow::afterAnimating, this, &SmoothScroll::onFrame, Qt::SingleShotConnection);
    // An idle window renders nothing, and afterAnimating would not arrive without this.
    window->update();
}

void SmoothScroll::onFrame()
{
    m_queued = false;
    QQuickItem* f = m_target;
    if (!f) return;
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    const auto y = m_driver.OnFrame(t, maxY(), {m_step, m_duration});
    if (!y) return;
    f->setProperty("contentY", *y);
    if (m_driver.Animating()) requestFrame();
}

} // namespace HDS::Client::Utils
