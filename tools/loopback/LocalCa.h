#pragma once
// A certificate authority of this machine only, for TLS servers on loopback
// that the program verifies like any other server: made fresh in memory (the
// tests), or kept in a folder and reused on the next start (the local service).

#include <memory>
#include <string>
#include <vector>

namespace HDS::Loopback {

class LocalCa {
public:
    struct Issued {
        std::string certPem;
        std::string keyPem;
    };

    // A new CA; its certificate is written to a temporary file, removed with it.
    LocalCa();
    ~LocalCa();
    // The CA kept in `dir` as ca.pem and ca-key.pem (the key readable by the
    // owner only), made and saved there when either is missing or unreadable.
    // Throws std::runtime_error when the folder cannot be written.
    static std::unique_ptr<LocalCa> OpenOrCreate(const std::string& dir);
    // One fresh CA for the whole process, made on first use.
    static LocalCa& Shared();
    LocalCa(const LocalCa&) = delete;
    LocalCa& operator=(const LocalCa&) = delete;

    // A server certificate for the given DNS names and IP addresses.
    Issued Issue(const std::vector<std::string>& dnsNames, const std::vector<std::string>& ips = {}) const;

    const std::string& CertPem() const { return _certPem; }
    // The CA certificate as a PEM file.
    const std::string& CertFile() const { return _certFile; }
    // Makes OpenSSL's default verify paths of this process trust exactly this CA.
    void TrustThroughEnvironment() const;

private:
    struct Keys;
    explicit LocalCa(std::unique_ptr<Keys> keys);
    static std::unique_ptr<Keys> NewCaKeys(const std::string& cn, long days);
    std::unique_ptr<Keys> _keys;
    std::string _certPem;
    std::string _certFile;
    bool m_ownsFile = true;
};

} // namespace HDS::Loopback
