import QtQuick
import HALVORADESK

// The sign-in screen: the sign-in, registration and reset forms of its view
// model, the version line, focus requests turned into keyboard focus, Enter
// to sign in, and the message that ended the previous session, shown once.
FocusScope {
    id: root

    readonly property LoginViewModel viewModel: vm
    property bool started: false

    // Each loading: the form is filled (or PREAUTH signs in) and the logout
    // message is taken.
    function start() {
        if (root.started || root.Window.window === null)
            return;
        root.started = true;
        vm.Load();
        vm.ShowLogoutMessage();
    }

    // Enter signs in from the sign-in form's two boxes only.
    function enterInLoginForm() {
        if (vm.IsLoginAccount && (txtUsername.box.activeFocus || txtPassword.box.activeFocus))
            vm.SignInCommand.execute();
    }

    objectName: "LoginView"
    focus: true
    Component.onCompleted: root.start()
    Window.onWindowChanged: root.start()

    LoginViewModel {
        id: vm
    }

    // Each increment of a counter is one request for the focus.
    readonly property int focusUsernameRequests: vm.FocusUsername
    readonly property int focusPasswordRequests: vm.FocusPassword
    onFocusUsernameRequestsChanged: focusUsername.restart()
    onFocusPasswordRequestsChanged: focusPassword.restart()

    Timer {
        id: focusUsername
        interval: vm.FocusDelay
        onTriggered: txtUsername.box.forceActiveFocus()
    }

    Timer {
        id: focusPassword
        interval: vm.FocusDelay
        onTriggered: txtPassword.box.forceActiveFocus()
    }

    Text {
        objectName: "xVersion"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 24
        anchors.bottomMargin: 16
        text: vm.VersionLine
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: "#D3D3D3"
    }

    Column {
        anchors.centerIn: parent

        Image {
            objectName: "xBanner"
            asynchronous: true
            anchors.horizontalCenter: parent.horizontalCenter
            height: 72
            sourceSize.height: 72
            fillMode: Image.PreserveAspectFit
            // Read once the window's first frame is out, as the window's picture
            // is: read in the background, it could not count on being in that
            // frame anyway, and reading it (the SVG reader, the bold face) would
            // only compete with making the screen.
            source: Shell.firstFrameDrawn ? "qrc:/qt/qml/HALVORADESK/Assets/img/banner.svg" : ""
        }

        Item {
            width: 1
            height: 52
        }

        // Sign in.
        Column {
            objectName: "loginForm"
            width: 240
            anchors.horizontalCenter: parent.horizontalCenter
            visible: vm.IsLoginAccount
            enabled: !vm.SignInCommand.running

            LoginHeading {
                words: "Đăng nhập tài khoản "
            }
            LoginField {
                id: txtUsername
                name: "txtUsername"
                placeholder: "Tên đăng nhập / Email"
                glyph: Icons.person
                limit: 32
                enabled: !vm.ReadOnlyUsername
                text: vm.Username
                onEdited: value => vm.Username = value
                onEnterReleased: root.enterInLoginForm()
            }
            LoginField {
                id: txtPassword
                name: "txtPassword"
                placeholder: "Mật khẩu"
                glyph: Icons.key
                masked: true
                text: vm.Password
                onEdited: value => vm.Password = value
                onEnterReleased: root.enterInLoginForm()
            }
            PlainCheckBox {
                objectName: "chkSavePassword"
                topPadding: 8
                leftPadding: 0
                text: "Lưu mật khẩu"
                font.pixelSize: 13
                enabled: !vm.ReadOnlyUsername
                checked: vm.SavePassword
                onToggled: vm.SavePassword = !vm.SavePassword
            }
            FormButton {
                name: "btnLogin"
                label: "ĐĂNG NHẬP"
                command: vm.SignInCommand
            }
            Column {
                objectName: "xLoginOptions"
                anchors.right: parent.right
                topPadding: 24
                spacing: 4
                enabled: !vm.ReadOnlyUsername

                LinkText {
                    objectName: "linkRegister"
                    anchors.right: parent.right
                    text: "Chưa có tài khoản?"
                    onClicked: vm.GotoRegister()
                }
                LinkText {
                    objectName: "linkForgot"
                    anchors.right: parent.right
                    text: "Quên mật khẩu?"
                    onClicked: vm.GotoForgot()
                }
            }
        }

        // Registration and a new password: made when first opened.
        ShownOnceLoader {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: vm.IsRegisterAccount
            wanted: vm.IsRegisterAccount
            atOnce: true
            part: Qt.resolvedUrl("RegisterForm.qml")
            partProperties: ({ vm: vm })
        }
        ShownOnceLoader {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: vm.IsForgotPassword
            wanted: vm.IsForgotPassword
            atOnce: true
            part: Qt.resolvedUrl("ForgotForm.qml")
            partProperties: ({ vm: vm })
        }
    }
}
