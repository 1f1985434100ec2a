import QtQuick
import HALVORADESK

// The registration form of the sign-in screen, made the first time the user
// opens it (the sign-in form alone shows at the start).
Column {
    id: form
    objectName: "registerForm"

    required property LoginViewModel vm

    width: 240
    visible: form.vm.IsRegisterAccount
    enabled: !form.vm.SignUpCommand.running

    LoginHeading {
        words: "Tạo tài khoản "
    }
    LoginField {
        name: "txtRegUsername"
        placeholder: "Tên đăng nhập"
        glyph: Icons.person
        limit: 32
        text: form.vm.Username
        onEdited: value => form.vm.Username = value
    }
    LoginField {
        name: "txtRegPassword"
        placeholder: "Mật khẩu"
        glyph: Icons.key
        masked: true
        text: form.vm.Password
        onEdited: value => form.vm.Password = value
    }
    LoginField {
        name: "txtRegEmail"
        placeholder: "Email khôi phục"
        glyph: Icons.mail
        limit: 32
        text: form.vm.Email
        onEdited: value => form.vm.Email = value
    }
    LoginField {
        name: "txtRegPhone"
        placeholder: "Số điện thoại"
        glyph: Icons.phone
        limit: 32
        text: form.vm.Phone
        onEdited: value => form.vm.Phone = value
    }
    FormButton {
        name: "btnRegister"
        label: "ĐĂNG KÝ"
        command: form.vm.SignUpCommand
    }
    Column {
        anchors.right: parent.right
        topPadding: 24

        LinkText {
            objectName: "linkBackFromRegister"
            anchors.right: parent.right
            text: "Trở về Đăng nhập"
            onClicked: form.vm.GotoLogin()
        }
    }
}
