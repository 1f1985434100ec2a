import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import HALVORADESK

// The audio page: the remote PC's sound and its playback device, microphone
// forwarding with its device, and the local microphone test. Each page has
// its own view model; leaving the page stops a running test.
PageColumn {
    id: page

    readonly property AudioViewModel vm: AudioViewModel {}

    objectName: "audioPage"
    Component.onDestruction: page.vm.Unload()

    SectionHeading {
        text: "Thiết lập âm thanh"
    }
    SettingRow {
        glyph: MenuIcons.speaker
        title: "Âm Thanh"
        description: "Stream âm thanh từ Cloud PC đến loa trên máy của bạn."
        BoundSwitch {
            objectName: "soundSwitch"
            value: !page.vm.OutputMuted
            onEdited: v => page.vm.OutputMuted = !v
        }
    }
    SettingRow {
        dependent: true
        title: "Thiết bị đầu ra (output)"
        PlainComboBox {
            objectName: "outputDeviceBox"
            width: 240
            mayElide: true
            enabled: !page.vm.OutputMuted
            model: page.vm.OutputDevices
            value: page.vm.OutputDeviceIndex
            onEdited: index => page.vm.OutputDeviceIndex = index
        }
    }
    SectionHeading {
        spaced: true
        text: "Thiết lập thu âm"
    }
    SettingRow {
        glyph: MenuIcons.microphone
        title: "Chuyển tiếp Mic"
        textRightMargin: 48
        description: "Stream âm thanh từ mic của bạn đến Cloud PC, sử dụng cho voice chat và ghi âm. Mic của bạn sẽ tự bật khi Cloud PC yêu cầu và có biểu tượng dưới taskbar."
        BoundSwitch {
            objectName: "micSwitch"
            value: !page.vm.InputMuted
            onEdited: v => page.vm.InputMuted = !v
        }
    }
    SettingRow {
        dependent: true
        title: "Thiết bị đầu vào (input)"
        PlainComboBox {
            objectName: "inputDeviceBox"
            width: 240
            mayElide: true
            enabled: !page.vm.InputMuted
            model: page.vm.InputDevices
            value: page.vm.InputDeviceIndex
            onEdited: index => page.vm.InputDeviceIndex = index
        }
    }
    SettingRow {
        dependent: true
        Layout.topMargin: -5
        title: "Test mic"
        description: "Nhấn nút Test và nói vào mic để nghe thử."
        Button {
            id: testButton
            objectName: "testMicButton"
            width: 120
            checkable: true
            focusPolicy: Qt.NoFocus
            enabled: !page.vm.InputMuted
            checked: page.vm.IsTesting
            onClicked: {
                page.vm.IsTesting = testButton.checked;
                testButton.checked = Qt.binding(() => page.vm.IsTesting);
                page.vm.TestMic();
            }
            contentItem: Row {
                spacing: 8
                IconGlyph {
                    width: 24
                    text: page.vm.IsTesting ? MenuIcons.testRunning : MenuIcons.testIdle
                    font.pixelSize: 14
                    color: "#F5F5F5"
                }
                Text {
                    objectName: "testMicLabel"
                    text: page.vm.IsTesting ? "Dừng" : "Test"
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    color: "#F5F5F5"
                }
            }
        }
    }
}
