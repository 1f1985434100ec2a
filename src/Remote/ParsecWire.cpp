/*
 * Turns outgoing records into JSON envelopes, reads received envelopes back into records and
 * prints records for logs. Each Serialize overload builds a payload, partly from the node helpers,
 * and passes it to Envelope, which wraps and dumps it. ParseInbound parses a text under a depth
 * limit, checks the envelope and lets Build assemble the record with the Read helpers. Those
 * helpers give a default for a missing or null member and throw for a scalar of the wrong kind;
 * ParseInbound turns such an exception into an empty result. The functions share no mutable state.
 */
#include "ParsecWire.h"

#include "hds_core.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <stdexcept>
#include <utility>

namespace HDS::Client::ParsecTypes {

namespace {

using ojson = nlohmann::ordered_json;
using json = nlohmann::json;

// ---- printed forms ----

QString Text(const QString& s) { return s.isNull() ? QStringLiteral("null") : s; }
QString Text(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }
QString Text(int32_t v) { return QString::number(v); }
QString Text(uint16_t v) { return QString::number(v); }
QString Text(const std::optional<QString>& s) { return s ? *s : QStringLiteral("null"); }
// An optional record prints as its own text or as null. Optional strings take the non-template
// overload above, as QString has no ToString.
template <class T> QString Text(const std::optional<T>& v) { return v ? v->ToString() : QStringLiteral("null"); }
template <class T> requires requires(const T& t) { t.ToString(); } QString Text(const T& v) { return v.ToString(); }
// Masks a secret but keeps its absence visible: null prints null, an empty string prints nothing
// and abc prints three asterisks.
QString Hidden(const QString& s) { return s.isEmpty() ? Text(s) : QStringLiteral("***"); }

// Collects one record's printed form through chained F calls. A CloseOut with To a and a null
// Reason ends as CloseOut { To = a, Reason = null }; the flag first suppresses the comma before
// the first field.
struct Printer {
    QString out;
    bool first = true;
    explicit Printer(const char* name) : out(QString::fromLatin1(name) + QStringLiteral(" { ")) {}
    template <class T> Printer& F(const char* field, const T& v)
    {
        if (!first) out += QStringLiteral(", ");
        first = false;
        out += QString::fromLatin1(field) + QStringLiteral(" = ") + Text(v);
        return *this;
    }
    QString Done() { return out + QStringLiteral(" }"); }
};

// ---- writing ----

ojson Str(const QString& s) { return s.isNull() ? ojson(nullptr) : ojson(s.toStdString()); }

// ordered_json keeps insertion order, so the order of these assignments is the order of the keys
// on the wire.
ojson VersionsNode(const Versions& v)
{
    ojson o = ojson::object();
    o["bud"] = v.Bud;
    o["control"] = v.Control;
    o["p2p"] = v.P2P;
    o["audio"] = v.Audio;
    o["init"] = v.Init;
    o["video"] = v.Video;
    return o;
}

// A missing base is written as ver_data 1 with every version at 1 rather than left out. The
// callers add their own members to the returned object, so the base fields sit beside them.
ojson BaseNode(const std::optional<HostDataBase>& b)
{
    const HostDataBase base = b.value_or(HostDataBase{});
    ojson o = ojson::object();
    o["ver_data"] = base.VerData;
    o["versions"] = VersionsNode(base.VersionsOrDefault());
    return o;
}

ojson CredsNode(const Creds& c)
{
    ojson o = ojson::object();
    o["ice_ufrag"] = Str(c.Ufrag);
    o["ice_pwd"] = Str(c.Pwd);
    o["fingerprint"] = Str(c.Fingerprint);
    // Left out when null or empty, whereas the three members above are written even when null.
    if (!c.Aes256.isEmpty()) o["aes256"] = c.Aes256.toStdString();
    return o;
}

ojson CandexDataNode(const CandexData& d)
{
    ojson o = BaseNode(d.Base);
    o["ip"] = Str(d.Ip);
    o["port"] = d.Port;
    o["lan"] = d.Lan;
    o["from_stun"] = d.FromStun;
    o["sync"] = d.Sync;
    return o;
}

std::string Envelope(const char* action, ojson payload)
{
    ojson o = ojson::object();
    o["action"] = action;
    o["version"] = 1;
    o["payload"] = std::move(payload);
    // -1 gives compact text and false leaves non-ASCII characters unescaped. With replace, a
    // malformed UTF-8 sequence becomes a replacement character; the default handler would throw.
    return o.dump(-1, ' ', false, json::error_handler_t::replace);
}

// ---- reading ----

// A present value of the wrong kind: the message cannot be read.
struct WrongKind : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct TooDeep : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A missing key and a JSON null look the same to callers. The pointer refers into o and is valid
// as long as that document lives unchanged.
const json* Find(const json& o, const char* key)
{
    if (!o.is_object()) return nullptr;
    auto it = o.find(key);
    if (it == o.end() || it->is_null()) return nullptr;
    return &*it;
}

// Unlike the scalar readers, this treats a value of the wrong kind as absent: a creds member of 5
// yields empty credentials, but an approved member of 5 rejects the message.
const json* FindObject(const json& o, const char* key)
{
    const json* v = Find(o, key);
    return v && v->is_object() ? v : nullptr;
}

QString ReadString(const json& o, const char* key)
{
    const json* v = Find(o, key);
    if (!v) return QStringLiteral("");
    if (!v->is_string()) throw WrongKind(key);
    return QString::fromStdString(v->get_ref<const std::string&>());
}

bool ReadBool(const json& o, const char* key)
{
    const json* v = Find(o, key);
    if (!v) return false;
    if (!v->is_boolean()) throw WrongKind(key);
    return v->get<bool>();
}

// The parser stores non-negative integers as unsigned and negative ones as signed, hence two range
// checks. 2147483647 passes, 2147483648 is refused, and 1.0 is a floating-point number and falls
// through to the throw.
int32_t ReadInt(const json& o, const char* key, int32_t absent)
{
    const json* v = Find(o, key);
    if (!v) return absent;
    if (v->is_number_unsigned()) {
        const auto u = v->get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) throw WrongKind(key);
        return static_cast<int32_t>(u);
    }
    if (v->is_number_integer()) {
        const auto i = v->get<int64_t>();
        if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max()) throw WrongKind(key);
        return static_cast<int32_t>(i);
    }
    throw WrongKind(key);
}

Versions ReadVersions(const json* o)
{
    if (!o) return Versions{};
    return Versions{ReadInt(*o, "bud", 1), ReadInt(*o, "control", 1), ReadInt(*o, "p2p", 1),
                    ReadInt(*o, "audio", 1), ReadInt(*o, "init", 1), ReadInt(*o, "video", 1)};
}

HostDataBase ReadBase(const json* data)
{
    if (!data) return HostDataBase{1, Versions{}};
    return HostDataBase{ReadInt(*data, "ver_data", 1), ReadVersions(FindObject(*data, "versions"))};
}

Creds ReadCreds(const json* o)
{
    if (!o) return Creds{"", "", "", ""};
    return Creds{ReadString(*o, "ice_ufrag"), ReadString(*o, "ice_pwd"), ReadString(*o, "fingerprint"), ReadString(*o, "aes256")};
}

CandexData ReadCandexData(const json* o)
{
    if (!o) return CandexData{"", 0, false, false, false, HostDataBase{1, Versions{}}};
    // Read as 32 bits so the range can be tested before narrowing; cast at once, 70000 would
    // become 4464.
    const int32_t port = ReadInt(*o, "port", 0);
    // A port that does not fit is refused rather than cut to a different port.
    if (port < 0 || port > 65535) throw WrongKind("port");
    return CandexData{ReadString(*o, "ip"), static_cast<uint16_t>(port), ReadBool(*o, "lan"),
                      ReadBool(*o, "from_stun"), ReadBool(*o, "sync"), ReadBase(o)};
}

std::optional<Inbound> Build(const std::string& action, const json& p)
{
    if (action == "answer_relay") {
        // Both the credentials and the base come from data. Without it the record is still built,
        // with empty credentials and default versions.
        const json* data = FindObject(p, "data");
        return AnswerRelay{ReadString(p, "from"), ReadString(p, "to"), ReadString(p, "attempt_id"), ReadBool(p, "approved"),
                           ReadCreds(data ? FindObject(*data, "creds") : nullptr), ReadInt(p, "user_id", 0), ReadBase(data)};
    }
    if (action == "candex_relay") {
        return CandexRelay{ReadString(p, "from"), ReadString(p, "to"), ReadString(p, "attempt_id"),
                           ReadCandexData(FindObject(p, "data"))};
    }
    if (action == "close") return InboundClose{ReadString(p, "to"), ReadString(p, "reason")};
    // Other actions end here, offer and candex included, since those two go out and are not
    // expected back.
    return std::nullopt;
}

} // namespace

QString Versions::ToString() const
{
    return Printer("Versions").F("Bud", Bud).F("Control", Control).F("P2P", P2P).F("Audio", Audio).F("Init", Init).F("Video", Video).Done();
}

QString Creds::ToString() const
{
    return Printer("Creds").F("Ufrag", Ufrag).F("Pwd", Hidden(Pwd)).F("Fingerprint", Fingerprint).F("Aes256", Hidden(Aes256)).Done();
}

QString HostDataBase::ToString() const
{
    return Printer("HostDataBase").F("VerData", VerData).F("Versions", Versions).F("VersionsOrDefault", VersionsOrDefault()).Done();
}

QString Offer::ToString() const
{
    // An unset secret is passed as a null QString and prints null; a set one goes through Hidden.
    return Printer("Offer").F("To", To).F("AttemptId", AttemptId).F("Creds", Creds).F("Base", Base).F("Mode", Mode)
        .F("MediaContainer", MediaContainer).F("Secret", Secret ? Hidden(*Secret) : QString()).F("AccessLinkId", AccessLinkId).Done();
}

QString OfferCancel::ToString() const { return Printer("OfferCancel").F("To", To).F("AttemptId", AttemptId).Done(); }

QString CandexData::ToString() const
{
    return Printer("CandexData").F("Ip", Ip).F("Port", Port).F("Lan", Lan).F("FromStun", FromStun).F("Sync", Sync).F("Base", Base).Done();
}

QString Candex::ToString() const { return Printer("Candex").F("To", To).F("AttemptId", AttemptId).F("Data", Data).Done(); }
QString CloseOut::ToString() const { return Printer("CloseOut").F("To", To).F("Reason", Reason).Done(); }

QString AnswerRelay::ToString() const
{
    return Printer("AnswerRelay").F("From", From).F("To", To).F("AttemptId", AttemptId).F("Approved", Approved).F("Creds", Creds)
        .F("UserId", UserId).F("Base", Base).Done();
}

QString CandexRelay::ToString() const
{
    return Printer("CandexRelay").F("From", From).F("To", To).F("AttemptId", AttemptId).F("Data", Data).Done();
}

QString InboundClose::ToString() const { return Printer("InboundClose").F("To", To).F("Reason", Reason).Done(); }

QString ToString(const Inbound& in)
{
    return std::visit([](const auto& r) { return r.ToString(); }, in);
}

std::string Wire::Serialize(const Offer& m)
{
    ojson data = BaseNode(m.Base);
    data["creds"] = CredsNode(m.Creds);
    data["mode"] = m.Mode;
    data["mediaContainer"] = m.MediaContainer;
    ojson p = ojson::object();
    p["to"] = Str(m.To);
    p["attempt_id"] = Str(m.AttemptId);
    p["data"] = std::move(data);
    // An unset secret or link identifier leaves its key out, while a null To or AttemptId is
    // written as JSON null.
    if (m.Secret) p["secret"] = m.Secret->toStdString();
    if (m.AccessLinkId) p["access_link_id"] = m.AccessLinkId->toStdString();
    return Envelope("offer", std::move(p));
}

std::string Wire::Serialize(const OfferCancel& m)
{
    ojson p = ojson::object();
    p["to"] = Str(m.To);
    p["attempt_id"] = Str(m.AttemptId);
    return Envelope("offer_cancel", std::move(p));
}

std::string Wire::Serialize(const Candex& m)
{
    ojson p = ojson::object();
    p["to"] = Str(m.To);
    p["attempt_id"] = Str(m.AttemptId);
    p["data"] = CandexDataNode(m.Data);
    return Envelope("candex", std::move(p));
}

std::string Wire::Serialize(const CloseOut& m)
{
    ojson p = ojson::object();
    p["to"] = Str(m.To);
    p["reason"] = Str(m.Reason);
    return Envelope("close", std::move(p));
}

std::optional<Inbound> Wire::ParseInbound(std::string_view text)
{
    try {
        // The text comes from the network: refuse deep nesting before it is built.
        const json::parser_callback_t limit = [](int depth, json::parse_event_t, json&) {
            // Throwing ends the parse at once; returning false would just discard the value and
            // read on.
            if (depth > MaxDepth) throw TooDeep("nesting");
            return true;
        };
        // Exceptions are on and comments are not accepted, so a syntax error or a comment in the
        // text lands in the catch below.
        const json root = json::parse(text.begin(), text.end(), limit, true, false);
        if (!root.is_object()) return std::nullopt;
        const json* action = Find(root, "action");
        if (!action) return std::nullopt;
        if (!action->is_string()) return std::nullopt;
        const json* payload = FindObject(root, "payload");
        if (!payload) return std::nullopt;
        return Build(action->get_ref<const std::string&>(), *payload);
    } catch (const std::exception&) {
        // Syntax errors, WrongKind and TooDeep all end here as no record; the caller cannot tell
        // them apart.
        return std::nullopt;
    }
}

// Compares the exact, case-sensitive name: TFA_REQUIRED gives 101, while tfa_required, an empty
// reason or a null one falls through to WS_ERR_CLOSE.
int32_t Wire::CloseReasonToStatus(const QString& reason)
{
    static const std::pair<const char*, int32_t> table[] = {
        {"HOST_NOT_FOUND", CONNECT_WRN_PEER_GONE},
        {"USER_UNCONFIRMED", CONNECT_WRN_UNCONFIRMED},
        {"TFA_REQUIRED", 101},
        {"OUT_OF_COMPLIANCE", 102},
        {"NO_PERMISSION", CONNECT_WRN_NO_PERMISSION},
        {"ACCESSLINK_INVALID", ALINK_WRN_INVALID},
        {"ACCESSLINK_INACTIVE", ALINK_WRN_INACTIVE},
        {"ACCESSLINK_EXPIRED", ALINK_WRN_EXPIRED},
        {"ACCESSLINK_NOT_STARTED", ALINK_WRN_NOT_STARTED},
        {"ACCESSLINK_TEAM_INVALID", ALINK_WRN_TEAM_INVALID},
        {"INVALID_SESSION", WS_ERR_AUTH},
        {"TEAM_DEACTIVATED", WS_ERR_TEAM_DEACTIVATED},
        {"INVALID_MSG", WS_ERR_INVALID_MSG},
    };
    for (const auto& [name, status] : table)
        if (reason == QLatin1String(name)) return status;
    return WS_ERR_CLOSE;
}

} // namespace HDS::Client::ParsecTypes
