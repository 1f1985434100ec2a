// The shell's controls on the offscreen platform: the integer-only text box
// (keys, pasting, editing) and the program's Menu and MenuItem, which every
// view that says Menu or MenuItem gets, behaving as the toolkit's do.

#include "ShellFixture.h"

#include "Views/Components/NumberInput.h"
#include "Views/Theme.h"

#include <QClipboard>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>

using namespace HDS::Client;
using namespace HDS::Client::Views;
using HDS::Client::Views::Components::NumberInput;
using namespace HDS::Test;

TEST(NumberInput, WhatReadsAsAnInteger)
{
    struct Case {
        const char16_t* text;
        bool parses;
    };
    const Case cases[] = {
        {u"7", true},           {u"0", true},           {u"+5", true},           {u"-40", true},
        {u" 12 ", true},        {u"\t3\r\n", true},     {u"007", true},          {u"-0", true},
        {u"2147483647", true},  {u"-2147483648", true}, {u"2147483648", false},  {u"-2147483649", false},
        {u"99999999999999999999", false},
        {u"", false},           {u" ", false},          {u"-", false},           {u"+", false},
        {u"a", false},          {u"1a", false},         {u"1 2", false},         {u"--1", false},
        {u"+-1", false},        {u"1-", false},         {u"1.0", false},         {u"1e3", false},
        {u"0x10", false},       {u"\u0663", false},     {u"\uFF11", false},      {u"\u00A01", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NumberInput::ParsesAsInt32(QStringView(c.text)), c.parses) << QString::fromUtf16(c.text).toStdString();

    // Key texts that are control characters edit instead of inserting.
    for (const char16_t* editing : {u"\b", u"\x7f", u"\r", u"\t", u"\x1b", u"\x01", u""})
        EXPECT_FALSE(NumberInput::drops(QString::fromUtf16(editing)));
    for (const char16_t* dropped : {u"a", u" ", u"-", u"\u00E9"}) EXPECT_TRUE(NumberInput::drops(QString::fromUtf16(dropped)));
    EXPECT_FALSE(NumberInput::drops(QStringLiteral("7")));
    // Shortcuts are no text input, whatever text the platform gives them.
    EXPECT_FALSE(NumberInput::drops(QStringLiteral("a"), Qt::ControlModifier));
    EXPECT_FALSE(NumberInput::drops(QStringLiteral("z"), Qt::MetaModifier | Qt::ShiftModifier));
    EXPECT_TRUE(NumberInput::drops(QStringLiteral("A"), Qt::ShiftModifier));
}

namespace {
// One key press carrying several characters, as an input method sends them.
void TypeText(QWindow* w, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QGuiApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
    QGuiApplication::sendEvent(w, &release);
}
} // namespace

class ShellControls : public ShellFixture {
protected:
    std::unique_ptr<QQuickWindow> window;

    // A window of the test's own markup, shown and focused.
    QQuickWindow* Load(const QString& body)
    {
        const QUrl url = WriteQml(QStringLiteral("ControlHost.qml"),
                                  QStringLiteral("import QtQuick\nimport QtQuick.Controls\nimport HALVORADESK\n") + body);
        QQmlComponent component(main->Engine(), url);
        EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        if (!window) return nullptr;
        window->show();
        window->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return window.get();
    }

    void TearDown() override
    {
        window.reset();
        ShellFixture::TearDown();
    }
};

TEST_F(ShellControls, NumberTextBoxTakesOnlyIntegerTextAndKeepsEditing)
{
    QQuickWindow* w = Load(QStringLiteral("Window { width: 300; height: 100\n"
                                          "NumberTextBox { objectName: \"box\"; width: 200; focus: true } }"));
    ASSERT_NE(w, nullptr);
    auto* box = Find(QStringLiteral("box"), w);
    ASSERT_NE(box, nullptr);
    box->forceActiveFocus();
    ASSERT_TRUE(box->hasActiveFocus());
    const auto text = [&] { return box->property("text").toString(); };

    for (char c : std::string("7a- 8")) QTest::keyClick(w, c);
    EXPECT_EQ(text(), QStringLiteral("78"));
    // A piece of text of several characters counts as one input.
    TypeText(w, QStringLiteral("12"));
    EXPECT_EQ(text(), QStringLiteral("7812"));
    TypeText(w, QStringLiteral("3x"));
    EXPECT_EQ(text(), QStringLiteral("7812"));
    // A sign inside the text is judged on its own, not as the text it would make.
    QTest::keyClick(w, Qt::Key_Home);
    QTest::keyClick(w, Qt::Key_Minus);
    EXPECT_EQ(text(), QStringLiteral("7812"));

    // Editing and the caret: Right, Delete, End, Left, Backspace.
    QTest::keyClick(w, Qt::Key_Right);
    QTest::keyClick(w, Qt::Key_Delete);
    EXPECT_EQ(text(), QStringLiteral("712"));
    QTest::keyClick(w, Qt::Key_End);
    QTest::keyClick(w, Qt::Key_Left);
    QTest::keyClick(w, Qt::Key_Backspace);
    EXPECT_EQ(text(), QStringLiteral("72"));
    EXPECT_EQ(box->property("cursorPosition").toInt(), 1);

    // Pasting follows the same rule and replaces the selection.
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("hai"));
    QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(text(), QStringLiteral("72"));
    clipboard->setText(QStringLiteral(" 500 "));
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(text(), QStringLiteral(" 500 "));
    clipboard->clear();
}

TEST_F(ShellControls, MenuAndMenuItemAreTheToolkitsInTheShellsLook)
{
    QQuickWindow* w = Load(QStringLiteral(R"(Window {
    width: 400; height: 400
    property var picked: []
    Menu {
        id: menu
        objectName: "menu"
        MenuItem { objectName: "first"; text: "Một"; onTriggered: picked = picked.concat(["first"]) }
        MenuItem { objectName: "off"; text: "Hai"; enabled: false; onTriggered: picked = picked.concat(["off"]) }
        Action { text: "Ba"; onTriggered: picked = picked.concat(["action"]) }
        Menu {
            objectName: "sub"
            title: "Thêm"
            MenuItem { objectName: "inner"; text: "Bốn"; onTriggered: picked = picked.concat(["inner"]) }
        }
    }
    function openMenu() { menu.popup(10, 10) }
})"));
    ASSERT_NE(w, nullptr);
    auto* menu = w->findChild<QObject*>(QStringLiteral("menu"));
    ASSERT_NE(menu, nullptr);
    const auto triggered = [&] { return w->property("picked").toStringList(); };
    const auto open = [&] {
        QMetaObject::invokeMethod(w, "openMenu");
        EXPECT_TRUE(SpinUntil([&] { return menu->property("opened").toBool(); }));
    };
    const auto item = [&](int index) {
        QQuickItem* found = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, found), Q_ARG(int, index));
        return found;
    };

    // The shell's look: the window gradient (the popups' own, corner to
    // corner) under the thin border behind the menu, and items (also those
    // made from actions) in the theme's text colour.
    Theme theme;
    auto* background = menu->property("background").value<QQuickItem*>();
    ASSERT_NE(background, nullptr);
    auto* gradient = background->findChild<QQuickItem*>(QStringLiteral("menuGradient"));
    ASSERT_NE(gradient, nullptr);
    EXPECT_TRUE(QByteArray(gradient->metaObject()->className()).startsWith("WindowGradient"))
        << gradient->metaObject()->className();
    auto* border = background->findChild<QQuickItem*>(QStringLiteral("menuBorder"));
    ASSERT_NE(border, nullptr);
    EXPECT_EQ(border->property("border").value<QObject*>()->property("color").value<QColor>(), theme.mainBorderTop);
    open();
    for (int i : {0, 2}) {
        QQuickItem* it = item(i);
        ASSERT_NE(it, nullptr);
        EXPECT_EQ(it->property("textColor").value<QColor>(), theme.textColor) << i;
        EXPECT_EQ(it->property("background").value<QQuickItem*>()->property("color").value<QColor>(), QColor(Qt::transparent));
    }
    EXPECT_EQ(item(1)->property("textColor").value<QColor>(), theme.linkDisabledColor);

    // A click triggers and closes; a disabled item does neither.
    Click(item(1));
    EXPECT_TRUE(menu->property("opened").toBool());
    Click(item(0));
    EXPECT_TRUE(SpinUntil([&] { return !menu->property("visible").toBool(); }));
    EXPECT_EQ(triggered(), QStringList{QStringLiteral("first")});

    // Keys: Down skips nothing it should not, Enter triggers the action's item,
    // Right opens the sub-menu, Escape closes.
    open();
    QTest::keyClick(w, Qt::Key_Down);
    QTest::keyClick(w, Qt::Key_Down);
    QTest::keyClick(w, Qt::Key_Return);
    EXPECT_TRUE(SpinUntil([&] { return !menu->property("visible").toBool(); }));
    EXPECT_EQ(triggered(), (QStringList{QStringLiteral("first"), QStringLiteral("action")}));

    open();
    auto* sub = w->findChild<QObject*>(QStringLiteral("sub"));
    ASSERT_NE(sub, nullptr);
    auto* subBackground = sub->property("background").value<QQuickItem*>();
    ASSERT_NE(subBackground, nullptr);
    EXPECT_NE(subBackground->findChild<QQuickItem*>(QStringLiteral("menuGradient")), nullptr);
    for (int i = 0; i < 3; ++i) QTest::keyClick(w, Qt::Key_Down);
    QTest::keyClick(w, Qt::Key_Right);
    EXPECT_TRUE(SpinUntil([&] { return sub->property("opened").toBool(); }));
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_TRUE(SpinUntil([&] { return !sub->property("visible").toBool(); }));
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_TRUE(SpinUntil([&] { return !menu->property("visible").toBool(); }));
    EXPECT_EQ(triggered().size(), 2);
}
