#pragma once
// The tests' name for the event-stream writer.

#include "loopback/SseStream.h"

namespace HDS::Test {
using TestSseStream = Loopback::SseStream;
} // namespace HDS::Test
