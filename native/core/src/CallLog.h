#pragma once

#include <string>

namespace core {
// Records one call for the test controls.
void LogCall(const std::string& line);
std::string CallLogText();
void ClearCallLog();
} // namespace core
