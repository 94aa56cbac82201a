/*
 * Keeps the list of recipients that app requests may reach without a dialog, filled by a Graph
 * request whose reply this object receives as its own request delegate. enableWithFacebook or
 * reloadRecipientCacheWithFacebook starts the request and holds it in m_activeRequest.
 * requestDidLoad replaces the list, a failure keeps the old one, and either end drops the request;
 * lookups only read the list.
 */
#include "src/social/facebook/FBFrictionlessRequestSettings.hpp"

#include "platform/core/Exception.hpp"
#include "src/social/facebook/Facebook.hpp"

#include <algorithm>

namespace {

// An empty or all-white-space text gives an empty string; otherwise last is at or after first, so
// "  12 " gives first 2, last 3 and "12".
std::string trimmedOfWhitespace(const std::string& text)
{
    constexpr const char* kWhitespace = " \t\n\r\v\f";
    auto first = text.find_first_not_of(kWhitespace);
    if (first == std::string::npos)
        return {};
    auto last = text.find_last_not_of(kWhitespace);
    return text.substr(first, last - first + 1);
}

}

void FBFrictionlessRequestSettings::enableWithFacebook(Facebook& facebook)
{
    // Only the first call enables and loads; later calls change nothing, not even the list.
    if (m_enabled)
        return;
    m_enabled = true;
    reloadRecipientCacheWithFacebook(facebook);
}

void FBFrictionlessRequestSettings::reloadRecipientCacheWithFacebook(Facebook& facebook)
{
    m_activeRequest = facebook.requestWithGraphPath(kRecipientsGraphPath, weak_from_this());
}

void FBFrictionlessRequestSettings::updateRecipientCacheWithRecipients(
    std::optional<std::vector<std::string>> recipients)
{
    m_activeRequest.reset();
    m_allowedRecipients = recipients ? std::move(*recipients) : std::vector<std::string>();
}

bool FBFrictionlessRequestSettings::isFrictionlessEnabledForRecipient(const std::string& recipientId) const
{
    auto trimmed = trimmedOfWhitespace(recipientId);
    // Only the id is trimmed; list entries are compared exactly as stored.
    return std::find(m_allowedRecipients.begin(), m_allowedRecipients.end(), trimmed) != m_allowedRecipients.end();
}

bool FBFrictionlessRequestSettings::isFrictionlessEnabledForRecipients(const plat::Array& recipientIds) const
{
    for (const auto& item : recipientIds) {
        if (!item.isString() && !item.isNumber())
            throw plat::Exception(plat::Exception::kInvalidArgument,
                "items in fbids must be NSString or NSNumber");
        // Checked in order and stopped at the first id not allowed, so items after it are never
        // type-checked and cannot throw.
        if (!isFrictionlessEnabledForRecipient(*item.stringValue()))
            return false;
    }
    return true;
}

bool FBFrictionlessRequestSettings::requestDidLoad(FBRequest&, const plat::Value& result)
{
    m_activeRequest.reset();
    std::vector<std::string> recipients;
    if (const auto* entries = result["data"].arrayIf()) {
        for (const auto& entry : *entries) {
            if (auto recipient = entry["recipient_id"].stringValue())
                recipients.push_back(*recipient);
        }
    }
    m_allowedRecipients = std::move(recipients);
    return true;
}

bool FBFrictionlessRequestSettings::fbRequestDidFailWithError(FBRequest&, const plat::Error&)
{
    m_activeRequest.reset();
    return true;
}
