import QtQuick
import HALVORADESK

// The video page: decoder and codec choices, frame settings and the quality
// option, all over the shared video model; a change reaches the running
// stream through the model's change counters.
PageColumn {
    objectName: "videoPage"

    SectionHeading {
        text: "Xử lý video stream"
    }
    SettingRow {
        objectName: "decoderRow"
        // Without any decoder there is nothing to choose.
        enabled: VideoViewModel.DecoderSource.length > 0
        glyph: MenuIcons.decoder
        title: "Decoder"
        note: "(bộ giải mã video)"
        description: "Chọn GPU giúp giảm thiểu tối đa độ trễ khung hình, chọn FFmpeg nếu GPU cũ hoặc lỗi driver, chỉ chọn CPU khi không còn sự lựa chọn nào khác."
        // The library's decoder names ("GPU - VIDEOTOOLBOX") need the room
        // of the resolution box beside the arrow.
        PlainComboBox {
            objectName: "decoderBox"
            width: 200
            model: VideoViewModel.DecoderSource
            value: VideoViewModel.DecoderIndex
            onEdited: index => VideoViewModel.DecoderIndex = index
        }
    }
    SettingRow {
        objectName: "h265Row"
        glyph: MenuIcons.codec
        title: "H.265 Codec"
        note: VideoViewModel.CanUseH265 ? "" : "(decoder không hỗ trợ)"
        warnNote: true
        styledDescription: true
        description: "Stream video hiệu quả hơn bằng codec H.265 nếu decoder có hỗ trợ. <span style=\"color:#F5F5F5\"><b>Lưu ý GPU cũ hoặc chưa tối ưu cho H.265 có thể làm tăng độ trễ khung hình</b></span>."
        BoundSwitch {
            objectName: "h265Switch"
            enabled: VideoViewModel.CanUseH265
            value: VideoViewModel.PreferH265
            onEdited: v => VideoViewModel.PreferH265 = v
        }
    }
    SettingRow {
        glyph: MenuIcons.gpu
        title: "GPU Zero Copy"
        description: "Giải mã khung hình và render hoàn toàn trên GPU, giúp giảm tối đa độ trễ khi thiết lập mức FPS cao. Chỉ nên bật khi bạn sử dụng decoder là GPU và cắm màn hình nó, hỗ trợ card NVIDIA, AMD và Intel."
        BoundSwitch {
            objectName: "hardwareFrameSwitch"
            value: VideoViewModel.HardwareFrame
            onEdited: v => VideoViewModel.HardwareFrame = v
        }
    }
    SectionHeading {
        spaced: true
        text: "Thiết lập khung hình"
    }
    SettingRow {
        glyph: MenuIcons.resolution
        title: "Độ phân giải"
        styledDescription: true
        description: "Chọn độ phân giải phù hợp với màn hình của bạn. <span style=\"color:#F5F5F5\"><b>Giới hạn càng cao sẽ dùng nhiều băng thông và gia tăng độ trễ khung hình.</b></span>"
        ResolutionComboBox {
            objectName: "resolutionBox"
            width: 200
            model: VideoViewModel.ResolutionSource
            value: VideoViewModel.ResolutionIndex
            onEdited: index => VideoViewModel.ResolutionIndex = index
        }
    }
    SettingRow {
        dependent: true
        title: "Giới hạn khung hình"
        description: "Không nên thiết lập khung hình quá cao, nó sẽ làm tăng độ trễ."
        PlainComboBox {
            objectName: "frameRateBox"
            width: 124
            model: VideoViewModel.FrameRateSource
            value: VideoViewModel.FrameRateIndex
            onEdited: index => VideoViewModel.FrameRateIndex = index
        }
    }
    SettingRow {
        dependent: true
        title: "Xoay khung hình"
        description: "Xoay ngang hoặc dọc phù hợp theo hướng màn hình của bạn."
        PlainComboBox {
            objectName: "rotateBox"
            width: 124
            model: ["Ngang", "Dọc (90°)"]
            value: VideoViewModel.RotateIndex
            onEdited: index => VideoViewModel.RotateIndex = index
        }
    }
    SettingRow {
        dependent: true
        title: "Giới hạn tốc độ truyền tải"
        description: "Hình ảnh sẽ bị mờ nếu giới hạn quá thấp, quá cao có thể làm tăng độ trễ mạng."
        PlainComboBox {
            objectName: "bitrateBox"
            width: 124
            model: VideoViewModel.BitrateSource
            value: VideoViewModel.BitrateIndex
            onEdited: index => VideoViewModel.BitrateIndex = index
        }
    }
    SectionHeading {
        spaced: true
        text: "Tùy chọn nâng cao chất lượng"
    }
    SettingRow {
        objectName: "trueColorRow"
        glyph: MenuIcons.trueColor
        title: "True Color"
        note: VideoViewModel.CanUseColor444 ? "" : "(decoder không hỗ trợ)"
        warnNote: true
        styledDescription: true
        description: "Giữ nguyên chất lượng hình ảnh - màu sắc chính xác tuyệt đối, <span style=\"color:#F5F5F5\"><b>nhưng dùng gấp 3 băng thông và yêu cầu GPU đủ khỏe</b></span>."
        BoundSwitch {
            objectName: "color444Switch"
            enabled: VideoViewModel.CanUseColor444
            value: VideoViewModel.UseColor444
            onEdited: v => VideoViewModel.UseColor444 = v
        }
    }
}
