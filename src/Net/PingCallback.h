#pragma once
// A watcher of a host's round-trip time. Two callbacks are equal when they call
// the same handler on the same target object, however and whenever each was
// made: a watcher can unsubscribe with a callback built anew from the same
// object and member function (or free function) that it subscribed with.
//
// Identity is the pair (target, handler): the target object's address and the
// handler's type plus its bytes (a member-function or function pointer). A
// lambda has no handler of its own to compare, so it is given an explicit
// target and a handler key chosen by the caller.

#include <array>
#include <cstring>
#include <functional>
#include <typeindex>
#include <typeinfo>

namespace HDS::Client {

class PingCallback {
public:
    // obj->method(rtt); obj must outlive its subscription.
    template <class T, class M>
    static PingCallback Bind(T* obj, M method)
    {
        static_assert(sizeof(M) <= HandlerBytes, "member-function pointer too large");
        PingCallback c(obj, typeid(M), &method, sizeof(M));
        c.m_call = [obj, method](int rtt) { (obj->*method)(rtt); };
        return c;
    }

    // A free (or static) function; its target is null.
    static PingCallback Function(void (*fn)(int));

    // Any callable, identified by (target, key) as the caller defines them.
    static PingCallback Keyed(const void* target, const void* key, std::function<void(int)> call);

    void operator()(int rtt) const { m_call(rtt); }
    bool operator==(const PingCallback& other) const;

private:
    static constexpr size_t HandlerBytes = 2 * sizeof(void*);

    PingCallback(const void* target, const std::type_info& handlerType, const void* handler, size_t size);

    const void* m_target = nullptr;
    std::type_index m_handlerType;
    std::array<unsigned char, HandlerBytes> m_handler{};
    std::function<void(int)> m_call;
};

} // namespace HDS::Client
