#pragma once
// This process's soft limit of open file descriptors, changed for a test's
// scope: the limit found at construction comes back at the end.

#include <sys/resource.h>

namespace HDS::Test {

class ScopedDescriptorLimit {
public:
    ScopedDescriptorLimit() : found_(::getrlimit(RLIMIT_NOFILE, &saved_) == 0) {}
    ~ScopedDescriptorLimit()
    {
        if (found_) Restore();
    }
    ScopedDescriptorLimit(const ScopedDescriptorLimit&) = delete;
    ScopedDescriptorLimit& operator=(const ScopedDescriptorLimit&) = delete;

    // False when the limit could not be read; nothing is changed then.
    bool Found() const { return found_; }
    rlim_t Hard() const { return saved_.rlim_max; }

    bool Set(rlim_t soft)
    {
        rlimit changed = saved_;
        changed.rlim_cur = soft;
        return found_ && ::setrlimit(RLIMIT_NOFILE, &changed) == 0;
    }
    bool Restore() { return found_ && ::setrlimit(RLIMIT_NOFILE, &saved_) == 0; }

private:
    rlimit saved_{};
    bool found_;
};

} // namespace HDS::Test
