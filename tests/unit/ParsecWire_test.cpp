/*
 * Pins down the JSON exchanged with the service by comparing Parsec::Wire with literal text.
 * Outgoing records go through Serialize and are compared as whole strings, so key order, omitted
 * keys and escapes all count. Incoming text goes through ParseInbound, which gives either one of
 * several record kinds or nothing. The remaining tests cover what happens around those two: the
 * status chosen for a close reason, equality between records, and printed forms that keep secrets
 * out.
 */
#include "Remote/Parsec.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using HDS::Client::Parsec;
using json = nlohmann::ordered_json;

namespace {

// A fragment without outer braces or commas, to be spliced into expected texts. It is what gets
// written when a record carries no version base of its own.
const char* kVersionsAllOnes = R"("versions":{"bud":1,"control":1,"p2p":1,"audio":1,"init":1,"video":1})";

// Joins raw literals with the fragment above, which is a pointer and so cannot be merged with them
// by the compiler. Starting from a std::string is what makes the + operators work.
std::string S(const char* a, const char* b = "", const char* c = "", const char* d = "", const char* e = "")
{
    return std::string(a) + b + c + d + e;
}

} // namespace

// Every message the client sends, as written on the wire.
TEST(ParsecWire, SentMessagesTable)
{
    const Parsec::Creds creds{"uf", "pw", "fp", "key"};
    // The text is serialized while the table is being built, so an exception there would stop the
    // test before any case is compared.
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // Absent and empty are different things here. An optional secret or access link that is not
    // set is left out, while a secret set to an empty text is written as "". A null ice_ufrag or
    // attempt_id is written as null, but an empty aes256 drops its key. Without a base, ver_data
    // is 1 and the versions are all ones; the second case replaces them with 3 and 2 to 7. In the
    // last case the quote, backslash and newline are escaped, while the non-ASCII letter goes out
    // as its two UTF-8 bytes.
    const std::vector<Case> cases = {
        {"offer as the attempt sends it",
         Parsec::Wire::Serialize(Parsec::Offer{"peer", "att", creds, std::nullopt, 1, 0, std::nullopt, std::nullopt}),
         S(R"({"action":"offer","version":1,"payload":{"to":"peer","attempt_id":"att","data":{"ver_data":1,)", kVersionsAllOnes,
           R"(,"creds":{"ice_ufrag":"uf","ice_pwd":"pw","fingerprint":"fp","aes256":"key"},"mode":1,"mediaContainer":0}}})")},
        {"offer with secret and access link, custom base",
         Parsec::Wire::Serialize(Parsec::Offer{"peer", "att", Parsec::Creds{QString(), "pw", "fp", ""},
                                               Parsec::HostDataBase{3, Parsec::Versions{2, 3, 4, 5, 6, 7}}, 2, 5, QString(""),
                                               QString("link")}),
         R"({"action":"offer","version":1,"payload":{"to":"peer","attempt_id":"att","data":{"ver_data":3,"versions":{"bud":2,"control":3,"p2p":4,"audio":5,"init":6,"video":7},"creds":{"ice_ufrag":null,"ice_pwd":"pw","fingerprint":"fp"},"mode":2,"mediaContainer":5},"secret":"","access_link_id":"link"}})"},
        {"candex",
         Parsec::Wire::Serialize(Parsec::Candex{"peer", "att", Parsec::CandexData{"10.0.0.2", 65535, true, false, true, std::nullopt}}),
         S(R"({"action":"candex","version":1,"payload":{"to":"peer","attempt_id":"att","data":{"ver_data":1,)", kVersionsAllOnes,
           R"(,"ip":"10.0.0.2","port":65535,"lan":true,"from_stun":false,"sync":true}}})")},
        {"offer_cancel", Parsec::Wire::Serialize(Parsec::OfferCancel{"peer", QString()}),
         R"({"action":"offer_cancel","version":1,"payload":{"to":"peer","attempt_id":null}})"},
        {"close", Parsec::Wire::Serialize(Parsec::CloseOut{"peer", "bye"}),
         R"({"action":"close","version":1,"payload":{"to":"peer","reason":"bye"}})"},
        {"texts are escaped as JSON", Parsec::Wire::Serialize(Parsec::CloseOut{QString::fromUtf8("p\"\\\nđ"), "x"}),
         "{\"action\":\"close\",\"version\":1,\"payload\":{\"to\":\"p\\\"\\\\\\n\xc4\x91\",\"reason\":\"x\"}}"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, c.expected) << c.name;
}

// Every message the client receives, read from the service's envelope.
TEST(ParsecWire, ReceivedMessagesTable)
{
    // What a message gets when it brings no version data: ver_data 1 and, as Versions{} starts
    // out, ones throughout.
    const Parsec::HostDataBase defaults{1, Parsec::Versions{}};
    struct Case {
        const char* name;
        std::string text;
        // Empty means that the text must be refused.
        std::optional<Parsec::Inbound> expected;
    };
    // Missing fields take defaults one by one: with only bud 9 and video 8 given, the versions
    // become 9, 1, 1, 1, 1, 8. Data, creds or versions of another kind count as missing, and so
    // does a null approved, but a plain field of the wrong kind refuses the whole message. Numbers
    // must fit: 2147483648 is one more than a signed 32-bit integer holds, and cutting 65536 or -1
    // to 16 bits would give port 0 or 65535. The JSON is read strictly, without comments, trailing
    // commas or a second document.
    const std::vector<Case> cases = {
        {"answer_relay, full",
         R"({"action":"answer_relay","version":1,"payload":{"from":"h","to":"c","attempt_id":"a","approved":true,"user_id":42,
             "data":{"ver_data":2,"versions":{"bud":9,"video":8},"creds":{"ice_ufrag":"u","ice_pwd":"p","fingerprint":"f","aes256":"k"}}}})",
         Parsec::AnswerRelay{"h", "c", "a", true, {"u", "p", "f", "k"}, 42, {2, Parsec::Versions{9, 1, 1, 1, 1, 8}}}},
        {"answer_relay, empty payload",
         R"({"action":"answer_relay","payload":{}})",
         Parsec::AnswerRelay{"", "", "", false, {"", "", "", ""}, 0, defaults}},
        {"answer_relay, data and creds of another kind count as absent",
         R"({"action":"answer_relay","payload":{"data":{"creds":[1],"versions":"x"},"approved":null}})",
         Parsec::AnswerRelay{"", "", "", false, {"", "", "", ""}, 0, defaults}},
        {"candex_relay",
         R"({"action":"candex_relay","payload":{"from":"h","to":"c","attempt_id":"a","data":{"ver_data":1,"ip":"1.2.3.4","port":65535,"lan":true,"from_stun":true,"sync":false}}})",
         Parsec::CandexRelay{"h", "c", "a", {"1.2.3.4", 65535, true, true, false, defaults}}},
        {"candex_relay without data",
         R"({"action":"candex_relay","payload":{"from":"h"}})",
         Parsec::CandexRelay{"h", "", "", {"", 0, false, false, false, defaults}}},
        {"close", R"({"action":"close","version":1,"payload":{"to":"c","reason":"HOST_NOT_FOUND"}})",
         Parsec::InboundClose{"c", "HOST_NOT_FOUND"}},
        {"close, empty payload", R"({"action":"close","payload":{}})", Parsec::InboundClose{"", ""}},
        {"unknown root keys are ignored", R"({"x":[1,2],"action":"close","version":"v","payload":{"reason":"R"}})",
         Parsec::InboundClose{"", "R"}},
        // Nothing for these.
        {"action in another case", R"({"action":"Close","payload":{}})", std::nullopt},
        {"outbound action", R"({"action":"offer","payload":{}})", std::nullopt},
        {"root is an array", R"([{"action":"close","payload":{}}])", std::nullopt},
        {"missing payload", R"({"action":"close"})", std::nullopt},
        {"payload is a string", R"({"action":"close","payload":"x"})", std::nullopt},
        {"action is null", R"({"action":null,"payload":{}})", std::nullopt},
        {"action is a number", R"({"action":5,"payload":{}})", std::nullopt},
        {"not JSON", "__PING__", std::nullopt},
        {"empty text", "", std::nullopt},
        {"trailing comma", R"({"action":"close","payload":{},})", std::nullopt},
        {"comment", R"({"action":"close",/*c*/"payload":{}})", std::nullopt},
        {"two documents", R"({"action":"close","payload":{}} {})", std::nullopt},
        // A field of the wrong kind makes the whole message unreadable.
        {"approved as a string", R"({"action":"answer_relay","payload":{"approved":"true"}})", std::nullopt},
        {"reason as a number", R"({"action":"close","payload":{"reason":5}})", std::nullopt},
        {"user_id with a fraction", R"({"action":"answer_relay","payload":{"user_id":1.5}})", std::nullopt},
        {"user_id beyond 32 bits", R"({"action":"answer_relay","payload":{"user_id":2147483648}})", std::nullopt},
        {"ver_data as a string", R"({"action":"answer_relay","payload":{"data":{"ver_data":"1"}}})", std::nullopt},
        {"ice_pwd as an object", R"({"action":"answer_relay","payload":{"data":{"creds":{"ice_pwd":{}}}}})", std::nullopt},
        {"lan as a number", R"({"action":"candex_relay","payload":{"data":{"lan":1}}})", std::nullopt},
        // A port that does not fit is refused, not cut to another port.
        {"port 65536", R"({"action":"candex_relay","payload":{"data":{"port":65536}}})", std::nullopt},
        {"port -1", R"({"action":"candex_relay","payload":{"data":{"port":-1}}})", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = Parsec::Wire::ParseInbound(c.text);
        // Stops at the first disagreement, because the line below reads both optionals and the
        // expected one must hold a value by then.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        // Compares the record kind as well as its fields; the printed form is only used to explain
        // a failure.
        if (got) EXPECT_EQ(*got, *c.expected) << c.name << "\n got " << HDS::Client::ParsecTypes::ToString(*got).toStdString();
    }
}

TEST(ParsecWire, DeepNestingIsRefused)
{
    std::string deep = R"({"action":"close","payload":{"to":"c","x":)";
    // A reader that called itself once per bracket could run out of stack here, so what counts is
    // that the call returns with a refusal.
    for (int i = 0; i < 100000; ++i) deep += "[";
    EXPECT_FALSE(Parsec::Wire::ParseInbound(deep).has_value());
    // Four levels under an unknown key are accepted, so neither nesting as such nor the extra key
    // causes the refusal above.
    std::string shallow = R"({"action":"close","payload":{"to":"c","x":[[[[1]]]]}})";
    EXPECT_TRUE(Parsec::Wire::ParseInbound(shallow).has_value());
}

TEST(ParsecWire, CloseReasonTable)
{
    // Reasons are matched exactly, without trimming or ignoring case: a leading space or
    // lower-case letters lead to the fallback -6105, as do empty, null and unknown reasons.
    // INVALID_MSG has its own status, -6106, just one away from the fallback, so the two are
    // easily confused.
    const std::vector<std::pair<QString, int32_t>> table = {
        {"HOST_NOT_FOUND", 99},          {"USER_UNCONFIRMED", 100},      {"TFA_REQUIRED", 101},
        {"OUT_OF_COMPLIANCE", 102},      {"NO_PERMISSION", 112},         {"ACCESSLINK_INVALID", 200},
        {"ACCESSLINK_INACTIVE", 201},    {"ACCESSLINK_EXPIRED", 202},    {"ACCESSLINK_NOT_STARTED", 203},
        {"ACCESSLINK_TEAM_INVALID", 204}, {"INVALID_SESSION", -3008},    {"TEAM_DEACTIVATED", -3010},
        {"INVALID_MSG", -6106},          {"invalid_msg", -6105},         {"", -6105},
        {QString(), -6105},              {"SOMETHING_ELSE", -6105},      {" HOST_NOT_FOUND", -6105},
    };
    for (const auto& [reason, status] : table) EXPECT_EQ(Parsec::Wire::CloseReasonToStatus(reason), status) << reason.toStdString();
}

TEST(ParsecWire, RecordsCompareByKindAndValue)
{
    // Held as the general Inbound type, so the checks below go through its comparison and not the
    // one of InboundClose alone.
    const Parsec::Inbound close = Parsec::InboundClose{"c", "r"};
    EXPECT_EQ(close, Parsec::Inbound(Parsec::InboundClose{"c", "r"}));
    EXPECT_NE(close, Parsec::Inbound(Parsec::InboundClose{"c", "s"}));
    // A different kind is unequal whatever its fields hold.
    EXPECT_NE(close, Parsec::Inbound(Parsec::AnswerRelay{}));
    // A base without versions still answers with ones, which is what lets a message leave them
    // out.
    EXPECT_EQ(Parsec::HostDataBase{}.VersionsOrDefault(), (Parsec::Versions{1, 1, 1, 1, 1, 1}));
}

TEST(ParsecWire, PrintedFormsHideSecrets)
{
    // The password and key have telling values, so a leak would be plain in the printed text. The
    // ufrag and fingerprint are expected to stay readable.
    const Parsec::Creds creds{"uf", "secret-pwd", "fp", "secret-key"};
    EXPECT_EQ(creds.ToString(), "Creds { Ufrag = uf, Pwd = ***, Fingerprint = fp, Aes256 = *** }");
    // A missing base is printed as null, not as the defaults that would be sent in its place.
    EXPECT_EQ(Parsec::CandexData({"1.2.3.4", 5, true, false, true, std::nullopt}).ToString(),
              "CandexData { Ip = 1.2.3.4, Port = 5, Lan = True, FromStun = False, Sync = True, Base = null }");
    // The session, peer and attempt are all masked, while the address, build and timeouts stay
    // readable for logs.
    const Parsec::ConnectParams p{"wss://h", "sess", "peer", "att", "150-101", 6, 5000, true};
    EXPECT_EQ(p.ToString(), "ConnectParams { HostWithScheme = wss://h, SessionId = ***, PeerId = ***, AttemptId = ***, Build = 150-101, "
                            "SdkVersion = 6, ConnectTimeoutMs = 5000, ResolveIPv4 = True }");
    // Equality works on the fields themselves, not on the masked text.
    EXPECT_EQ(p, (Parsec::ConnectParams{"wss://h", "sess", "peer", "att", "150-101", 6, 5000, true}));
}
