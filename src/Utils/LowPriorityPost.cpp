#include "Utils/LowPriorityPost.h"

#include <QCoreApplication>
#include <QEvent>

namespace HDS::Client::Utils {

namespace {

const QEvent::Type kRunType = static_cast<QEvent::Type>(QEvent::registerEventType());

// Carries one piece of work; a child of the context, so it goes with it.
class LowPriorityRunner : public QObject {
public:
    LowPriorityRunner(QObject* context, std::function<void()> fn) : QObject(context), m_fn(std::move(fn)) {}

    bool event(QEvent* e) override
    {
        if (e->type() != kRunType) return QObject::event(e);
        const auto fn = std::move(m_fn);
        deleteLater();
        if (fn) fn();
        return true;
    }

private:
    std::function<void()> m_fn;
};

} // namespace

void PostAtLowPriority(QObject* context, std::function<void()> fn)
{
    if (!context) return;
    auto* runner = new LowPriorityRunner(context, std::move(fn));
    QCoreApplication::postEvent(runner, new QEvent(kRunType), Qt::LowEventPriority);
}

} // namespace HDS::Client::Utils
