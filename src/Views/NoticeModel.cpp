/*
 * Runs the tip and the toast as independent show-then-hide cycles, each with its own one-shot
 * timer and change signal.
 */
#include "Views/NoticeModel.h"

#include <algorithm>

namespace HDS::Client::Views {

NoticeModel::NoticeModel(QObject* parent) : QObject(parent)
{
    m_tipTimer.setSingleShot(true);
    m_toastTimer.setSingleShot(true);
    // Only the flag drops; the text stays until the next tip.
    connect(&m_tipTimer, &QTimer::timeout, this, [this] {
        m_tipVisible = false;
        Q_EMIT tipChanged();
    });
    connect(&m_toastTimer, &QTimer::timeout, this, [this] {
        m_toastVisible = false;
        Q_EMIT toastChanged();
    });
}

void NoticeModel::ShowTip(const QString& text, int ms)
{
    m_tipText = text;
    m_tipVisible = true;
    // A negative ms, say -5, counts as 0.
    m_tipTimer.start(std::max(ms, 0));
    Q_EMIT tipChanged();
}

void NoticeModel::ShowToast(const QString& title, const QString& text, int ms)
{
    m_toastTitle = title;
    m_toastText = text;
    m_toastVisible = true;
    m_toastDuration = std::max(ms, 0);
    ++m_toastSerial;
    m_toastTimer.start(m_toastDuration);
    // Emitted last, so bindings read the new text, duration and serial together.
    Q_EMIT toastChanged();
}

void NoticeModel::hideToast()
{
    m_toastTimer.stop();
    // Closing after the timeout has already hidden it emits nothing.
    if (!m_toastVisible) return;
    m_toastVisible = false;
    Q_EMIT toastChanged();
}

} // namespace HDS::Client::Views
