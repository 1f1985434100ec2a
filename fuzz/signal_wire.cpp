// The signalling server's text messages: every inbound record, and the
// reason of a server close (the whole input as a reason as well).

#include "FuzzCheck.h"
#include "Remote/ParsecWire.h"

#include <variant>

using namespace HDS::Client::ParsecTypes;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text = HDS::Fuzz::Text(data, size);
    if (const std::optional<Inbound> in = Wire::ParseInbound(text)) {
        (void)ToString(*in);
        if (const auto* close = std::get_if<InboundClose>(&*in)) (void)Wire::CloseReasonToStatus(close->Reason);
    }
    (void)Wire::CloseReasonToStatus(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    return 0;
}
