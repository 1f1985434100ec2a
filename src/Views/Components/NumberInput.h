#pragma once
// The rule of the integer-only text box (NumberTextBox.qml): each piece of
// text the user types or pastes is checked on its own, not the text that
// would result, and let in only when it reads as a 32-bit signed integer
// ("7", " 12 ", "+5", "-40"). Keys whose text is a control character
// (Backspace, Delete, Enter, Tab, Ctrl+letter) are no text input and keep
// their editing meaning, and so do shortcuts (Ctrl or Meta held). QML reads it as the singleton NumberInput.

#include <QObject>
#include <QString>
#include <QStringView>
#include <QtQml/qqmlregistration.h>

namespace HDS::Client::Views::Components {

class NumberInput : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // ASCII digits with an optional leading "+" or "-", within the range of
    // a 32-bit signed integer; white space (tab, line feed, vertical tab, form
    // feed, carriage return, space) may lead and trail.
    static bool ParsesAsInt32(QStringView text);
    // Text that a key press would insert: not empty, no control character.
    static bool IsTextInput(QStringView text);

    // True when a key press with this text and these modifiers must not reach
    // the text box. Presses with Ctrl or Meta are shortcuts (select all,
    // undo...), never text input.
    Q_INVOKABLE static bool drops(const QString& keyText, int modifiers = 0)
    {
        if (modifiers & (Qt::ControlModifier | Qt::MetaModifier)) return false;
        return IsTextInput(keyText) && !ParsesAsInt32(keyText);
    }
    Q_INVOKABLE static bool accepts(const QString& text) { return ParsesAsInt32(text); }
    // The clipboard's text (or the X11 selection's), empty when there is none.
    Q_INVOKABLE static QString clipboardText(bool selection = false);
};

} // namespace HDS::Client::Views::Components
