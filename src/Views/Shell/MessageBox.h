#pragma once
// The program's message boxes, callable from any thread. Display returns at
// once a task that completes exactly once with the answer: true for the first
// button ("OK", or "Có" in a confirmation, also by Enter), false for every
// other way of closing (Không, Escape, the window closed, no answer).
// While the main window is visible the box is a modal window over it;
// otherwise the streaming library's native box is shown.

#include <QColor>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>

namespace HDS::Client {

enum class MessageBoxIcon : int32_t { Info = 0, Warning = 1, Question = 2, Error = 3 };

class MessageBox {
public:
    static constexpr const char* Title = "HalvoraDesk";

    static QCoro::Task<bool> Display(QString message, MessageBoxIcon icon, bool confirm);
    static QCoro::Task<bool> Show(QString message) { return Display(std::move(message), MessageBoxIcon::Info, false); }
    static QCoro::Task<bool> Warn(QString message) { return Display(std::move(message), MessageBoxIcon::Warning, false); }
    static QCoro::Task<bool> Confirm(QString message, bool warning = false)
    {
        return Display(std::move(message), warning ? MessageBoxIcon::Warning : MessageBoxIcon::Question, true);
    }

    // A notice shown on its own, before or without the main window and the
    // streaming library (the program is about to end); returns once the user
    // has dismissed it. UI thread, with the application object made.
    static void ShowAlone(const QString& message, MessageBoxIcon icon);

    // The badge of an icon kind; values outside 1 to 3 draw like Info.
    static QString Glyph(MessageBoxIcon icon);
    static QColor BadgeColor(MessageBoxIcon icon);
};

} // namespace HDS::Client
