#pragma once
// One offer of ours waiting for the other end to fetch it.

#include "Net/Http/CancelToken.h"
#include "RemoteCopy/Session.h"

#include <cstdint>

namespace HDS::RemoteCopy {

struct OfferEntry {
    Session session;
    Client::Http::CancelToken cancel;
    int64_t createdTicks = 0; // UTC
    bool uploading = false;   // an upload session has it
};

} // namespace HDS::RemoteCopy
