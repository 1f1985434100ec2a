#pragma once
// The one failure of reading the service's JSON: malformed text, a value of
// the wrong kind, a missing required member or input beyond the limits.

#include <stdexcept>
#include <string>

namespace HDS::Client {

class JsonError : public std::runtime_error {
public:
    explicit JsonError(const std::string& what) : std::runtime_error(what) {}
};

} // namespace HDS::Client
