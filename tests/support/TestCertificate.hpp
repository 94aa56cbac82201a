#pragma once

#include <string>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;

namespace lctest {

// A self-signed certificate and its key, made at run time for a loopback
// TLS server: subject and alternative names 127.0.0.1 and localhost, valid
// from an hour ago for a day.
class TestCertificate {
public:
    TestCertificate();
    ~TestCertificate();
    TestCertificate(const TestCertificate&) = delete;
    TestCertificate& operator=(const TestCertificate&) = delete;

    const std::string& pem() const { return m_pem; }
    X509* certificate() const { return m_certificate; }
    EVP_PKEY* key() const { return m_key; }

private:
    EVP_PKEY* m_key { nullptr };
    X509* m_certificate { nullptr };
    std::string m_pem;
};

}
