/*
 * Builds a P-256 certificate authority with OpenSSL and signs short-lived server certificates with
 * its key. NewCaKeys makes the self-signed pair, which either goes to a temporary file (default
 * constructor) or is kept in a folder by OpenOrCreate and loaded again later. Issue takes a fresh
 * key through NewCert, AddExt and the CA's signature, and returns both halves as PEM text without
 * keeping them. Failures in key generation, extensions and signing surface as std::runtime_error.
 */
#include "LocalCa.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace HDS::Loopback {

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
    const long n = BIO_get_mem_data(bio, &data);
    // The pointer leads into the BIO's own buffer, so the text is copied before the BIO is freed.
    std::string out(data, static_cast<size_t>(n));
    BIO_free(bio);
    return out;
}

// With no cipher given the key is written unencrypted, so the mode of a file that holds it
// matters.
std::string ToPem(EVP_PKEY* key)
{
    BIO* bio = BIO_new(BIO_s_mem());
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
    // The issuer supplies the key id for "keyid" and the subject the public key for "hash", so the
    // subject's key must be set before this runs.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext) throw std::runtime_error("bad certificate extension");
    // -1 appends; the certificate takes a copy, so the extension is still ours to free.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    // A file that cannot be opened gives an empty string, which OpenOrCreate treats like a missing
    // one.
    return in ? s.str() : std::string();
}

void WriteFile(const std::string& path, const std::string& data, mode_t mode)
{
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error("cannot write " + tmp);
        ::chmod(tmp.c_str(), mode);
        out << data;
        // Flushing here brings a failed write to light before the rename replaces the previous
        // file.
        if (!out.flush()) throw std::runtime_error("cannot write " + tmp);
    }
    // The temporary file sits beside the target, so the rename swaps in the complete file in one
    // step.
    std::filesystem::rename(tmp, path);
}

X509* NewCert(EVP_PKEY* subjectKey, const std::string& cn, long serial, long days = 7)
{
    X509* cert = X509_new();
    // Versions count from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    // Valid from an hour ago, so a slightly slow clock does not reject a new certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), days * 24 * 3600);
    X509_set_pubkey(cert, subjectKey);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
    return cert;
}

} // namespace

struct LocalCa::Keys {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    // Both free functions accept null, so a half-loaded pair can be dropped too.
    ~Keys()
    {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

std::unique_ptr<LocalCa::Keys> LocalCa::NewCaKeys(const std::string& cn, long days)
{
    static long serial = 1;
    auto keys = std::make_unique<LocalCa::Keys>();
    keys->key = NewKey();
    keys->cert = NewCert(keys->key, cn, serial++, days);
    X509_set_issuer_name(keys->cert, X509_get_subject_name(keys->cert));
    AddExt(keys->cert, keys->cert, NID_basic_constraints, "critical,CA:TRUE");
    AddExt(keys->cert, keys->cert, NID_key_usage, "critical,keyCertSign,cRLSign");
    AddExt(keys->cert, keys->cert, NID_subject_key_identifier, "hash");
    // The signature covers the names, dates and extensions, so signing comes last.
    if (!X509_sign(keys->cert, keys->key, EVP_sha256())) throw std::runtime_error("CA signing failed");
    return keys;
}

// Clears m_ownsFile, so the destructor leaves a kept ca.pem in place.
LocalCa::LocalCa(std::unique_ptr<Keys> keys) : _keys(std::move(keys)), m_ownsFile(false)
{
    _certPem = ToPem(_keys->cert);
}

std::unique_ptr<LocalCa> LocalCa::OpenOrCreate(const std::string& dir)
{
    const std::string certPath = dir + "/ca.pem";
    const std::string keyPath = dir + "/ca-key.pem";
    auto keys = std::make_unique<Keys>();
    const std::string certPem = ReadFile(certPath), keyPem = ReadFile(keyPath);
    if (!certPem.empty() && !keyPem.empty()) {
        BIO* cb = BIO_new_mem_buf(certPem.data(), static_cast<int>(certPem.size()));
        BIO* kb = BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size()));
        keys->cert = PEM_read_bio_X509(cb, nullptr, nullptr, nullptr);
        keys->key = PEM_read_bio_PrivateKey(kb, nullptr, nullptr, nullptr);
        BIO_free(cb);
        BIO_free(kb);
        // A pair is reused only if both halves parse, belong together and the certificate has not
        // expired; otherwise a new CA replaces it.
        if (keys->cert && keys->key && X509_check_private_key(keys->cert, keys->key) == 1
            && X509_cmp_current_time(X509_get0_notAfter(keys->cert)) > 0) {
            std::unique_ptr<LocalCa> ca(new LocalCa(std::move(keys)));
            ca->_certFile = certPath;
            return ca;
        }
    }
    keys = NewCaKeys("HalvoraDesk Local Service CA", 3650);
    std::unique_ptr<LocalCa> ca(new LocalCa(std::move(keys)));
    std::filesystem::create_directories(dir);
    // If writing stops between the two files, a new key beside an old certificate fails the match
    // check on the next start, and the pair is made again.
    WriteFile(keyPath, ToPem(ca->_keys->key), 0600);
    WriteFile(certPath, ca->_certPem, 0644);
    ca->_certFile = certPath;
    return ca;
}

LocalCa::LocalCa() : _keys(NewCaKeys("HalvoraDesk Test CA", 7))
{
    _certPem = ToPem(_keys->cert);

    char path[] = "/tmp/hds-test-ca-XXXXXX.pem";
    // 4 is the length of ".pem", which mkstemps keeps while it fills in the X's in `path`.
    const int fd = ::mkstemps(path, 4);
    if (fd < 0) throw std::runtime_error("cannot create the CA file");
    if (::write(fd, _certPem.data(), _certPem.size()) != static_cast<ssize_t>(_certPem.size())) {
        ::close(fd);
        throw std::runtime_error("cannot write the CA file");
    }
    ::close(fd);
    _certFile = path;
}

LocalCa::~LocalCa()
{
    if (m_ownsFile && !_certFile.empty()) std::remove(_certFile.c_str());
}

LocalCa::Issued LocalCa::Issue(const std::vector<std::string>& dnsNames, const std::vector<std::string>& ips) const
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

// OpenSSL reads these variables when a context loads its default paths, so call this before then.
// The directory does not exist, so it adds no other roots.
void LocalCa::TrustThroughEnvironment() const
{
    ::setenv("SSL_CERT_FILE", _certFile.c_str(), 1);
    ::setenv("SSL_CERT_DIR", "/nonexistent", 1);
}

LocalCa& LocalCa::Shared()
{
    static LocalCa ca;
    return ca;
}

} // namespace HDS::Loopback
