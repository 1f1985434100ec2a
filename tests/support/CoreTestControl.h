#pragma once
// Reaches the stand-in streaming library's test controls by name, the way the
// program reaches its entry points.

#include <string>
#include <vector>

namespace HDS::Test {

class CoreTestControl {
public:
    static std::string CallLog();
    static std::vector<std::string> CallLines();
    static void ClearCallLog();
    // Lines of the call log that start with the given entry-point name.
    static std::vector<std::string> Calls(const std::string& name);
    static void* Symbol(const char* name);
};

} // namespace HDS::Test
