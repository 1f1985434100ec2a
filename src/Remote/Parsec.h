#pragma once
// The session driver over the native streaming library.

#include "ConnectParams.h"
#include "ParsecSignal.h"
#include "ParsecWire.h"
#include "SignalUrl.h"

#include <QString>

#include <cstdint>

namespace HDS::Client {

class Parsec {
public:
    // Starts the library's client side and resets the stored video choices.
    static void Init();

    // The JSON records of user-data messages 11 (host configuration) and
    // 1041 (machine description), and their serializer; see ParsecJson.h.
    struct JsonConfig;
    struct JsonVideo;
    struct JsonOutput;
    class JsonMachineSpec;
    class SerializationContext;

    // The signalling exchange of a connection attempt.
    using ConnectParams = ParsecTypes::ConnectParams;
    using Signal = ParsecTypes::Signal;
    using SignalUrl = ParsecTypes::SignalUrl;
    using Wire = ParsecTypes::Wire;
    using Versions = ParsecTypes::Versions;
    using Creds = ParsecTypes::Creds;
    using HostDataBase = ParsecTypes::HostDataBase;
    using Offer = ParsecTypes::Offer;
    using OfferCancel = ParsecTypes::OfferCancel;
    using CandexData = ParsecTypes::CandexData;
    using Candex = ParsecTypes::Candex;
    using CloseOut = ParsecTypes::CloseOut;
    using Inbound = ParsecTypes::Inbound;
    using AnswerRelay = ParsecTypes::AnswerRelay;
    using CandexRelay = ParsecTypes::CandexRelay;
    using InboundClose = ParsecTypes::InboundClose;

    struct PInvoke {
        static void Sdk_Uninit();
    };

    // The video choices used when an attempt starts.
    static int32_t DecoderIndex();
    static bool DecoderH265();
    static bool Decoder444();
    static bool Hardware();

private:
    static inline int32_t _decoderIndex = 0;
    static inline bool _decoderH265 = false;
    static inline bool _decoder444 = false;
    static inline bool _hardware = false;
};

} // namespace HDS::Client
