#pragma once
// The tests reach the shared loopback server under their own namespace.

#include "loopback/StunServer.h"

namespace HDS::Test {
using Loopback::StunServer;
} // namespace HDS::Test
