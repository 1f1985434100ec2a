#pragma once
// One file offer as both ends describe it: the manifest sent as user-data
// message 1007. Its JSON has exactly the member names below, camelCase,
// compact; on reading, unknown members are ignored, an absent or null text or
// list stays empty and an absent number is 0.

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace HDS::RemoteCopy {

class Session {
public:
    struct File {
        QString Path;     // relative to FromDir, with the offering system's separators
        int64_t Size = 0; // bytes when the offer was made
        int64_t Date = 0; // last write, local wall-clock time in 100-ns ticks since 0001-01-01

        bool operator==(const File&) const = default;
    };

    QString Host; // relay base URL, without a trailing slash
    QString Id;
    int64_t TotalSize = 0;
    int32_t FileCount = 0;
    std::vector<File> FileList;
    bool HasFileList = false; // the manifest carried a "fileList" array
    QString FromDir;

    bool operator==(const Session&) const = default;

    std::string ToJson() const;
    // Throws HDS::Client::JsonError on text that is not a Session.
    static Session FromJson(std::string_view text);
};

} // namespace HDS::RemoteCopy
