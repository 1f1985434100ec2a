/*
 * Turns a property name into two notifications. The name is resolved through Qt's meta-object
 * once, and the result is kept in a process-wide cache that all models share under one mutex.
 */
#include "ViewModels/ViewModelBase.h"

#include <QHash>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QMutex>

namespace HDS::Client::ViewModels {

namespace {
// One lookup per class and name: the names are literals of the models.
struct NotifyKey {
    const QMetaObject* meta;
    QByteArray name;
    bool operator==(const NotifyKey&) const = default;
};
size_t qHash(const NotifyKey& k, size_t seed = 0) { return qHashMulti(seed, k.meta, k.name); }

struct NotifyEntry {
    QMetaMethod signal;
    QString name;
};

NotifyEntry Lookup(const QMetaObject* meta, const char* name)
{
    static QMutex mutex;
    static QHash<NotifyKey, NotifyEntry> cache;
    QMutexLocker lock(&mutex);
    NotifyKey key{meta, QByteArray(name)};
    auto it = cache.find(key);
    if (it == cache.end()) {
        NotifyEntry entry{{}, QString::fromLatin1(name)};
        const int index = meta->indexOfProperty(name);
        // A name that is no property, or one without a NOTIFY signal, is cached with an invalid
        // method, and Raise then emits PropertyChanged alone.
        if (index >= 0) entry.signal = meta->property(index).notifySignal();
        it = cache.insert(key, entry);
    }
    // Copied out before the lock is released, so the handlers Raise runs may call Raise again
    // without deadlocking.
    return *it;
}
} // namespace

void ViewModelBase::Raise(const char* name)
{
    const NotifyEntry entry = Lookup(metaObject(), name);
    if (entry.signal.isValid()) entry.signal.invoke(this, Qt::DirectConnection);
    Q_EMIT PropertyChanged(entry.name);
}

} // namespace HDS::Client::ViewModels
