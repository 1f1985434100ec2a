#pragma once
// What the session screen keeps for the whole process: the identifier of the
// session it showed last, so that the same session does not restart its
// automatic connect countdown. Sign-in resets it to 0.

#include <atomic>
#include <cstdint>

namespace HDS::Client::Views {

class SessionView {
public:
    struct ViewModel {
        static inline std::atomic<int32_t> LastSessionId{0};
    };
};

} // namespace HDS::Client::Views
