#pragma once
// One video decoder that the streaming library offers, as the video settings
// list it.

#include <QString>

#include <cstdint>

namespace HDS::Client::Models {

struct Decoder {
    // The library's own number of the decoder.
    int32_t index = 0;
    // The label of the decoder list.
    QString name;
    // The key the client configuration carries: "software" or the lower-case name.
    QString code;
    bool h265 = false;
    bool color10Bit = false;
    bool color444 = false;
    // The entry chosen when the stored code matches none.
    bool preferred = false;
    bool operator==(const Decoder&) const = default;
};

} // namespace HDS::Client::Models
