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
            source: "qrc:/qt/qml/HALVORADESK/Assets/img/banner.svg"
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

        // Register an account.
        Column {
            objectName: "registerForm"
            width: 240
            anchors.horizontalCenter: parent.horizontalCenter
            visible: vm.IsRegisterAccount
            enabled: !vm.SignUpCommand.running

            LoginHeading {
                words: "Tạo tài khoản "
            }
            LoginField {
                name: "txtRegUsername"
                placeholder: "Tên đăng nhập"
                glyph: Icons.person
                limit: 32
                text: vm.Username
                onEdited: value => vm.Username = value
            }
            LoginField {
                name: "txtRegPassword"
                placeholder: "Mật khẩu"
                glyph: Icons.key
                masked: true
                text: vm.Password
                onEdited: value => vm.Password = value
            }
            LoginField {
                name: "txtRegEmail"
                placeholder: "Email khôi phục"
                glyph: Icons.mail
                limit: 32
                text: vm.Email
                onEdited: value => vm.Email = value
            }
            LoginField {
                name: "txtRegPhone"
                placeholder: "Số điện thoại"
                glyph: Icons.phone
                limit: 32
                text: vm.Phone
                onEdited: value => vm.Phone = value
            }
            FormButton {
                name: "btnRegister"
                label: "ĐĂNG KÝ"
                command: vm.SignUpCommand
            }
            Column {
                anchors.right: parent.right
                topPadding: 24

                LinkText {
                    objectName: "linkBackFromRegister"
                    anchors.right: parent.right
                    text: "Trở về Đăng nhập"
                    onClicked: vm.GotoLogin()
                }
            }
        }

        // Ask for a new password.
        Column {
            objectName: "forgotForm"
            width: 240
            anchors.horizontalCenter: parent.horizontalCenter
            visible: vm.IsForgotPassword
            enabled: !vm.ResetPasswordCommand.running

            LoginHeading {
                words: "Quên mật khẩu "
            }
            LoginField {
                name: "xForgotEmail"
                placeholder: "Vui lòng nhập email..."
                glyph: Icons.mail
                limit: 32
                text: vm.Email
                onEdited: value => vm.Email = value
            }
            FormButton {
                name: "btnReset"
                label: "GỬI MẬT KHẨU MỚI"
                command: vm.ResetPasswordCommand
            }
            Column {
                anchors.right: parent.right
                topPadding: 24

                LinkText {
                    objectName: "linkBackFromForgot"
                    anchors.right: parent.right
                    text: "Trở về Đăng nhập"
                    onClicked: vm.GotoLogin()
                }
            }
        }
    }
}
