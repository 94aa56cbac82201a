/*
 * Generates a P-256 key and a self-signed X.509 certificate for it in the constructor, then keeps
 * the certificate as PEM text. The destructor frees the key and the certificate, which the
 * accessors hand out as raw pointers.
 */
#include "tests/support/TestCertificate.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace lctest {

namespace {

void addExtension(X509* certificate, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Subject and issuer are the same certificate, as in a self-signed one.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        throw std::runtime_error("TestCertificate: bad extension");
    // X509_add_ext stores its own copy, so the local extension is freed either way.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

}

TestCertificate::TestCertificate()
{
    m_key = EVP_EC_gen("P-256");
    m_certificate = X509_new();
    if (!m_key || !m_certificate)
        throw std::runtime_error("TestCertificate: no key");
    // The value 2 means X.509 version 3, which extensions require.
    X509_set_version(m_certificate, 2);
    unsigned char serial[8];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the serial positive, so it encodes in eight bytes with no leading
    // zero byte.
    serial[0] &= 0x7F;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(m_certificate));
    BN_free(number);
    // Starting an hour back lets a client whose clock is slightly behind still accept the
    // certificate.
    X509_gmtime_adj(X509_getm_notBefore(m_certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(m_certificate), 24 * 3600);
    X509_set_pubkey(m_certificate, m_key);
    X509_NAME* name = X509_get_subject_name(m_certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // With issuer equal to subject, the key signs its own certificate.
    X509_set_issuer_name(m_certificate, name);
    addExtension(m_certificate, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(m_certificate, NID_key_usage, "critical,digitalSignature,keyCertSign");
    addExtension(m_certificate, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    if (!X509_sign(m_certificate, m_key, EVP_sha256()))
        throw std::runtime_error("TestCertificate: signing failed");

    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, m_certificate);
    char* text = nullptr;
    long length = BIO_get_mem_data(bio, &text);
    // The BIO owns the buffer, so the text is copied before BIO_free.
    m_pem.assign(text, static_cast<std::size_t>(length));
    BIO_free(bio);
}

TestCertificate::~TestCertificate()
{
    X509_free(m_certificate);
    EVP_PKEY_free(m_key);
}

}
