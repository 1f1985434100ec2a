#pragma once
// The two small JSON formats of the stream's user-data messages: the host
// configuration the client sends as message 11, and the machine description
// the host sends as message 1041 (and the client sends about itself at
// sign-in). Members are written in declaration order under exactly these
// names, a missing text as null, without white space.

#include "Json/JsonError.h"
#include "Remote/Parsec.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

namespace HDS::Client {

// A display output of the host.
struct Parsec::JsonOutput {
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QString> adapterName;
    bool operator==(const JsonOutput&) const = default;
};

// One video stream of the host configuration.
struct Parsec::JsonVideo {
    std::optional<QString> output;
    int32_t encoderMaxBitrate = 0;
    int32_t encoderFPS = 0;
    int32_t resolutionX = 0;
    int32_t resolutionY = 0;
    bool fullFPS = false;
    int32_t hostOS = 0;
    bool rotated = false;
    bool operator==(const JsonVideo&) const = default;
};

// The host configuration of message 11.
struct Parsec::JsonConfig {
    int32_t virtualTablet = 0;
    int32_t virtualMicrophone = 0;
    std::optional<std::vector<JsonVideo>> video;
    bool operator==(const JsonConfig&) const = default;

    // The configuration the client asks the host for: one video stream with
    // out-of-range values replaced by the defaults (a size under 800 x 600 by
    // 1920 x 1080, a frame rate outside 30..240 by 60, a bitrate in Mbit/s
    // outside 20..70 by 30).
    static JsonConfig ForHost(int32_t width, int32_t height, int32_t frameRate, int32_t bitrate, bool rotated);
};

// A machine description; its texts are set only when it is made.
class Parsec::JsonMachineSpec {
public:
    JsonMachineSpec(std::optional<QString> os = std::nullopt, std::optional<QString> cpu = std::nullopt,
                    std::optional<QString> gpu = std::nullopt, std::optional<QString> ram = std::nullopt);

    const std::optional<QString>& os() const { return m_os; }
    const std::optional<QString>& cpu() const { return m_cpu; }
    const std::optional<QString>& gpu() const { return m_gpu; }
    const std::optional<QString>& ram() const { return m_ram; }
    bool operator==(const JsonMachineSpec&) const = default;

    QString Serialize() const;
    // Throws JsonError for a missing text, text that is not JSON, or a member
    // of the wrong type.
    static JsonMachineSpec Parse(const std::optional<QByteArray>& json);

private:
    std::optional<QString> m_os;
    std::optional<QString> m_cpu;
    std::optional<QString> m_gpu;
    std::optional<QString> m_ram;
};

// Reads and writes the four records. Each known type has its member names in
// writing order; asking for any other type gives none.
class Parsec::SerializationContext {
public:
    struct TypeInfo {
        std::string_view name;
        std::vector<std::string_view> members; // also the constructor's parameters, in order
    };

    static const SerializationContext& Default();

    template <class T> const TypeInfo* GetTypeInfo() const;

    QByteArray Write(const JsonConfig& value) const;
    QByteArray Write(const JsonVideo& value) const;
    QByteArray Write(const JsonOutput& value) const;
    QByteArray Write(const JsonMachineSpec& value) const;

    // Each throws JsonError (see JsonMachineSpec::Parse).
    JsonConfig ReadConfig(const QByteArray& json) const;
    JsonOutput ReadOutput(const QByteArray& json) const;
    JsonMachineSpec ReadMachineSpec(const QByteArray& json) const;

private:
    SerializationContext() = default;
    static const TypeInfo* Lookup(std::string_view name);
};

template <class T> const Parsec::SerializationContext::TypeInfo* Parsec::SerializationContext::GetTypeInfo() const
{
    if constexpr (std::is_same_v<T, JsonConfig>) return Lookup("JsonConfig");
    else if constexpr (std::is_same_v<T, JsonVideo>) return Lookup("JsonVideo");
    else if constexpr (std::is_same_v<T, std::vector<JsonVideo>>) return Lookup("List<JsonVideo>");
    else if constexpr (std::is_same_v<T, JsonOutput>) return Lookup("JsonOutput");
    else if constexpr (std::is_same_v<T, JsonMachineSpec>) return Lookup("JsonMachineSpec");
    else if constexpr (std::is_same_v<T, bool>) return Lookup("Boolean");
    else if constexpr (std::is_same_v<T, int32_t>) return Lookup("Int32");
    else if constexpr (std::is_same_v<T, QString>) return Lookup("String");
    else return nullptr;
}

} // namespace HDS::Client
