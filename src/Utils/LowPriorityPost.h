#pragma once
// Work posted to the event loop behind everything already waiting there
// (input, drawing, ordinary posts): the counterpart of a background-priority
// dispatch.

#include <QObject>

#include <functional>

namespace HDS::Client::Utils {

// Runs fn on context's thread after the events pending now; dropped when
// context is destroyed first. Call it on context's thread.
void PostAtLowPriority(QObject* context, std::function<void()> fn);

} // namespace HDS::Client::Utils
