#pragma once
// The glyphs of the settings menu and its pages, from the bundled Material
// Icons font (Apache-2.0). Where the font has a filled and an outline form of
// a symbol, the menu shows the filled one on the selected item.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace HDS::Client::Views {

class MenuIcons : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString videoFilled READ videoFilled CONSTANT) // menu: video, selected (play circle)
    Q_PROPERTY(QString videoOutline READ videoOutline CONSTANT) // menu: video
    Q_PROPERTY(QString display READ display CONSTANT) // menu: display (desktop)
    Q_PROPERTY(QString audio READ audio CONSTANT) // menu: sound (volume)
    Q_PROPERTY(QString clipboard READ clipboard CONSTANT) // menu: clipboard (paste)
    Q_PROPERTY(QString control READ control CONSTANT) // menu: control (keyboard)
    Q_PROPERTY(QString gamepad READ gamepad CONSTANT) // menu: gamepad
    Q_PROPERTY(QString networkFilled READ networkFilled CONSTANT) // menu: connection, selected (cloud)
    Q_PROPERTY(QString networkOutline READ networkOutline CONSTANT) // menu: connection (cloud outline)
    Q_PROPERTY(QString notificationFilled READ notificationFilled CONSTANT) // menu: notifications, selected (bell)
    Q_PROPERTY(QString notificationOutline READ notificationOutline CONSTANT) // menu: notifications (bell outline)
    Q_PROPERTY(QString decoder READ decoder CONSTANT) // decoder (chip)
    Q_PROPERTY(QString codec READ codec CONSTANT) // H.265 (hd)
    Q_PROPERTY(QString gpu READ gpu CONSTANT) // zero copy (board)
    Q_PROPERTY(QString resolution READ resolution CONSTANT) // resolution (aspect ratio)
    Q_PROPERTY(QString trueColor READ trueColor CONSTANT) // true colour (palette)
    Q_PROPERTY(QString viewMode READ viewMode CONSTANT) // view mode (frame)
    Q_PROPERTY(QString colorFilter READ colorFilter CONSTANT) // colour filter (lens)
    Q_PROPERTY(QString vsync READ vsync CONSTANT) // vertical sync
    Q_PROPERTY(QString enhance READ enhance CONSTANT) // colour enhancement (tonality)
    Q_PROPERTY(QString fullscreen READ fullscreen CONSTANT) // full screen
    Q_PROPERTY(QString overlay READ overlay CONSTANT) // overlay (layers)
    Q_PROPERTY(QString swap READ swap CONSTANT) // swap keys
    Q_PROPERTY(QString mouse READ mouse CONSTANT) // mouse lock
    Q_PROPERTY(QString keyboard READ keyboard CONSTANT) // keyboard lock
    Q_PROPERTY(QString takeBack READ takeBack CONSTANT) // take back control (hand)
    Q_PROPERTY(QString secureAttention READ secureAttention CONSTANT) // Ctrl Alt Delete (shield)
    Q_PROPERTY(QString antiCheat READ antiCheat CONSTANT) // anti-cheat (verified user)
    Q_PROPERTY(QString speaker READ speaker CONSTANT) // sound output
    Q_PROPERTY(QString microphone READ microphone CONSTANT) // microphone
    Q_PROPERTY(QString testIdle READ testIdle CONSTANT) // microphone test: start
    Q_PROPERTY(QString testRunning READ testRunning CONSTANT) // microphone test: stop
    Q_PROPERTY(QString copyText READ copyText CONSTANT) // copy text
    Q_PROPERTY(QString copyFile READ copyFile CONSTANT) // copy files
    Q_PROPERTY(QString copyImage READ copyImage CONSTANT) // copy images
    Q_PROPERTY(QString upnp READ upnp CONSTANT) // UPnP (router)
    Q_PROPERTY(QString ipv6 READ ipv6 CONSTANT) // IPv6 (globe)
    Q_PROPERTY(QString relay READ relay CONSTANT) // relay
    Q_PROPERTY(QString tip READ tip CONSTANT) // hints (bulb)
    Q_PROPERTY(QString toast READ toast CONSTANT) // pop-up notifications
    Q_PROPERTY(QString sound READ sound CONSTANT) // sound notifications
    Q_PROPERTY(QString controllerError READ controllerError CONSTANT) // no controller yet
    Q_PROPERTY(QString checkCircle READ checkCircle CONSTANT) // hint line: supported
    Q_PROPERTY(QString circleHint READ circleHint CONSTANT) // hint line: not supported
public:
    using QObject::QObject;
    static QString videoFilled() { return QString(QChar(0xe038)); }
    static QString videoOutline() { return QString(QChar(0xe039)); }
    static QString display() { return QString(QChar(0xe30c)); }
    static QString audio() { return QString(QChar(0xe050)); }
    static QString clipboard() { return QString(QChar(0xe14f)); }
    static QString control() { return QString(QChar(0xe312)); }
    static QString gamepad() { return QString(QChar(0xe338)); }
    static QString networkFilled() { return QString(QChar(0xe2bd)); }
    static QString networkOutline() { return QString(QChar(0xe2c2)); }
    static QString notificationFilled() { return QString(QChar(0xe7f4)); }
    static QString notificationOutline() { return QString(QChar(0xe7f5)); }
    static QString decoder() { return QString(QChar(0xe322)); }
    static QString codec() { return QString(QChar(0xe052)); }
    static QString gpu() { return QString(QChar(0xe30d)); }
    static QString resolution() { return QString(QChar(0xe85b)); }
    static QString trueColor() { return QString(QChar(0xe40a)); }
    static QString viewMode() { return QString(QChar(0xe3c2)); }
    static QString colorFilter() { return QString(QChar(0xe3b7)); }
    static QString vsync() { return QString(QChar(0xe627)); }
    static QString enhance() { return QString(QChar(0xe427)); }
    static QString fullscreen() { return QString(QChar(0xe5d0)); }
    static QString overlay() { return QString(QChar(0xe53b)); }
    static QString swap() { return QString(QChar(0xe8d4)); }
    static QString mouse() { return QString(QChar(0xe323)); }
    static QString keyboard() { return QString(QChar(0xe312)); }
    static QString takeBack() { return QString(QChar(0xe925)); }
    static QString secureAttention() { return QString(QChar(0xe32a)); }
    static QString antiCheat() { return QString(QChar(0xe8e8)); }
    static QString speaker() { return QString(QChar(0xe050)); }
    static QString microphone() { return QString(QChar(0xe029)); }
    static QString testIdle() { return QString(QChar(0xe037)); }
    static QString testRunning() { return QString(QChar(0xe047)); }
    static QString copyText() { return QString(QChar(0xe262)); }
    static QString copyFile() { return QString(QChar(0xe24d)); }
    static QString copyImage() { return QString(QChar(0xe3f4)); }
    static QString upnp() { return QString(QChar(0xe328)); }
    static QString ipv6() { return QString(QChar(0xe894)); }
    static QString relay() { return QString(QChar(0xe0d7)); }
    static QString tip() { return QString(QChar(0xe90f)); }
    static QString toast() { return QString(QChar(0xe7f4)); }
    static QString sound() { return QString(QChar(0xe050)); }
    static QString controllerError() { return QString(QChar(0xe338)); }
    static QString checkCircle() { return QString(QChar(0xe86c)); }
    static QString circleHint() { return QString(QChar(0xe88f)); }

    // Every glyph name above, for checks against the font.
    static QStringList Names()
    {
        return {
                "videoFilled",
                "videoOutline",
                "display",
                "audio",
                "clipboard",
                "control",
                "gamepad",
                "networkFilled",
                "networkOutline",
                "notificationFilled",
                "notificationOutline",
                "decoder",
                "codec",
                "gpu",
                "resolution",
                "trueColor",
                "viewMode",
                "colorFilter",
                "vsync",
                "enhance",
                "fullscreen",
                "overlay",
                "swap",
                "mouse",
                "keyboard",
                "takeBack",
                "secureAttention",
                "antiCheat",
                "speaker",
                "microphone",
                "testIdle",
                "testRunning",
                "copyText",
                "copyFile",
                "copyImage",
                "upnp",
                "ipv6",
                "relay",
                "tip",
                "toast",
                "sound",
                "controllerError",
                "checkCircle",
                "circleHint"};
    }
};

} // namespace HDS::Client::Views
