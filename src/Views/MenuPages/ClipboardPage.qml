import QtQuick
import QtQuick.Layouts
import HALVORADESK

// The clipboard page: text, files, images (shown, not changeable here) and
// the image quality. Each page has its own view model.
PageColumn {
    id: page

    readonly property ClipboardPageViewModel vm: ClipboardPageViewModel {}

    objectName: "clipboardPage"

    SectionHeading {
        text: "Sao chép và đồng bộ"
    }
    SettingRow {
        glyph: MenuIcons.copyText
        title: "Sao chép văn bản"
        description: "Cho phép sao chép văn bản vào bộ nhớ tạm."
        BoundSwitch {
            objectName: "textSwitch"
            value: page.vm.TextEnabled
            onEdited: v => page.vm.TextEnabled = v
        }
    }
    SettingRow {
        glyph: MenuIcons.copyFile
        title: "Sao chép tệp tin"
        description: "Cho phép sao chép tệp tin, tối đa 01 GB và 50 files cùng lúc."
        BoundSwitch {
            objectName: "fileSwitch"
            value: page.vm.FileEnabled
            onEdited: v => page.vm.FileEnabled = v
        }
    }
    SettingRow {
        objectName: "imageRow"
        enabled: false
        opacity: 0.6
        glyph: MenuIcons.copyImage
        title: "Sao chép hình ảnh"
        description: "Cho phép sao chép hình ảnh vào bộ nhớ tạm, có thể tùy chỉnh chất lượng."
        BoundSwitch {
            objectName: "imageSwitch"
            value: page.vm.ImageEnabled
            onEdited: v => page.vm.ImageEnabled = v
        }
    }
    Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: -6
        implicitHeight: qualityBox.implicitHeight + 16
        radius: 4
        color: "#08FFFFFF"
        BoundCheckBox {
            id: qualityBox
            objectName: "qualityCheckBox"
            x: 16 + 42
            width: parent.width - 2 * (16 + 42)
            anchors.verticalCenter: parent.verticalCenter
            text: "Giữ nguyên chất lượng hình ảnh"
            enabled: page.vm.ImageEnabled
            value: page.vm.PreserveQuality
            onEdited: v => page.vm.PreserveQuality = v
        }
    }
}
