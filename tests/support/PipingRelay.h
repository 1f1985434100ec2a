#pragma once
// The tests reach the shared loopback server under their own namespace.

#include "loopback/PipingRelay.h"

namespace HDS::Test {
using Loopback::PipingRelay;
} // namespace HDS::Test
