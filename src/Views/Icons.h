#pragma once
// The glyphs of the bundled Material Icons font (Apache-2.0), by what they
// depict. QML reads them from the singleton Icons and draws them with
// IconGlyph, whose font family is Icons.family.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace HDS::Client::Views {

class Icons : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString family READ family CONSTANT)
    Q_PROPERTY(QString person READ person CONSTANT) // the account
    Q_PROPERTY(QString topup READ topup CONSTANT) // top-up (wallet)
    Q_PROPERTY(QString qrCode READ qrCode CONSTANT) // pay by QR code
    Q_PROPERTY(QString payment READ payment CONSTANT) // pay by bank transfer (card)
    Q_PROPERTY(QString help READ help CONSTANT) // support (chat)
    Q_PROPERTY(QString disconnect READ disconnect CONSTANT) // disconnect (link off)
    Q_PROPERTY(QString bill READ bill CONSTANT) // usage bill (receipt)
    Q_PROPERTY(QString restart READ restart CONSTANT) // restart the remote PC
    Q_PROPERTY(QString stat READ stat CONSTANT) // statistics chart
    Q_PROPERTY(QString keepAlive READ keepAlive CONSTANT) // keep the session (hourglass)
    Q_PROPERTY(QString gateway READ gateway CONSTANT) // gateway (router)
    Q_PROPERTY(QString newTab READ newTab CONSTANT) // new window
    Q_PROPERTY(QString signOut READ signOut CONSTANT) // sign out
    Q_PROPERTY(QString timer READ timer CONSTANT) // remaining time
    Q_PROPERTY(QString chevron READ chevron CONSTANT) // menu headers' trailing glyph
    Q_PROPERTY(QString mouse READ mouse CONSTANT) // mouse lock
    Q_PROPERTY(QString keyboard READ keyboard CONSTANT) // keyboard grab
    Q_PROPERTY(QString fullscreen READ fullscreen CONSTANT) // full screen
    Q_PROPERTY(QString ping READ ping CONSTANT) // ping figure
    Q_PROPERTY(QString decode READ decode CONSTANT) // decode figure
    Q_PROPERTY(QString recording READ recording CONSTANT) // microphone recording
    Q_PROPERTY(QString open READ open CONSTANT) // open a link
    Q_PROPERTY(QString close READ close CONSTANT) // close
    Q_PROPERTY(QString info READ info CONSTANT) // information
    Q_PROPERTY(QString warning READ warning CONSTANT) // warning
    Q_PROPERTY(QString menu READ menu CONSTANT) // main menu
    Q_PROPERTY(QString checkCircle READ checkCircle CONSTANT) // NAT open
    Q_PROPERTY(QString collections READ collections CONSTANT) // quick top-up
    Q_PROPERTY(QString search READ search CONSTANT) // game search
    Q_PROPERTY(QString devices READ devices CONSTANT) // the user's devices
    Q_PROPERTY(QString server READ server CONSTANT) // the service's server
    Q_PROPERTY(QString cloudPc READ cloudPc CONSTANT) // a rented PC
    Q_PROPERTY(QString key READ key CONSTANT) // password boxes
    Q_PROPERTY(QString mail READ mail CONSTANT) // e-mail boxes
    Q_PROPERTY(QString phone READ phone CONSTANT) // phone box
public:
    using QObject::QObject;
    static QString family() { return QStringLiteral("Material Icons"); }
    static QString person() { return QString(QChar(0xe7fd)); }
    static QString topup() { return QString(QChar(0xe850)); }
    static QString qrCode() { return QString(QChar(0xef6b)); }
    static QString payment() { return QString(QChar(0xe8a1)); }
    static QString help() { return QString(QChar(0xe0b7)); }
    static QString disconnect() { return QString(QChar(0xe16f)); }
    static QString bill() { return QString(QChar(0xe8b0)); }
    static QString restart() { return QString(QChar(0xe5d5)); }
    static QString stat() { return QString(QChar(0xe24b)); }
    static QString keepAlive() { return QString(QChar(0xe88b)); }
    static QString gateway() { return QString(QChar(0xe328)); }
    static QString newTab() { return QString(QChar(0xe89e)); }
    static QString signOut() { return QString(QChar(0xe879)); }
    static QString timer() { return QString(QChar(0xe425)); }
    static QString chevron() { return QString(QChar(0xe5cf)); }
    static QString mouse() { return QString(QChar(0xe323)); }
    static QString keyboard() { return QString(QChar(0xe312)); }
    static QString fullscreen() { return QString(QChar(0xe5d0)); }
    static QString ping() { return QString(QChar(0xe63e)); }
    static QString decode() { return QString(QChar(0xe322)); }
    static QString recording() { return QString(QChar(0xe061)); }
    static QString open() { return QString(QChar(0xe89e)); }
    static QString close() { return QString(QChar(0xe5cd)); }
    static QString info() { return QString(QChar(0xe88e)); }
    static QString warning() { return QString(QChar(0xe002)); }
    static QString menu() { return QString(QChar(0xe5d2)); }
    static QString checkCircle() { return QString(QChar(0xe86c)); }
    static QString collections() { return QString(QChar(0xe3b6)); }
    static QString search() { return QString(QChar(0xe8b6)); }
    static QString devices() { return QString(QChar(0xe912)); }
    static QString server() { return QString(QChar(0xe875)); }
    static QString cloudPc() { return QString(QChar(0xe30c)); }
    static QString key() { return QString(QChar(0xe0da)); }
    static QString mail() { return QString(QChar(0xe158)); }
    static QString phone() { return QString(QChar(0xe0cd)); }

    // Every glyph name above, for checks against the font.
    static QStringList Names() { return {"person", "topup", "qrCode", "payment", "help", "disconnect", "bill", "restart", "stat", "keepAlive", "gateway", "newTab", "signOut", "timer", "chevron", "mouse", "keyboard", "fullscreen", "ping", "decode", "recording", "open", "close", "info", "warning", "menu",
                                     "checkCircle", "collections", "search", "devices", "server", "cloudPc", "key", "mail", "phone"}; }
};

} // namespace HDS::Client::Views
