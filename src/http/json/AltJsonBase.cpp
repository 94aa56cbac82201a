#include "src/http/json/AltJsonBase.hpp"

void AltJsonBase::addError(ErrorCode code, std::string description)
{
    plat::Dictionary userInfo { { plat::Error::kLocalizedDescriptionKey, plat::Value(std::move(description)) } };
    if (!m_errorTrace.empty()) {
        // Only one level is copied: nesting the whole chain would make each
        // error as deep as the trace is long.
        const plat::Error& previous = m_errorTrace.back();
        userInfo.set(plat::Error::kUnderlyingErrorKey,
            plat::Dictionary {
                { "domain", plat::Value(previous.domain) },
                { "code", plat::Value(previous.code) },
                { plat::Error::kLocalizedDescriptionKey, previous.userInfo.get(plat::Error::kLocalizedDescriptionKey) },
            });
    }
    m_errorTrace.emplace_back(kErrorDomain, code, std::move(userInfo));
}

bool AltJsonBase::enterLevel()
{
    ++m_depth;
    if ((m_maxDepth && m_depth > m_maxDepth) || m_depth > kHardDepthLimit) {
        addError(ErrorDepth, "Nested too deep");
        return false;
    }
    return true;
}
