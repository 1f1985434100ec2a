#pragma once
// The signalling exchange of one connection attempt: the message records and
// the codec that turns them into the JSON envelope of one WebSocket text
// message and back.
//
// Texts are QString; a null QString is "none" and goes on the wire as JSON
// null (an empty one as ""). Optional parts are std::optional.

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace HDS::Client::ParsecTypes {

struct Versions {
    int32_t Bud = 1;
    int32_t Control = 1;
    int32_t P2P = 1;
    int32_t Audio = 1;
    int32_t Init = 1;
    int32_t Video = 1;
    bool operator==(const Versions&) const = default;
    QString ToString() const;
};

// One side's connection credentials. The printed form hides the ICE password
// and the AES key, so a record that ends up in a log line leaks nothing.
struct Creds {
    QString Ufrag;
    QString Pwd;
    QString Fingerprint;
    QString Aes256;
    bool operator==(const Creds&) const = default;
    QString ToString() const;
};

struct HostDataBase {
    int32_t VerData = 1;
    std::optional<ParsecTypes::Versions> Versions;
    ParsecTypes::Versions VersionsOrDefault() const { return Versions.value_or(ParsecTypes::Versions{}); }
    bool operator==(const HostDataBase&) const = default;
    QString ToString() const;
};

struct Offer {
    QString To;
    QString AttemptId;
    ParsecTypes::Creds Creds;
    std::optional<HostDataBase> Base;
    int32_t Mode = 0;
    int32_t MediaContainer = 0;
    std::optional<QString> Secret;
    std::optional<QString> AccessLinkId;
    bool operator==(const Offer&) const = default;
    QString ToString() const;
};

struct OfferCancel {
    QString To;
    QString AttemptId;
    bool operator==(const OfferCancel&) const = default;
    QString ToString() const;
};

struct CandexData {
    QString Ip;
    uint16_t Port = 0;
    bool Lan = false;
    bool FromStun = false;
    bool Sync = false;
    std::optional<HostDataBase> Base;
    bool operator==(const CandexData&) const = default;
    QString ToString() const;
};

struct Candex {
    QString To;
    QString AttemptId;
    CandexData Data;
    bool operator==(const Candex&) const = default;
    QString ToString() const;
};

struct CloseOut {
    QString To;
    QString Reason;
    bool operator==(const CloseOut&) const = default;
    QString ToString() const;
};

struct AnswerRelay {
    QString From;
    QString To;
    QString AttemptId;
    bool Approved = false;
    ParsecTypes::Creds Creds;
    int32_t UserId = 0;
    HostDataBase Base;
    bool operator==(const AnswerRelay&) const = default;
    QString ToString() const;
};

struct CandexRelay {
    QString From;
    QString To;
    QString AttemptId;
    CandexData Data;
    bool operator==(const CandexRelay&) const = default;
    QString ToString() const;
};

struct InboundClose {
    QString To;
    QString Reason;
    bool operator==(const InboundClose&) const = default;
    QString ToString() const;
};

// A received message; its kind is the alternative held, and two records are
// equal only when they are of the same kind.
using Inbound = std::variant<AnswerRelay, CandexRelay, InboundClose>;

QString ToString(const Inbound& in);

class Wire {
public:
    // Deepest nesting accepted in a received document; the envelope needs 5.
    static constexpr int MaxDepth = 16;

    // The complete envelope text (compact JSON, UTF-8).
    static std::string Serialize(const Offer& m);
    static std::string Serialize(const OfferCancel& m);
    static std::string Serialize(const Candex& m);
    static std::string Serialize(const CloseOut& m);

    // One received text message as a record; nothing for text that is not a
    // well-formed envelope of a known inbound action, whose fields are not of
    // the kinds expected, or whose port is outside 0..65535.
    static std::optional<Inbound> ParseInbound(std::string_view text);

    // The status that a server "close" with this reason ends the attempt with.
    static int32_t CloseReasonToStatus(const QString& reason);
};

} // namespace HDS::Client::ParsecTypes
