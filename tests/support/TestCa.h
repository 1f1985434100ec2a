#pragma once
// The tests' name for the local certificate authority.

#include "loopback/LocalCa.h"

namespace HDS::Test {
using TestCa = Loopback::LocalCa;
} // namespace HDS::Test
