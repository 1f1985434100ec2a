#pragma once
// The support links of the help popup, looked up by the tag of the element
// that asks: "discord" (the chat community) and "facebook" (the social
// page), matched exactly. The values are settings of the build (https).

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace HDS::Client::Views::Popups {

class HelpLinks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString chat READ Chat CONSTANT)
public:
    using QObject::QObject;

    static QString Chat();
    static QString Social();
    // The link for a tag, or a null text for anything else.
    Q_INVOKABLE static QString GetUrl(const QVariant& tag);
    // Hands the link of the tag to the system's handler (the browser);
    // an unknown tag does nothing.
    Q_INVOKABLE static void openLink(const QVariant& tag);
};

} // namespace HDS::Client::Views::Popups
