import QtQuick
import HALVORADESK

// The network page: UPnP, IPv6 (shown, not changeable here) and the relay,
// read at the next connection. It binds the view model shared with the
// session screen.
PageColumn {
    objectName: "networkPage"

    SectionHeading {
        text: "Tùy chọn tăng xác suất kết nối P2P"
    }
    SettingRow {
        glyph: MenuIcons.upnp
        textRightMargin: 48
        title: "Sử dụng UPnP"
        description: "Tự động mở port thông qua UPnP (nếu có) để vượt rào cản tường NAT."
        BoundSwitch {
            objectName: "upnpSwitch"
            value: NetworkPageViewModel.UseUPnP
            onEdited: v => NetworkPageViewModel.UseUPnP = v
        }
    }
    SettingRow {
        glyph: MenuIcons.ipv6
        textRightMargin: 48
        title: "Ưu tiên IPv6"
        description: "Kết nối sẽ ưu tiên sử dụng địa chỉ IPv6 để bỏ qua tường NAT. Tùy theo hạ tầng của nhà mạng nên ping có thể tăng hoặc giảm so với kết nối qua IPv4."
        BoundSwitch {
            objectName: "ipv6Switch"
            enabled: false
            value: NetworkPageViewModel.PreferIPv6
            onEdited: v => NetworkPageViewModel.PreferIPv6 = v
        }
    }
    SettingRow {
        glyph: MenuIcons.relay
        textRightMargin: 48
        title: "Halvora Relay"
        description: "Đảm bảo kết nối P2P đến Cloud PC nhưng có thể làm thay đổi độ trễ (dù không đáng kể), chỉ nên bật khi 2 tùy chọn trên không giúp vượt tường NAT."
        description2: "Giờ đây không cần cài thêm driver như công nghệ trước là Halvora Tunnel."
        BoundSwitch {
            objectName: "relaySwitch"
            value: NetworkPageViewModel.UseRelay
            onEdited: v => NetworkPageViewModel.UseRelay = v
        }
    }
}
