import QtQuick
import HALVORADESK

// The display page: view mode, colour filter, vertical sync, colour
// enhancement, and the display hot keys. It binds the shared view model.
PageColumn {
    objectName: "displayPage"

    SectionHeading {
        text: "Tùy chọn kết xuất hình ảnh"
    }
    SettingRow {
        glyph: MenuIcons.viewMode
        title: "Chế độ hiển thị"
        description: "Tùy chỉnh cách hiển thị hình ảnh. Stretch: kéo giãn hình ảnh để vừa với cửa sổ. Shrink: giữ hình ảnh không bị kéo giãn khi kích thước cửa sổ lớn hơn."
        PlainComboBox {
            objectName: "viewModeBox"
            width: 150
            model: ["Stretch", "Shrink"]
            value: DisplayViewModel.ViewModeIndex
            onEdited: index => DisplayViewModel.ViewModeIndex = index
        }
    }
    SettingRow {
        glyph: MenuIcons.colorFilter
        title: "Bộ lọc màu"
        description: "Điều chỉnh màu sắc hình ảnh được hiển thị."
        PlainComboBox {
            objectName: "colorSpaceBox"
            width: 150
            model: DisplayViewModel.ColorSpaceSource
            value: DisplayViewModel.ColorSpaceIndex
            onEdited: index => DisplayViewModel.ColorSpaceIndex = index
        }
    }
    SettingRow {
        glyph: MenuIcons.vsync
        title: "VSync"
        note: "(đồng bộ dọc)"
        description: "Đồng bộ khung hình với tần số quét của màn hình, giúp giảm tình trạng xé khung hình trong các chuyển động."
        BoundSwitch {
            objectName: "vsyncSwitch"
            value: DisplayViewModel.Vsync
            onEdited: v => DisplayViewModel.Vsync = v
        }
    }
    SettingRow {
        glyph: MenuIcons.enhance
        title: "Tăng cường màu sắc"
        description: "Tăng độ tương phản và hiệu ứng màu sắc - hình ảnh trông rực rỡ và có chiều sâu hơn, nhưng có thể làm thay đổi độ chính xác màu."
        BoundSwitch {
            objectName: "force10BitSwitch"
            value: DisplayViewModel.Force10Bit
            onEdited: v => DisplayViewModel.Force10Bit = v
        }
    }
    SectionHeading {
        spaced: true
        text: "Phím tắt hiển thị"
    }
    SettingRow {
        glyph: MenuIcons.fullscreen
        title: "Toàn màn hình"
        description: "Mở rộng toàn màn hình và ẩn giao diện điều khiển."
        KeyBadge {
            text: "CTRL ALT F"
        }
    }
    SettingRow {
        glyph: MenuIcons.overlay
        title: "Overlay"
        description: "Điều chỉnh overlay khi mở toàn màn hình."
        KeyBadge {
            text: "CTRL ALT O"
        }
    }
}
