#pragma once
// The settings menu's rules: its eight pages, the page remembered for the
// rest of the process, the window's size limits, the keys that close it (X
// with the physical Ctrl or Alt), and the save of the settings at every
// close. MenuView makes one and hands it its window.

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace HDS::Client::Views::Popups {

class MenuController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(QString pageName READ pageName NOTIFY currentIndexChanged)
    Q_PROPERTY(QUrl pageSource READ pageSource NOTIFY currentIndexChanged)
    Q_PROPERTY(QStringList pageNames READ pageNames CONSTANT)
    Q_PROPERTY(QString footer READ footer CONSTANT)
public:
    static constexpr int MinWidth = 800, MinHeight = 500, MaxWidth = 1140, MaxHeight = 690;

    explicit MenuController(QObject* parent = nullptr);
    ~MenuController() override;

    QQuickWindow* window() const { return m_window; }
    void setWindow(QQuickWindow* window);
    int currentIndex() const { return m_index; }
    // An index outside the page list is ignored.
    void setCurrentIndex(int index);
    QString pageName() const;
    QUrl pageSource() const;

    // The item texts, in menu order.
    static const QStringList& pageNames();
    // The page views' QML files, in menu order.
    static QUrl PageUrl(int index);
    static QString footer();

    // Whether a key press closes the menu: X with the physical Ctrl or Alt,
    // or both (macOS reports the physical Ctrl as Meta, Command as Control).
    static bool ClosesOn(int key, Qt::KeyboardModifiers modifiers);

    // The page the next menu opens on; 0 when the process starts.
    static int RememberedIndex();
    static void SetRememberedIndex(int index);

Q_SIGNALS:
    void windowChanged();
    void currentIndexChanged();
    // The window closed: the pages unload before the settings are saved.
    void closing();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Closed();

    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_visibleConnection;
    int m_index;
    bool m_closed = false;
    bool m_hadWindow = false;
};

} // namespace HDS::Client::Views::Popups
