#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace plat {

// Certificates that TLS connections trust besides the system's authorities,
// such as a test server's own certificate.
class CertificateTrust {
public:
    static CertificateTrust& shared();

    // One PEM certificate (or several, concatenated).
    void addAnchorCertificate(std::string pem);
    void removeAllAnchorCertificates();
    std::vector<std::string> anchorCertificates() const;

private:
    CertificateTrust() = default;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_anchors;
};

}
