#pragma once
// Finding the windows and items a test drives by their objectName.

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QWindow>

namespace HDS::Test {

// A visible top-level window (a popup, the message box) by its objectName.
inline QQuickWindow* FindTopLevel(const QString& objectName)
{
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->objectName() == objectName && w->isVisible()) return qobject_cast<QQuickWindow*>(w);
    return nullptr;
}

// An item by objectName through the visual tree, `root` included: delegates
// of a Repeater and loaded pages are not QObject children of the items they
// sit in.
inline QQuickItem* FindVisual(QQuickItem* root, const QString& name)
{
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = FindVisual(child, name)) return found;
    return nullptr;
}

} // namespace HDS::Test
