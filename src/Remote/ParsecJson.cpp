/*
 * Converts the user-data records to and from JSON text and settles the values of the host
 * configuration. Writers build an ordered object and dump it, except for the machine description,
 * which MachineSpec writes. Readers parse the text and go through Members, which rejects wrong
 * types but accepts absent and unknown members. The shared SerializationContext holds no state.
 * The table in Types serves only type lookups; writers and readers spell the names out again, so a
 * new member has to be added in each place.
 */
#include "ParsecJson.h"

#include "Core/MachineSpec.h"
#include "Json/ApiJson.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace HDS::Client {

namespace {

using Ordered = nlohmann::ordered_json;

// An absent text becomes null, which Members::Text reads back as absent; an empty text stays an
// empty string, so the two remain distinct.
Ordered TextValue(const std::optional<QString>& text)
{
    return text ? Ordered(text->toStdString()) : Ordered(nullptr);
}

QByteArray Dump(const Ordered& j)
{
    // Indent -1 gives compact output, and the replace handler substitutes U+FFFD for invalid
    // UTF-8, where the default handler would throw.
    return QByteArray::fromStdString(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

[[noreturn]] void Fail(std::string_view record, std::string_view member, std::string_view problem)
{
    // Gives messages such as "JsonVideo.hostOS: expected an integer".
    throw JsonError(std::string(record) + "." + std::string(member) + ": " + std::string(problem));
}

// Strict member readers: a member of the wrong JSON type is an error; an
// absent member leaves the default.
class Members {
public:
    Members(const Json& j, std::string_view record) : m_j(j), m_record(record)
    {
        if (!j.is_object()) Fail(record, "", "expected an object");
    }

    const Json* Find(const char* name) const
    {
        const auto it = m_j.find(name);
        return it == m_j.end() ? nullptr : &*it;
    }

    std::optional<QString> Text(const char* name) const
    {
        const Json* v = Find(name);
        // Null counts as absent only for texts; Int32 and Bool reject it as a wrong type.
        if (!v || v->is_null()) return std::nullopt;
        if (!v->is_string()) Fail(m_record, name, "expected a string or null");
        return QString::fromStdString(v->get<std::string>());
    }

    int32_t Int32(const char* name) const
    {
        const Json* v = Find(name);
        if (!v) return 0;
        // Holds for signed and unsigned integers alike, but not for a number written as 60.0,
        // which is floating point.
        if (!v->is_number_integer()) Fail(m_record, name, "expected an integer");
        if (v->is_number_unsigned()) {
            const auto x = v->get<uint64_t>();
            // Compared as unsigned, because 18446744073709551615 read as int64_t would turn into
            // -1 and pass the range check.
            if (x > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) Fail(m_record, name, "out of range");
            return static_cast<int32_t>(x);
        }
        const auto x = v->get<int64_t>();
        if (x < std::numeric_limits<int32_t>::min() || x > std::numeric_limits<int32_t>::max())
            Fail(m_record, name, "out of range");
        return static_cast<int32_t>(x);
    }

    bool Bool(const char* name) const
    {
        const Json* v = Find(name);
        if (!v) return false;
        if (!v->is_boolean()) Fail(m_record, name, "expected true or false");
        return v->get<bool>();
    }

private:
    // A reference and a view, not copies: the parsed document must outlive this object, so the
    // readers keep it in a local variable.
    const Json& m_j;
    std::string_view m_record;
};

Json ParseText(const QByteArray& json) { return ApiJson::Parse(std::string_view(json.constData(), json.size())); }

Ordered ToJson(const Parsec::JsonVideo& v)
{
    Ordered j = Ordered::object();
    // Insertion order is output order here, so these lines fix the order of the members; plain
    // nlohmann::json would sort them by name.
    j["output"] = TextValue(v.output);
    j["encoderMaxBitrate"] = v.encoderMaxBitrate;
    j["encoderFPS"] = v.encoderFPS;
    j["resolutionX"] = v.resolutionX;
    j["resolutionY"] = v.resolutionY;
    j["fullFPS"] = v.fullFPS;
    j["hostOS"] = v.hostOS;
    j["rotated"] = v.rotated;
    return j;
}

Parsec::JsonVideo VideoFromJson(const Json& j)
{
    const Members m(j, "JsonVideo");
    // The values are matched by position, so they must follow the declaration order of JsonVideo;
    // two swapped integers would still compile.
    return Parsec::JsonVideo{m.Text("output"),  m.Int32("encoderMaxBitrate"), m.Int32("encoderFPS"),
                             m.Int32("resolutionX"), m.Int32("resolutionY"),   m.Bool("fullFPS"),
                             m.Int32("hostOS"),  m.Bool("rotated")};
}

const std::vector<Parsec::SerializationContext::TypeInfo>& Types()
{
    // Built on first use and never changed, so the pointers Lookup returns into it stay valid. The
    // names must match those in GetTypeInfo.
    static const std::vector<Parsec::SerializationContext::TypeInfo> types{
        {"JsonConfig", {"virtualTablet", "virtualMicrophone", "video"}},
        {"JsonVideo",
         {"output", "encoderMaxBitrate", "encoderFPS", "resolutionX", "resolutionY", "fullFPS", "hostOS", "rotated"}},
        {"List<JsonVideo>", {}},
        {"JsonOutput", {"id", "name", "adapterName"}},
        {"JsonMachineSpec", {"os", "cpu", "gpu", "ram"}},
        {"Boolean", {}},
        {"Int32", {}},
        {"String", {}},
    };
    return types;
}

// Limits and defaults of the host video configuration.
constexpr int32_t kMinWidth = 800;
constexpr int32_t kMinHeight = 600;
constexpr int32_t kDefaultWidth = 1920;
constexpr int32_t kDefaultHeight = 1080;
constexpr int32_t kMinFrameRate = 30;
constexpr int32_t kMaxFrameRate = 240;
constexpr int32_t kDefaultFrameRate = 60;
constexpr int32_t kMinBitrate = 20;
constexpr int32_t kMaxBitrate = 70;
constexpr int32_t kDefaultBitrate = 30;

} // namespace

Parsec::JsonConfig Parsec::JsonConfig::ForHost(int32_t width, int32_t height, int32_t frameRate, int32_t bitrate,
                                               bool rotated)
{
    // Width and height are replaced as a pair to keep a matching size: 2560 x 500 becomes 1920 x
    // 1080, not 2560 x 1080. There is no upper limit.
    if (width < kMinWidth || height < kMinHeight) {
        width = kDefaultWidth;
        height = kDefaultHeight;
    }
    // An outside value falls back to the default and is not clamped to the nearest limit: 240
    // stays, but 300 becomes 60. The bitrate works the same way, so 70 stays and 71 becomes 30.
    if (frameRate < kMinFrameRate || frameRate > kMaxFrameRate) frameRate = kDefaultFrameRate;
    if (bitrate < kMinBitrate || bitrate > kMaxBitrate) bitrate = kDefaultBitrate;
    const JsonVideo video{QStringLiteral("none"), bitrate, frameRate, width, height, false, 0, rotated};
    return JsonConfig{0, 0, std::vector<JsonVideo>{video}};
}

Parsec::JsonMachineSpec::JsonMachineSpec(std::optional<QString> os, std::optional<QString> cpu,
                                         std::optional<QString> gpu, std::optional<QString> ram)
    : m_os(std::move(os)), m_cpu(std::move(cpu)), m_gpu(std::move(gpu)), m_ram(std::move(ram))
{
}

QString Parsec::JsonMachineSpec::Serialize() const
{
    return QString::fromUtf8(SerializationContext::Default().Write(*this));
}

Parsec::JsonMachineSpec Parsec::JsonMachineSpec::Parse(const std::optional<QByteArray>& json)
{
    if (!json) throw JsonError("JsonMachineSpec: no text");
    return SerializationContext::Default().ReadMachineSpec(*json);
}

const Parsec::SerializationContext& Parsec::SerializationContext::Default()
{
    static const SerializationContext context;
    return context;
}

const Parsec::SerializationContext::TypeInfo* Parsec::SerializationContext::Lookup(std::string_view name)
{
    for (const auto& t : Types())
        if (t.name == name) return &t;
    return nullptr;
}

QByteArray Parsec::SerializationContext::Write(const JsonConfig& value) const
{
    Ordered j = Ordered::object();
    j["virtualTablet"] = value.virtualTablet;
    j["virtualMicrophone"] = value.virtualMicrophone;
    // A missing list is written as null and an empty one as [], and ReadConfig keeps that
    // difference.
    if (value.video) {
        Ordered list = Ordered::array();
        for (const auto& v : *value.video) list.push_back(ToJson(v));
        j["video"] = std::move(list);
    } else {
        j["video"] = nullptr;
    }
    return Dump(j);
}

QByteArray Parsec::SerializationContext::Write(const JsonVideo& value) const { return Dump(ToJson(value)); }

QByteArray Parsec::SerializationContext::Write(const JsonOutput& value) const
{
    Ordered j = Ordered::object();
    j["id"] = TextValue(value.id);
    j["name"] = TextValue(value.name);
    j["adapterName"] = TextValue(value.adapterName);
    return Dump(j);
}

QByteArray Parsec::SerializationContext::Write(const JsonMachineSpec& value) const
{
    // The member names are chosen in MachineSpec, so they have to agree with those ReadMachineSpec
    // looks up.
    return MachineSpec::WriteJson(value.os(), value.cpu(), value.gpu(), value.ram());
}

Parsec::JsonConfig Parsec::SerializationContext::ReadConfig(const QByteArray& json) const
{
    const Json j = ParseText(json);
    const Members m(j, "JsonConfig");
    JsonConfig config{m.Int32("virtualTablet"), m.Int32("virtualMicrophone"), std::nullopt};
    if (const Json* video = m.Find("video"); video && !video->is_null()) {
        if (!video->is_array()) Fail("JsonConfig", "video", "expected an array or null");
        // Created before the loop, so that [] yields an empty list and not an absent one.
        config.video.emplace();
        // One bad element throws and discards the whole configuration.
        for (const auto& v : *video) config.video->push_back(VideoFromJson(v));
    }
    return config;
}

Parsec::JsonOutput Parsec::SerializationContext::ReadOutput(const QByteArray& json) const
{
    const Json j = ParseText(json);
    const Members m(j, "JsonOutput");
    return JsonOutput{m.Text("id"), m.Text("name"), m.Text("adapterName")};
}

Parsec::JsonMachineSpec Parsec::SerializationContext::ReadMachineSpec(const QByteArray& json) const
{
    const Json j = ParseText(json);
    const Members m(j, "JsonMachineSpec");
    // All four parameters have the same type, so only their order decides which text goes where.
    return JsonMachineSpec(m.Text("os"), m.Text("cpu"), m.Text("gpu"), m.Text("ram"));
}

} // namespace HDS::Client
