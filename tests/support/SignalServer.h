#pragma once
// The tests reach the shared loopback server under their own namespace.

#include "loopback/SignalServer.h"

namespace HDS::Test {
using Loopback::SignalServer;
} // namespace HDS::Test
