/*
 * Builds comparable handles for watchers: the factories store the identity bytes through the
 * constructor and then the callable, which takes no part in equality.
 */
#include "PingCallback.h"

namespace HDS::Client {

PingCallback::PingCallback(const void* target, const std::type_info& handlerType, const void* handler, size_t size)
    : m_target(target), m_handlerType(handlerType)
{
    // The bytes past size stay zero, so the whole array can be compared; size must not exceed
    // HandlerBytes.
    std::memcpy(m_handler.data(), handler, size);
}

PingCallback PingCallback::Function(void (*fn)(int))
{
    PingCallback c(nullptr, typeid(fn), &fn, sizeof(fn));
    c.m_call = fn;
    return c;
}

PingCallback PingCallback::Keyed(const void* target, const void* key, std::function<void(int)> call)
{
    PingCallback c(target, typeid(const void*), &key, sizeof(key));
    c.m_call = std::move(call);
    return c;
}

bool PingCallback::operator==(const PingCallback& other) const
{
    return m_target == other.m_target && m_handlerType == other.m_handlerType && m_handler == other.m_handler;
}

} // namespace HDS::Client
