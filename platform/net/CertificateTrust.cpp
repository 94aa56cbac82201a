/*
 * Keeps one process-wide list of PEM anchors behind a mutex; anchorCertificates() returns a copy,
 * so a later add or clear leaves that copy unchanged.
 */
#include "platform/net/CertificateTrust.hpp"

namespace plat {

CertificateTrust& CertificateTrust::shared()
{
    static CertificateTrust trust;
    return trust;
}

void CertificateTrust::addAnchorCertificate(std::string pem)
{
    std::lock_guard lock(m_mutex);
    m_anchors.push_back(std::move(pem));
}

void CertificateTrust::removeAllAnchorCertificates()
{
    std::lock_guard lock(m_mutex);
    m_anchors.clear();
}

std::vector<std::string> CertificateTrust::anchorCertificates() const
{
    std::lock_guard lock(m_mutex);
    return m_anchors;
}

}
