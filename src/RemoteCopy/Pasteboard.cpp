/*
 * Reads and writes file lists on the Qt clipboard and counts its changes in an atomic. Watch must
 * run first for the count to move; without a GUI application the calls do nothing or return empty
 * results.
 */
#include "RemoteCopy/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <atomic>

namespace HDS::RemoteCopy {

namespace {
std::atomic<int64_t> g_changes{0};
std::atomic<bool> g_watching{false};
} // namespace

void Pasteboard::Watch()
{
    // The exchange lets only the first call connect, so a change is not counted twice.
    if (!Available() || g_watching.exchange(true)) return;
    QCoreApplication* app = QCoreApplication::instance();
    // Starts at 1 because 0 means that there is no clipboard.
    g_changes.store(1);
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, app, [] { g_changes.fetch_add(1); });
    // Resetting both lets Watch work again for a later application object.
    QObject::connect(app, &QObject::destroyed, [] { g_watching.store(false), g_changes.store(0); });
}

bool Pasteboard::Available() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

int64_t Pasteboard::ChangeCount() { return g_changes.load(); }

QStringList Pasteboard::FilePaths()
{
    QStringList out;
    if (!Available()) return out;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasUrls()) return out;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) out << url.toLocalFile();
    return out;
}

void Pasteboard::SetFilePaths(const QStringList& paths)
{
    if (!Available()) return;
    QList<QUrl> urls;
    QByteArray gnome = "copy";
    for (const QString& p : paths) {
        const QUrl url = QUrl::fromLocalFile(p);
        urls << url;
        gnome += '\n' + url.toEncoded();
    }
    auto* data = new QMimeData;
    data->setUrls(urls);
    data->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
    // The clipboard takes ownership of data.
    QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace HDS::RemoteCopy
