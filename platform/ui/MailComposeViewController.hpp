#pragma once

#include "platform/core/Error.hpp"
#include "platform/core/Value.hpp"
#include "platform/ui/ViewController.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

class BarButtonItem;
class Label;
class MailComposeViewController;
class TextField;
class TextView;

enum class MailComposeResult {
    Cancelled = 0,
    Saved = 1,
    Sent = 2,
    Failed = 3
};

class MailComposeViewControllerDelegate {
public:
    virtual ~MailComposeViewControllerDelegate() = default;
    virtual void mailComposeControllerDidFinish(MailComposeViewController&, MailComposeResult, const std::optional<Error>&) { }
};

// The mail composer screen. Sending writes the message, attachments and
// all, as an RFC 5322 draft (.eml) into the home folder's Outbox/; the
// delegate hears the outcome and dismisses the screen. On screen the To
// and Subject lines and the body are edited by tapping and typing; what
// they hold when Send is pressed is what goes out. Send is off until To
// holds at least one address and nothing else (local@domain, optionally
// after a name), and a send without one writes nothing. A mail that cannot
// be written (a full disk) leaves the draft open under an alert saying why.
// Send or Cancel finishes the draft once; after that both do nothing.
class MailComposeViewController : public ViewController {
public:
    struct Attachment {
        Data data;
        std::string mimeType;
        std::string fileName;
    };

    MailComposeViewController();
    std::string className() const override { return "MFMailComposeViewController"; }
    // The composer as a person sees it: Cancel and Send on a bar over the
    // To and Subject lines, the body and the attachments' names.
    void loadView() override;
    // Escape is Cancel.
    bool escapeKeyPressed() override;

    // Whether the device has a mail account; set by the host or a test.
    static bool canSendMail();
    static void setCanSendMail(bool canSend);
    static std::filesystem::path outboxDirectory();
    // Whether Send names a mail so in the Outbox: "<UUID>.eml".
    static bool isOutboxMailName(std::string_view name);

    std::shared_ptr<MailComposeViewControllerDelegate> mailComposeDelegate() const { return m_delegate.lock(); }
    void setMailComposeDelegate(std::weak_ptr<MailComposeViewControllerDelegate> delegate) { m_delegate = std::move(delegate); }

    const std::string& subject() const { return m_subject; }
    void setSubject(std::string subject);
    // Addresses as the To line holds them, separated by commas.
    const std::vector<std::string>& toRecipients() const { return m_to; }
    void setToRecipients(std::vector<std::string> recipients);
    void setCcRecipients(std::vector<std::string> recipients) { m_cc = std::move(recipients); }
    void setBccRecipients(std::vector<std::string> recipients) { m_bcc = std::move(recipients); }
    const std::string& messageBody() const { return m_body; }
    bool isBodyHTML() const { return m_bodyIsHTML; }
    void setMessageBody(std::string body, bool isHTML);
    void addAttachmentData(Data data, std::string mimeType, std::string fileName);
    const std::vector<Attachment>& attachments() const { return m_attachments; }

    // The editable lines, once the view is loaded.
    const std::shared_ptr<TextField>& toField() const { return m_toField; }
    const std::shared_ptr<TextField>& subjectField() const { return m_subjectField; }
    const std::shared_ptr<TextView>& bodyView() const { return m_bodyView; }

    // Whether To, as typed, holds someone to send to and nothing that is
    // not an address: what turns Send on. The writer reads To the same way.
    bool canSend() const;
    // What the Send and Cancel buttons do. Send answers the draft's path,
    // and nothing, writing nothing, while To holds no address, an entry
    // that is not one, or once the draft is finished; nothing, the draft
    // kept, when the mail could not be written.
    std::optional<std::filesystem::path> send();
    void cancel();
    // The whole message as it is written out; nothing while Send would
    // write nothing for want of an address.
    std::optional<std::string> messageText() const;

private:
    void finish(MailComposeResult result, const std::optional<Error>& error);
    // What a person typed becomes the message.
    void takeEditedText();
    void updateSendItem();

    std::weak_ptr<MailComposeViewControllerDelegate> m_delegate;
    std::string m_subject;
    std::vector<std::string> m_to;
    std::vector<std::string> m_cc;
    std::vector<std::string> m_bcc;
    std::string m_body;
    bool m_bodyIsHTML { false };
    bool m_finished { false };
    std::vector<Attachment> m_attachments;
    std::string m_boundary;
    std::shared_ptr<BarButtonItem> m_sendItem;
    std::shared_ptr<TextField> m_toField;
    std::shared_ptr<TextField> m_subjectField;
    std::shared_ptr<TextView> m_bodyView;
};

}
