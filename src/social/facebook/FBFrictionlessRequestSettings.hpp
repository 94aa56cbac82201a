#pragma once

#include "platform/core/Value.hpp"
#include "src/social/facebook/FBRequestDelegate.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class Facebook;

// The recipients to whom app requests may go without showing a dialog, as
// the Graph interface last listed them.
class FBFrictionlessRequestSettings : public FBRequestDelegate,
                                      public std::enable_shared_from_this<FBFrictionlessRequestSettings> {
public:
    static constexpr const char* kRecipientsGraphPath = "me/apprequestformerrecipients";

    bool enabled() const { return m_enabled; }
    const std::vector<std::string>& allowedRecipients() const { return m_allowedRecipients; }
    const std::shared_ptr<FBRequest>& activeRequest() const { return m_activeRequest; }

    // Enables once, then reloads the list.
    void enableWithFacebook(Facebook& facebook);
    // Asks the Graph interface for the list; its reply replaces the list.
    void reloadRecipientCacheWithFacebook(Facebook& facebook);
    // Nullopt empties the list.
    void updateRecipientCacheWithRecipients(std::optional<std::vector<std::string>> recipients);

    // The id, trimmed of white space, is one of the allowed recipients.
    bool isFrictionlessEnabledForRecipient(const std::string& recipientId) const;
    // Every id (strings, or numbers by their text) is allowed; true for none.
    // Any other kind of item throws an invalid-argument exception.
    bool isFrictionlessEnabledForRecipients(const plat::Array& recipientIds) const;

    bool requestDidLoad(FBRequest&, const plat::Value& result) override;
    bool fbRequestDidFailWithError(FBRequest&, const plat::Error&) override;

private:
    bool m_enabled { false };
    std::vector<std::string> m_allowedRecipients;
    std::shared_ptr<FBRequest> m_activeRequest;
};
