import QtQuick
import HALVORADESK

// The control page: the Ctrl/Cmd swap, the input hot keys, and the
// anti-cheat option (shown, not changeable). Each page has its own view model.
PageColumn {
    id: page

    readonly property ControlViewModel vm: ControlViewModel {}

    objectName: "controlPage"

    SectionHeading {
        text: "Tùy chọn macOS"
    }
    SettingRow {
        glyph: MenuIcons.swap
        title: "Hoán đổi Ctrl ↔ Cmd"
        description: "Hoán đổi phím Ctrl và Cmd, hợp với thói quen sử dụng macOS."
        BoundSwitch {
            objectName: "swapCtrlCmdSwitch"
            value: page.vm.SwapCtrlCmd
            onEdited: v => page.vm.SwapCtrlCmd = v
        }
    }
    SectionHeading {
        text: "Phím tắt điều khiển"
    }
    SettingRow {
        glyph: MenuIcons.mouse
        title: "Khóa Chuột"
        description: "Giữ con trỏ chuột không rơi ra khỏi cửa sổ."
        KeyBadge {
            text: "CTRL ALT I"
        }
    }
    SettingRow {
        glyph: MenuIcons.keyboard
        title: "Khóa Phím"
        description: "Chuyển hoàn toàn các phím hệ thống như Alt+Tab và Win, ngoài ra còn hỗ trợ bộ gõ tiếng Việt."
        KeyBadge {
            text: "CTRL ALT K"
        }
    }
    SettingRow {
        glyph: MenuIcons.takeBack
        title: "Lấy lại điều khiển"
        description: "Nhấn 2 lần Ctrl bên phải để tạm thời vô hiệu chuột và bàn phím."
        KeyBadge {
            text: "2 x CTRL (bên phải)"
        }
    }
    SettingRow {
        glyph: MenuIcons.secureAttention
        title: "Ctrl Alt Delete"
        description: "Nhấn Ctrl Alt End để bật màn hình khẩn cấp của Windows."
        KeyBadge {
            text: "CTRL ALT END"
        }
    }
    SectionHeading {
        spaced: true
        text: "Tính năng thử nghiệm"
    }
    SettingRow {
        opacity: 0.5
        glyph: MenuIcons.antiCheat
        title: "Tương thích Anti-cheat"
        badge: "thử nghiệm"
        description: "Cho phép điều khiển phím và chuột ngay cả khi bị chặn bởi anti-cheat như Vanguard. Chỉ bật khi vào game, không nên dùng cho các tác vụ thông thường bên ngoài desktop."
        BoundSwitch {
            objectName: "antiCheatSwitch"
            enabled: false
            value: page.vm.AntiCheatBypass
            onEdited: v => page.vm.AntiCheatBypass = v
        }
    }
}
