import QtQuick
import HALVORADESK

// The new-password form of the sign-in screen, made the first time the user
// opens it (the sign-in form alone shows at the start).
Column {
    id: form
    objectName: "forgotForm"

    required property LoginViewModel vm

    width: 240
    visible: form.vm.IsForgotPassword
    enabled: !form.vm.ResetPasswordCommand.running

    LoginHeading {
        words: "Quên mật khẩu "
    }
    LoginField {
        name: "xForgotEmail"
        placeholder: "Vui lòng nhập email..."
        glyph: Icons.mail
        limit: 32
        text: form.vm.Email
        onEdited: value => form.vm.Email = value
    }
    FormButton {
        name: "btnReset"
        label: "GỬI MẬT KHẨU MỚI"
        command: form.vm.ResetPasswordCommand
    }
    Column {
        anchors.right: parent.right
        topPadding: 24

        LinkText {
            objectName: "linkBackFromForgot"
            anchors.right: parent.right
            text: "Trở về Đăng nhập"
            onClicked: form.vm.GotoLogin()
        }
    }
}
