#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

namespace core {
// Records one call for the test controls.
void LogCall(const std::string& line);
std::string CallLogText();
void ClearCallLog();

// A text argument as the call log shows it: "(null)" for none, and line
// breaks escaped so that one call stays one line.
std::string LogText(const char* text);

// One argument of a call-log line: numbers in decimal (one-byte flags and
// codes as numbers), texts through LogText, callbacks as "fn" or "null",
// other pointers as their address in decimal ("0" for none).
template <class T> std::string LogArg(const T& value)
{
    if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
        return LogText(value);
    } else if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>) {
        return value ? "fn" : "null";
    } else if constexpr (std::is_pointer_v<T>) {
        return std::to_string(reinterpret_cast<std::uintptr_t>(value));
    } else {
        static_assert(std::is_integral_v<T>, "no call-log form for this argument type");
        return std::to_string(+value);
    }
}

// Records "Name arg1 arg2 ...".
template <class... Args> void LogCallArgs(const char* name, const Args&... args)
{
    std::string line = name;
    ((line += ' ', line += LogArg(args)), ...);
    LogCall(line);
}
} // namespace core
