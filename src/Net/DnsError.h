#pragma once
// A name that could not be resolved. Code 11001 is the socket error
// host-not-found, the one failure that the resolver itself reports.

#include <stdexcept>
#include <string>

namespace HDS::Client {

class DnsError : public std::runtime_error {
public:
    static constexpr int HostNotFound = 11001;

    DnsError(int code, const std::string& message) : std::runtime_error(message), m_code(code) {}
    int Code() const { return m_code; }

private:
    int m_code;
};

} // namespace HDS::Client
