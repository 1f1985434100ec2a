// The event stream: the input is the body, fed in pieces whose lengths come
// from the input's last bytes. The events must be the same as when the body
// arrives whole.

#include "Client/SseParser.h"
#include "FuzzCheck.h"

#include <fuzzer/FuzzedDataProvider.h>

using HDS::Client::SseParser;

namespace {

bool Same(const SseParser::Event& a, const SseParser::Event& b)
{
    return a.type == b.type && a.data == b.data && a.id == b.id && a.retryMs == b.retryMs;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    // The piece lengths are taken from the end, the body from the front.
    std::vector<QByteArray> pieces;
    QByteArray whole;
    while (input.remaining_bytes() > 0) {
        const size_t n = input.ConsumeIntegralInRange<size_t>(0, 64);
        const std::string piece = input.ConsumeBytesAsString(n);
        pieces.emplace_back(piece.data(), static_cast<qsizetype>(piece.size()));
        whole.append(pieces.back());
    }

    SseParser inPieces;
    std::vector<SseParser::Event> got;
    for (const QByteArray& piece : pieces)
        for (auto& e : inPieces.Feed(piece)) got.push_back(std::move(e));

    SseParser atOnce;
    const std::vector<SseParser::Event> expected = atOnce.Feed(whole);
    FUZZ_CHECK(got.size() == expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        FUZZ_CHECK(Same(got[i], expected[i]));
        FUZZ_CHECK(!got[i].type.isEmpty());
        FUZZ_CHECK(!got[i].retryMs || *got[i].retryMs >= 0);
    }
    return 0;
}
