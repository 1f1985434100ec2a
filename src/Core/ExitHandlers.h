#pragma once
// The process-wide list of exit handlers: parts of the program add their
// shutdown when they start; the program runs them once, after the UI has
// ended, in the order they were added.

#include <functional>

namespace HDS::Client {

class ExitHandlers {
public:
    // Any thread. Handlers are never removed.
    static void Add(std::function<void()> handler);
    // Runs a snapshot of the list in order; a handler that throws does not
    // keep the later ones from running.
    static void RunAll();
    // Forgets every handler (tests).
    static void ClearForTesting();
};

} // namespace HDS::Client
