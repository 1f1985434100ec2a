#pragma once
// A certificate authority made at test time, for TLS servers on loopback that
// the code under test verifies like any other server.

#include <memory>
#include <string>
#include <vector>

namespace HDS::Test {

class TestCa {
public:
    struct Issued {
        std::string certPem;
        std::string keyPem;
    };

    TestCa();
    ~TestCa();
    // One CA for the whole test process, made on first use.
    static TestCa& Shared();
    TestCa(const TestCa&) = delete;
    TestCa& operator=(const TestCa&) = delete;

    // A server certificate for the given DNS names and IP addresses.
    Issued Issue(const std::vector<std::string>& dnsNames, const std::vector<std::string>& ips = {}) const;

    const std::string& CertPem() const { return _certPem; }
    // The CA certificate as a PEM file (written once, removed with the CA).
    const std::string& CertFile() const { return _certFile; }
    // Makes OpenSSL's default verify paths of this process trust exactly this CA.
    void TrustThroughEnvironment() const;

private:
    struct Keys;
    std::unique_ptr<Keys> _keys;
    std::string _certPem;
    std::string _certFile;
};

} // namespace HDS::Test
