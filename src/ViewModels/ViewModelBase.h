#pragma once
// The base of the settings view models: every change notification is raised
// by property name. Raise emits the property's own NOTIFY signal (for QML
// bindings) and then PropertyChanged with the name, so a listener in C++ can
// follow one model's notifications in the order they are raised.

#include <QObject>
#include <QString>

namespace HDS::Client::ViewModels {

class ViewModelBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void PropertyChanged(const QString& name);

protected:
    // The property's NOTIFY signal (when it has one), then PropertyChanged.
    // Synchronous, on the caller's thread.
    void Raise(const char* name);
};

} // namespace HDS::Client::ViewModels
