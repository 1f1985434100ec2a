// The QR code item: what it draws is read back by a real decoder (zbar),
// in a window like the popup's and as a picture at a higher pixel ratio.

#include "Utils/VietQrPay.h"
#include "Views/Components/QrCodeItem.h"

#include "QrDecode.h"

#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using HDS::Client::Utils::VietQrPay;
using HDS::Client::Views::QrCodeItem;

namespace {

const QColor kPopupColour(0x20, 0x20, 0x20);

std::vector<QByteArray> Decode(const QImage& picture) { return HDS::Test::DecodeQr(picture, kPopupColour); }

QString Payload(const QString& amount, const QString& content)
{
    return VietQrPay::Build(QStringLiteral("970422"), QStringLiteral("0001112223"), amount, content);
}

// The smallest rectangle holding every pixel darker than mid-grey.
QRect DarkBounds(const QImage& picture)
{
    QRect bounds;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb c = picture.pixel(x, y);
            if (qAlpha(c) == 255 && qGray(c) < 128) bounds |= QRect(x, y, 1, 1);
        }
    return bounds;
}

class QrCodeItemTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }
};

} // namespace

TEST_F(QrCodeItemTest, DrawnInAWindowItDecodesToExactlyThePayload)
{
    QQuickWindow window;
    window.setColor(kPopupColour);
    window.resize(300, 300);
    auto* item = new QrCodeItem(window.contentItem());
    item->setPosition(QPointF(40, 40));
    item->setSize(QSizeF(220, 220));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const QStringList payloads = {
        // A short text: version 1, large modules, a smaller plate.
        QStringLiteral("HDS 7"),
        Payload(QStringLiteral("50000"), QStringLiteral("HDS 12345")),
        Payload(QStringLiteral("100000"), QStringLiteral("HDS 12345")),
        Payload(QStringLiteral("50000"), QString::fromUtf8("N\u1EA1p ti\u1EC1n")),
        // The longest content the payload takes: a large version, small modules.
        Payload(QStringLiteral("999999999"), QString(95, QLatin1Char('R'))),
    };
    for (const QString& payload : payloads) {
        item->setText(payload);
        ASSERT_GT(item->moduleCount(), 0);
        const QImage shot = window.grabWindow();
        const auto found = Decode(shot);
        ASSERT_EQ(found.size(), 1u) << payload.toStdString();
        EXPECT_EQ(found[0], payload.toUtf8());
    }

    // The icon sits in the middle, over the modules.
    const QRect middle(150 - 16, 150 - 16, 32, 32);
    const QImage withIcon = window.grabWindow().copy(middle);
    item->setIcon(QString());
    const QImage bare = window.grabWindow().copy(middle);
    EXPECT_NE(withIcon, bare);
    EXPECT_EQ(Decode(window.grabWindow()).size(), 1u);
}

TEST_F(QrCodeItemTest, WholeDevicePixelsAndAQuietZoneAtEveryPixelRatio)
{
    const QString payload = Payload(QStringLiteral("25000"), QStringLiteral("HDS 12345"));
    QrCodeItem probe;
    probe.setText(payload);
    const int modules = probe.moduleCount();
    ASSERT_GT(modules, 20);
    for (const qreal dpr : {1.0, 1.5, 2.0}) {
        const int pixels = static_cast<int>(220 * dpr);
        const QImage picture = QrCodeItem::Render(payload, QSize(pixels, pixels), dpr, QrCodeItem::AppIcon());
        const QRect code = DarkBounds(picture);
        ASSERT_EQ(code.width(), code.height()) << dpr;
        EXPECT_EQ(code.width() % modules, 0) << dpr;
        const int module = code.width() / modules;
        EXPECT_GE(code.left(), QrCodeItem::QuietZone * module) << dpr;
        EXPECT_GE(code.top(), QrCodeItem::QuietZone * module) << dpr;
        EXPECT_GE(pixels - 1 - code.right(), QrCodeItem::QuietZone * module) << dpr;
        EXPECT_GE(pixels - 1 - code.bottom(), QrCodeItem::QuietZone * module) << dpr;
        const auto found = Decode(picture);
        ASSERT_EQ(found.size(), 1u) << dpr;
        EXPECT_EQ(found[0], payload.toUtf8());
    }
}

TEST_F(QrCodeItemTest, TheIconNeverSpoilsTheCode)
{
    // The icon covers a different share of modules at every size and ratio.
    // Versions 7 and up have an alignment pattern right in the centre, under
    // the icon: a picture with a ring inside a square (a monitor outline, say)
    // reads as that pattern and the decoder misplaces the grid.
    const QStringList payloads = {Payload(QStringLiteral("50000"), QStringLiteral("HDS 12345")),
                                  Payload(QStringLiteral("123456789"), QString(40, QLatin1Char('R')))};
    for (const QString& payload : payloads)
        for (const int side : {160, 180, 200, 220, 240, 260, 300})
            for (const qreal dpr : {1.0, 2.0}) {
                const int pixels = static_cast<int>(side * dpr);
                const auto found = Decode(QrCodeItem::Render(payload, QSize(pixels, pixels), dpr, QrCodeItem::AppIcon()));
                ASSERT_EQ(found.size(), 1u) << side << " " << dpr << " " << payload.size();
                EXPECT_EQ(found[0], payload.toUtf8());
            }
}

TEST_F(QrCodeItemTest, NothingIsDrawnForAnEmptyOrUnencodableText)
{
    const QSize size(220, 220);
    const QString tooLong(3000, QLatin1Char('x')); // more than version 40 holds at level M
    for (const QString& text : {QString(), tooLong}) {
        const QImage picture = QrCodeItem::Render(text, size, 1, QrCodeItem::AppIcon());
        EXPECT_EQ(DarkBounds(picture), QRect());
        EXPECT_EQ(picture.pixelColor(110, 110).alpha(), 0);
    }

    // A text that cannot be encoded replaces the previous code, never keeps it.
    QrCodeItem item;
    item.setText(QStringLiteral("first"));
    EXPECT_GT(item.moduleCount(), 0);
    item.setText(tooLong);
    EXPECT_EQ(item.moduleCount(), 0);
}

TEST_F(QrCodeItemTest, IsAQmlTypeOfTheModule)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QList<QQmlError> warnings;
    QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& w) { warnings += w; });
    QQmlComponent component(&engine);
    component.setData("import HALVORADESK\nQrCodeItem { width: 220; height: 220; text: \"HDS\" }", QUrl());
    std::unique_ptr<QObject> object(component.create());
    ASSERT_NE(object, nullptr) << component.errorString().toStdString();
    auto* item = qobject_cast<QrCodeItem*>(object.get());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("HDS"));
    EXPECT_GT(item->moduleCount(), 0);
    EXPECT_TRUE(warnings.isEmpty());
}
