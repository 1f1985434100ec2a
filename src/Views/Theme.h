#pragma once
// The program-wide look that every view refers to: colours, brushes (as their
// colour stops), sizes and the dark accent of the control style. QML reads it
// as the singleton Theme.

#include <QColor>
#include <QGuiApplication>
#include <QObject>
#include <QStyleHints>
#include <QtQml/qqmlregistration.h>

namespace HDS::Client::Views {

class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor accentColor MEMBER accentColor CONSTANT)
    Q_PROPERTY(QColor accentColor2 MEMBER accentColor2 CONSTANT)
    Q_PROPERTY(QColor badgeColor MEMBER accentColor2 CONSTANT)
    Q_PROPERTY(QColor accentBorderColor MEMBER accentBorderColor CONSTANT)
    Q_PROPERTY(QColor windowBackground MEMBER windowBackground CONSTANT)
    Q_PROPERTY(QColor commonWindowBackgroundStart MEMBER commonWindowBackgroundStart CONSTANT)
    Q_PROPERTY(QColor commonWindowBackgroundEnd MEMBER commonWindowBackgroundEnd CONSTANT)
    Q_PROPERTY(QColor mainBorderTop MEMBER mainBorderTop CONSTANT)
    Q_PROPERTY(QColor mainBorderBottom MEMBER mainBorderBottom CONSTANT)
    Q_PROPERTY(QColor linkColor MEMBER linkColor CONSTANT)
    Q_PROPERTY(QColor linkHoverColor MEMBER linkHoverColor CONSTANT)
    Q_PROPERTY(QColor linkDisabledColor MEMBER linkDisabledColor CONSTANT)
    Q_PROPERTY(QColor textColor MEMBER textColor CONSTANT)
    Q_PROPERTY(QColor dimTextColor MEMBER dimTextColor CONSTANT)
    Q_PROPERTY(double titleBarHeight MEMBER titleBarHeight CONSTANT)
    Q_PROPERTY(int symbolSize MEMBER symbolSize CONSTANT)
    Q_PROPERTY(bool hoverEffects READ hoverEffects CONSTANT)
public:
    using QObject::QObject;

    // Whether a control shows the pointer over it: the platform's choice,
    // unless QT_QUICK_CONTROLS_HOVER_ENABLED says otherwise, as for the stock
    // controls, so that the program's own ones behave the same beside them.
    static bool hoverEffects()
    {
        bool set = false;
        const int forced = qEnvironmentVariableIntValue("QT_QUICK_CONTROLS_HOVER_ENABLED", &set);
        if (set) return forced != 0;
        return QGuiApplication::styleHints()->useHoverEffects();
    }

    static constexpr double TitleBarHeight = 32.0;

    QColor accentColor{0xA3, 0x3B, 0x3C};
    QColor accentColor2{0xC4, 0x5C, 0x5D};
    QColor accentBorderColor{0xA3, 0x3B, 0x3C, 0xCC};
    QColor windowBackground{0x1A, 0x1A, 0x1A};
    QColor commonWindowBackgroundStart{0x1A, 0x1A, 0x1A};
    QColor commonWindowBackgroundEnd{0x1E, 0x24, 0x29};
    QColor mainBorderTop{0xFF, 0xFF, 0xFF, 0x18};
    QColor mainBorderBottom{0xFF, 0xFF, 0xFF, 0x12};
    QColor linkColor{0xD3, 0xD3, 0xD3};
    QColor linkHoverColor{0x00, 0xBF, 0xFF};
    QColor linkDisabledColor{0xA9, 0xA9, 0xA9};
    QColor textColor{0xF5, 0xF5, 0xF5};
    QColor dimTextColor{0xD3, 0xD3, 0xD3};
    double titleBarHeight = TitleBarHeight;
    int symbolSize = 16;
};

} // namespace HDS::Client::Views
