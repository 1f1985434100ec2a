#include "hds_core.h"

#include "CallLog.h"

#include <atomic>

namespace {
std::atomic<bool> g_initialised{false};
}

extern "C" int32_t Sdk_Init(void)
{
    core::LogCall("Sdk_Init");
    g_initialised = true;
    return 0;
}

extern "C" void Sdk_Uninit(void)
{
    core::LogCall("Sdk_Uninit");
    g_initialised = false;
}
