#pragma once
// The shared view models are made by whichever thread asks first; they must
// live on the UI thread, where the views bind to them.

#include <QCoreApplication>
#include <QThread>

namespace HDS::Client {

template <class T>
T* MoveToUiThread(T* object)
{
    if (auto* app = QCoreApplication::instance(); app && object->thread() != app->thread())
        object->moveToThread(app->thread());
    return object;
}

} // namespace HDS::Client
