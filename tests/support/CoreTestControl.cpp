#include "CoreTestControl.h"

#include "Remote/NativeCore.h"
#include "hds_core_test.h"

#include <sstream>

namespace HDS::Test {

void* CoreTestControl::Symbol(const char* name) { return HDS::Client::NativeCore::Symbol(name); }

std::string CoreTestControl::CallLog()
{
    auto fn = reinterpret_cast<decltype(&::CoreTest_CallLog)>(Symbol("CoreTest_CallLog"));
    return fn();
}

std::vector<std::string> CoreTestControl::CallLines()
{
    std::vector<std::string> out;
    std::istringstream in(CallLog());
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

void CoreTestControl::ClearCallLog()
{
    auto fn = reinterpret_cast<decltype(&::CoreTest_ClearCallLog)>(Symbol("CoreTest_ClearCallLog"));
    fn();
}

std::vector<std::string> CoreTestControl::Calls(const std::string& name)
{
    std::vector<std::string> out;
    for (auto& l : CallLines())
        if (l == name || l.rfind(name + " ", 0) == 0) out.push_back(l);
    return out;
}

} // namespace HDS::Test
