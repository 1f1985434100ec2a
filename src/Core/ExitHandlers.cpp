/*
 * Keeps a mutex-guarded list of shutdown callbacks and runs them in order.
 */
#include "Core/ExitHandlers.h"

#include <mutex>
#include <vector>

namespace HDS::Client {

namespace {
std::mutex g_mutex;
std::vector<std::function<void()>> g_handlers;
} // namespace

void ExitHandlers::Add(std::function<void()> handler)
{
    std::lock_guard lock(g_mutex);
    g_handlers.push_back(std::move(handler));
}

void ExitHandlers::RunAll()
{
    std::vector<std::function<void()>> handlers;
    {
        std::lock_guard lock(g_mutex);
        // Copied so that handlers run without the lock: one that calls Add does not deadlock, but
        // its addition is not run in this pass.
        handlers = g_handlers;
    }
    for (auto& h : handlers) {
        try {
            if (h) h();
        } catch (...) {
            // One failing handler must not keep the others from running.
        }
    }
}

void ExitHandlers::ClearForTesting()
{
    std::lock_guard lock(g_mutex);
    g_handlers.clear();
}

} // namespace HDS::Client
