/*
 * Makes a throwaway certificate authority and signs server certificates with it. The constructor
 * builds the self-signed root and writes its PEM to a temporary file, which the destructor
 * removes. Issue pairs a fresh key with a certificate for the given names, signed by the root's
 * key, and TrustThroughEnvironment points OpenSSL's default lookup at the root's file.
 */
#include "TestCa.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace HDS::Test {

namespace {

EVP_PKEY* NewKey()
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!key) throw std::runtime_error("EC key generation failed");
    return key;
}

std::string ToPem(X509* cert)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    // The pointer leads into the BIO's own buffer, so the text is copied out before the BIO is
    // freed.
    const long n = BIO_get_mem_data(bio, &data);
    std::string out(data, static_cast<size_t>(n));
    BIO_free(bio);
    return out;
}

std::string ToPem(EVP_PKEY* key)
{
    BIO* bio = BIO_new(BIO_s_mem());
    // With no cipher given the key is written unencrypted, so whoever loads it needs no
    // passphrase.
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    std::string out(data, static_cast<size_t>(n));
    BIO_free(bio);
    return out;
}

void AddExt(X509* cert, X509* issuer, int nid, const std::string& value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context tells OpenSSL whose keys to use: "hash" is computed from the subject's public
    // key, and "keyid" is copied from the issuer's subject key identifier. The subject's key must
    // therefore be set before this runs.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext) throw std::runtime_error("bad certificate extension");
    // Position -1 appends. The certificate takes a copy, so the extension is still ours to free.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

X509* NewCert(EVP_PKEY* subjectKey, const std::string& cn, long serial)
{
    X509* cert = X509_new();
    // The field counts from zero: 2 means X.509 version 3, the one that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    // Validity starts an hour in the past, so a clock slightly behind still accepts the
    // certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
    X509_set_pubkey(cert, subjectKey);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
    return cert;
}

} // namespace

// Both free functions accept null, so a constructor that throws halfway still releases what it had
// made.
struct TestCa::Keys {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    ~Keys()
    {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

TestCa::TestCa() : _keys(std::make_unique<Keys>())
{
    static long serial = 1;
    _keys->key = NewKey();
    _keys->cert = NewCert(_keys->key, "HalvoraDesk Test CA", serial++);
    X509_set_issuer_name(_keys->cert, X509_get_subject_name(_keys->cert));
    AddExt(_keys->cert, _keys->cert, NID_basic_constraints, "critical,CA:TRUE");
    AddExt(_keys->cert, _keys->cert, NID_key_usage, "critical,keyCertSign,cRLSign");
    AddExt(_keys->cert, _keys->cert, NID_subject_key_identifier, "hash");
    // The signature covers the names and extensions, so signing comes after all of them are in
    // place.
    if (!X509_sign(_keys->cert, _keys->key, EVP_sha256())) throw std::runtime_error("CA signing failed");
    _certPem = ToPem(_keys->cert);

    char path[] = "/tmp/hds-test-ca-XXXXXX.pem";
    // The 4 is the length of ".pem", which mkstemps keeps while it replaces the X's before it.
    const int fd = ::mkstemps(path, 4);
    if (fd < 0) throw std::runtime_error("cannot create the CA file");
    if (::write(fd, _certPem.data(), _certPem.size()) != static_cast<ssize_t>(_certPem.size())) {
        ::close(fd);
        throw std::runtime_error("cannot write the CA file");
    }
    ::close(fd);
    _certFile = path;
}

TestCa::~TestCa()
{
    if (!_certFile.empty()) std::remove(_certFile.c_str());
}

TestCa::Issued TestCa::Issue(const std::vector<std::string>& dnsNames, const std::vector<std::string>& ips) const
{
    static long serial = 1000;
    EVP_PKEY* key = NewKey();
    X509* cert = NewCert(key, dnsNames.empty() ? std::string("server") : dnsNames.front(), serial++);
    X509_set_issuer_name(cert, X509_get_subject_name(_keys->cert));
    std::string san;
    for (const auto& n : dnsNames) san += (san.empty() ? "" : ",") + std::string("DNS:") + n;
    for (const auto& ip : ips) san += (san.empty() ? "" : ",") + std::string("IP:") + ip;
    if (!san.empty()) AddExt(cert, _keys->cert, NID_subject_alt_name, san);
    AddExt(cert, _keys->cert, NID_basic_constraints, "critical,CA:FALSE");
    AddExt(cert, _keys->cert, NID_ext_key_usage, "serverAuth");
    AddExt(cert, _keys->cert, NID_authority_key_identifier, "keyid");
    if (!X509_sign(cert, _keys->key, EVP_sha256())) throw std::runtime_error("certificate signing failed");
    Issued out{ToPem(cert), ToPem(key)};
    X509_free(cert);
    EVP_PKEY_free(key);
    return out;
}

// OpenSSL reads these variables when a context loads its default paths, so a context set up
// earlier keeps the trust it had.
void TestCa::TrustThroughEnvironment() const
{
    ::setenv("SSL_CERT_FILE", _certFile.c_str(), 1);
    ::setenv("SSL_CERT_DIR", "/nonexistent", 1);
}

TestCa& TestCa::Shared()
{
    static TestCa ca;
    return ca;
}

} // namespace HDS::Test
