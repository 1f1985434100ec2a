#pragma once
// The tip and the toast over the stream: what they show and for how long.
// The main window owns one and shows what the program posts to it; QML binds
// to it as Shell.notices. Both are set and timed as usual outside a stream,
// where the window keeps them hidden.

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace HDS::Client::Views {

class NoticeModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The main window owns its notices")
    Q_PROPERTY(QString tipText READ TipText NOTIFY tipChanged)
    Q_PROPERTY(bool tipVisible READ TipVisible NOTIFY tipChanged)
    Q_PROPERTY(QString toastTitle READ ToastTitle NOTIFY toastChanged)
    Q_PROPERTY(QString toastText READ ToastText NOTIFY toastChanged)
    Q_PROPERTY(bool toastVisible READ ToastVisible NOTIFY toastChanged)
    Q_PROPERTY(int toastDuration READ ToastDuration NOTIFY toastChanged)
    Q_PROPERTY(int toastSerial READ ToastSerial NOTIFY toastChanged)
public:
    explicit NoticeModel(QObject* parent = nullptr);

    // UI thread. A new tip replaces the one shown and restarts the hide
    // countdown with its own duration; 0 hides it at the timer's next turn.
    void ShowTip(const QString& text, int ms);
    // UI thread. A new toast replaces the one shown, its timer and its bar.
    void ShowToast(const QString& title, const QString& text, int ms);
    // The user closed the toast: it goes, and its timer with it.
    Q_INVOKABLE void hideToast();

    QString TipText() const { return m_tipText; }
    bool TipVisible() const { return m_tipVisible; }
    QString ToastTitle() const { return m_toastTitle; }
    QString ToastText() const { return m_toastText; }
    bool ToastVisible() const { return m_toastVisible; }
    int ToastDuration() const { return m_toastDuration; }
    // Counts the toasts shown, so that the view restarts its bar for a toast
    // equal to the one before.
    int ToastSerial() const { return m_toastSerial; }

Q_SIGNALS:
    void tipChanged();
    void toastChanged();

private:
    QTimer m_tipTimer;
    QTimer m_toastTimer;
    QString m_tipText;
    bool m_tipVisible = false;
    QString m_toastTitle;
    QString m_toastText;
    bool m_toastVisible = false;
    int m_toastDuration = 0;
    int m_toastSerial = 0;
};

} // namespace HDS::Client::Views
