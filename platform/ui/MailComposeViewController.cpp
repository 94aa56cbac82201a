#include "platform/ui/MailComposeViewController.hpp"

#include "platform/core/Date.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/TextEscaping.hpp"
#include "platform/core/UUID.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/ui/AlertView.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/NavigationBar.hpp"
#include "platform/ui/NavigationItem.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/TextView.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>

namespace plat {

namespace {

bool g_canSendMail = true;

// Lines are folded to this many columns (RFC 5322's "should"; its "must"
// is 998), and an encoded word is at most 75 characters long (RFC 2047).
constexpr std::size_t kFoldColumn = 78;
constexpr std::size_t kEncodedWordLength = 75;
// "=?UTF-8?B?" and "?=".
constexpr std::size_t kEncodedWordOverhead = 12;

bool isPlainAscii(std::string_view text)
{
    for (unsigned char c : text) {
        if (c < 0x20 || c > 0x7e)
            return false;
    }
    return true;
}

bool isTrailingUtf8Byte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::string encodedWord(std::string_view text)
{
    return "=?UTF-8?B?" + base64Encode(text) + "?=";
}

// The text as RFC 2047 encoded words, each of whole characters and short
// enough for a line of its own once folded; the first fits in `firstRoom`
// columns.
std::vector<std::string> encodedWords(std::string_view text, std::size_t firstRoom)
{
    std::vector<std::string> words;
    std::size_t room = firstRoom;
    std::size_t at = 0;
    do {
        const std::size_t columns = std::min(room, kEncodedWordLength);
        const std::size_t groups = columns > kEncodedWordOverhead + 4 ? (columns - kEncodedWordOverhead) / 4 : 1;
        std::size_t end = std::min(text.size(), at + groups * 3);
        std::size_t whole = end;
        while (whole > at && whole < text.size() && isTrailingUtf8Byte(text[whole]))
            --whole;
        if (whole == at) {
            // A character longer than the room: it goes whole.
            while (end < text.size() && isTrailingUtf8Byte(text[end]))
                ++end;
        } else {
            end = whole;
        }
        words.push_back(encodedWord(text.substr(at, end - at)));
        at = end;
        room = kFoldColumn - 1;
    } while (at < text.size());
    return words;
}

// "Name: token token ...", folded before a token's space wherever the line
// would pass 78 columns: unfolding (taking the CR LFs out) gives back the
// value, each token after one space.
std::string foldedHeader(std::string_view name, const std::vector<std::string>& tokens)
{
    std::string out(name);
    out += ':';
    std::size_t column = out.size();
    for (std::size_t index = 0; index < tokens.size(); ++index) {
        if (index > 0 && column + 1 + tokens[index].size() > kFoldColumn) {
            out += "\r\n";
            column = 0;
        }
        out += ' ';
        out += tokens[index];
        column += 1 + tokens[index].size();
    }
    return out + "\r\n";
}

// Words of plain ASCII text split at single spaces where a line may fold;
// other spaces stay in the words, so no folded line is only blanks.
std::vector<std::string> foldableWords(std::string_view text)
{
    std::vector<std::string> words;
    std::size_t start = 0;
    for (std::size_t at = 1; at + 1 < text.size(); ++at) {
        if (text[at] == ' ' && text[at - 1] != ' ' && text[at + 1] != ' ') {
            words.emplace_back(text.substr(start, at - start));
            start = at + 1;
        }
    }
    words.emplace_back(text.substr(start));
    return words;
}

// An unstructured header (Subject): plain ASCII folded at its spaces, or,
// when it holds anything else or a word too long to fold, encoded words.
std::string textHeader(std::string_view name, std::string_view value)
{
    const std::size_t firstRoom = kFoldColumn - name.size() - 2;
    if (isPlainAscii(value) && value.find("=?") == std::string_view::npos) {
        auto words = foldableWords(value);
        bool fits = words[0].size() <= firstRoom;
        for (std::size_t index = 1; index < words.size(); ++index)
            fits = fits && words[index].size() < kFoldColumn;
        if (fits)
            return foldedHeader(name, words);
    }
    return foldedHeader(name, encodedWords(value, firstRoom));
}

// A value written into a header as it is keeps no line break or other
// control character, so it cannot start a header or part of its own.
std::string withoutControls(std::string_view text)
{
    std::string out;
    for (unsigned char c : text)
        if (c >= 0x20 && c != 0x7f)
            out += char(c);
    return out;
}

std::string withoutSpacesAround(std::string_view text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

// C0 controls (tab, CR, LF...), DEL, and the C1 controls as UTF-8.
bool holdsControlCharacter(std::string_view text)
{
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c < 0x20 || c == 0x7f)
            return true;
        if (c == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) < 0xA0)
            return true;
    }
    return false;
}

// A display name's words: encoded when not plain ASCII, quoted when it
// holds a character that means something in an address, and encoded too
// when a word or the quoted name is too long to fold, so no line grows
// past what a reader takes.
void addDisplayName(std::vector<std::string>& tokens, const std::string& name, std::size_t firstRoom)
{
    if (name.empty())
        return;
    // Room for a token on a folded line of its own, with a comma after it.
    constexpr std::size_t kLongestToken = kFoldColumn - 2;
    if (isPlainAscii(name) && name.find("=?") == std::string::npos) {
        if (name.find_first_of("()<>[]:;@\\,.\"") == std::string::npos) {
            auto words = foldableWords(name);
            if (std::all_of(words.begin(), words.end(), [](const std::string& word) { return word.size() <= kLongestToken; })) {
                for (auto& word : words)
                    tokens.push_back(std::move(word));
                return;
            }
        } else {
            std::string quoted = "\"";
            for (char c : name) {
                if (c == '"' || c == '\\')
                    quoted += '\\';
                quoted += c;
            }
            quoted += '"';
            if (quoted.size() <= kLongestToken) {
                tokens.push_back(std::move(quoted));
                return;
            }
        }
    }
    for (auto& word : encodedWords(name, firstRoom))
        tokens.push_back(std::move(word));
}

// One entry of an address list as it is written: the name a reader shows
// (none when empty) and the address.
struct Recipient {
    std::string name;
    std::string address;
};

struct Addressees {
    std::vector<Recipient> to;
    std::vector<Recipient> cc;
    std::vector<Recipient> bcc;
};

// An address list (To, Cc, Bcc) as a folded header. An address is never
// encoded (RFC 2047 does not allow it), only the name before it.
std::string addressHeader(std::string_view name, const std::vector<Recipient>& recipients)
{
    std::vector<std::string> tokens;
    for (std::size_t index = 0; index < recipients.size(); ++index) {
        const Recipient& recipient = recipients[index];
        const std::size_t room = tokens.empty() ? kFoldColumn - name.size() - 2 : kFoldColumn - 1;
        addDisplayName(tokens, recipient.name, room);
        tokens.push_back(recipient.name.empty() ? recipient.address : "<" + recipient.address + ">");
        if (index + 1 < recipients.size())
            tokens.back() += ',';
    }
    return foldedHeader(name, tokens);
}

// A file name inside a quoted parameter: encoded when a quote or backslash
// would end or bend the quoting.
std::string quotedName(const std::string& name)
{
    return isPlainAscii(name) && name.find_first_of("\"\\") == std::string::npos ? name : encodedWord(name);
}

// "a@example.com, \"Müller, Jörg\" <j@example.com>" as the To line is
// typed: split at the commas outside quotes and angle brackets.
std::vector<std::string> splitAddresses(const std::string& line)
{
    std::vector<std::string> addresses;
    std::string address;
    bool quoted = false;
    bool bracketed = false;
    auto finish = [&] {
        if (auto kept = withoutSpacesAround(address); !kept.empty())
            addresses.push_back(std::move(kept));
        address.clear();
    };
    for (std::size_t at = 0; at < line.size(); ++at) {
        const char c = line[at];
        if (quoted && c == '\\' && at + 1 < line.size()) {
            address += c;
            address += line[++at];
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == '<')
            bracketed = true;
        else if (!quoted && c == '>')
            bracketed = false;
        if (c == ',' && !quoted && !bracketed) {
            finish();
            continue;
        }
        address += c;
    }
    finish();
    return addresses;
}

// A domain as a mail reader takes it: labels of letters, digits and
// hyphens (or UTF-8, an international name) between single dots; one label
// alone ("localhost") will do.
bool isMailDomain(std::string_view domain)
{
    if (domain.empty())
        return false;
    std::size_t start = 0;
    while (start <= domain.size()) {
        const auto end = std::min(domain.find('.', start), domain.size());
        const auto label = domain.substr(start, end - start);
        if (label.empty() || label.front() == '-' || label.back() == '-')
            return false;
        for (unsigned char c : label)
            if (!(std::isalnum(c) || c == '-' || c >= 0x80))
                return false;
        start = end + 1;
    }
    return true;
}

// An address's limits (RFC 5321): 254 bytes in all, 64 before the @.
constexpr std::size_t kLongestAddress = 254;
constexpr std::size_t kLongestLocalPart = 64;

// local@domain, the local part a dot-atom: no blanks, no characters that
// mean something in an address, no dot at either end or two together.
bool isMailAddress(std::string_view address)
{
    const auto at = address.rfind('@');
    if (at == std::string_view::npos || at == 0 || at > kLongestLocalPart || address.size() > kLongestAddress)
        return false;
    const auto local = address.substr(0, at);
    if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string_view::npos)
        return false;
    for (unsigned char c : local)
        if (c <= 0x20 || c == 0x7f || std::string_view("()<>[]:;@\\,\"").find(char(c)) != std::string_view::npos)
            return false;
    return isMailDomain(address.substr(at + 1));
}

// One entry of an address list: "Name <address>" (the name may be
// quoted), a name beyond ASCII and the address after a space, or the
// address alone. Nothing when the entry holds no address, or a control
// character anywhere.
std::optional<Recipient> recipientOf(std::string_view typed)
{
    const std::string entry = withoutSpacesAround(typed);
    if (!isValidUtf8(entry) || holdsControlCharacter(entry))
        return std::nullopt;
    Recipient recipient;
    const auto open = entry.rfind('<');
    const auto lastSpace = entry.find_last_of(' ');
    if (!entry.empty() && entry.back() == '>' && open != std::string::npos) {
        recipient.name = withoutSpacesAround(std::string_view(entry).substr(0, open));
        recipient.address = entry.substr(open + 1, entry.size() - open - 2);
        const std::string& name = recipient.name;
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
            std::string unquoted;
            for (std::size_t at = 1; at + 1 < name.size(); ++at) {
                if (name[at] == '\\' && at + 2 < name.size())
                    ++at;
                unquoted += name[at];
            }
            recipient.name = unquoted;
        }
    } else if (!isPlainAscii(entry) && lastSpace != std::string::npos && entry.find('@', lastSpace) != std::string::npos) {
        recipient.name = withoutSpacesAround(std::string_view(entry).substr(0, lastSpace));
        recipient.address = entry.substr(lastSpace + 1);
    } else {
        recipient.address = entry;
    }
    if (!isMailAddress(recipient.address))
        return std::nullopt;
    return recipient;
}

std::optional<std::vector<Recipient>> recipientsOf(const std::vector<std::string>& entries)
{
    std::vector<Recipient> recipients;
    for (const auto& entry : entries) {
        auto recipient = recipientOf(entry);
        if (!recipient)
            return std::nullopt;
        recipients.push_back(std::move(*recipient));
    }
    return recipients;
}

// Whom a draft goes to, read the one way for the Send button and for the
// writer: someone in To, and every entry of To, Cc and Bcc an address.
std::optional<Addressees> addresseesOf(const std::vector<std::string>& to, const std::vector<std::string>& cc,
    const std::vector<std::string>& bcc)
{
    auto toRecipients = recipientsOf(to);
    auto ccRecipients = recipientsOf(cc);
    auto bccRecipients = recipientsOf(bcc);
    if (!toRecipients || toRecipients->empty() || !ccRecipients || !bccRecipients)
        return std::nullopt;
    return Addressees { std::move(*toRecipients), std::move(*ccRecipients), std::move(*bccRecipients) };
}

std::string addressLine(const std::vector<std::string>& addresses)
{
    std::string line;
    for (const auto& address : addresses)
        line += (line.empty() ? "" : ", ") + address;
    return line;
}

std::shared_ptr<Label> makeMailFieldName(const Rect& frame, const char* name)
{
    auto label = std::make_shared<Label>(frame);
    label->setFont(Font::systemFont(15));
    label->setTextColor(Color::withWhite(0.5));
    label->setText(std::string(name));
    return label;
}

std::shared_ptr<View> makeMailSeparator(double y, double width)
{
    auto line = std::make_shared<View>(Rect { 0, y, width, 1 });
    line->setBackgroundColor(Color::withWhite(0.8));
    line->setAutoresizingMask(View::FlexibleWidth);
    return line;
}

std::string dateHeader(Date date)
{
    std::time_t seconds = std::time_t(date.timeIntervalSince1970());
    std::tm utc {};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S +0000", &utc);
    return text;
}

// Base64 in lines of 76 characters, each ended with CRLF.
std::string base64Body(std::string_view bytes)
{
    std::string encoded = base64Encode(bytes);
    std::string out;
    for (std::size_t at = 0; at < encoded.size(); at += 76)
        out += encoded.substr(at, 76) + "\r\n";
    return out;
}

}

MailComposeViewController::MailComposeViewController()
    : m_boundary("lenscrest-" + UUID::random().string())
{
}

bool MailComposeViewController::canSendMail()
{
    return g_canSendMail;
}

void MailComposeViewController::setCanSendMail(bool canSend)
{
    g_canSendMail = canSend;
}

void MailComposeViewController::loadView()
{
    auto view = std::make_shared<View>(Screen::mainScreen().bounds());
    view->setBackgroundColor(Color::whiteColor());
    const double width = view->bounds().size.width;
    const double height = view->bounds().size.height;
    auto bar = std::make_shared<NavigationBar>(Rect { 0, 0, width, NavigationBar::kHeight });
    bar->setAutoresizingMask(View::FlexibleWidth);
    auto item = std::make_shared<NavigationItem>(m_subject.empty() ? std::string("New Message") : m_subject);
    std::weak_ptr<MailComposeViewController> weakSelf = std::static_pointer_cast<MailComposeViewController>(shared_from_this());
    item->setLeftBarButtonItem(std::make_shared<BarButtonItem>(BarButtonItem::SystemItem::Cancel, [weakSelf](BarButtonItem&) {
        if (auto self = weakSelf.lock())
            self->cancel();
    }));
    m_sendItem = std::make_shared<BarButtonItem>(std::string("Send"), BarButtonItem::Style::Done, [weakSelf](BarButtonItem&) {
        if (auto self = weakSelf.lock())
            self->send();
    });
    item->setRightBarButtonItem(m_sendItem);
    bar->setItems({ item });
    view->addSubview(bar);

    const double rowHeight = 40;
    double y = NavigationBar::kHeight;
    view->addSubview(makeMailFieldName({ 12, y + 10, 36, 20 }, "To:"));
    m_toField = std::make_shared<TextField>(Rect { 50, y + 5, width - 62, 30 });
    m_toField->setFont(Font::systemFont(15));
    m_toField->setAutoresizingMask(View::FlexibleWidth);
    m_toField->traits().keyboardType = KeyboardType::EmailAddress;
    m_toField->traits().autocapitalizationType = AutocapitalizationType::None;
    m_toField->traits().autocorrectionType = AutocorrectionType::No;
    m_toField->setText(addressLine(m_to));
    m_toField->addTarget(
        [weakSelf](Control&, const Event*) {
            if (auto self = weakSelf.lock())
                self->updateSendItem();
        },
        Control::EditingChanged);
    view->addSubview(m_toField);
    y += rowHeight;
    view->addSubview(makeMailSeparator(y, width));
    y += 1;
    view->addSubview(makeMailFieldName({ 12, y + 10, 62, 20 }, "Subject:"));
    m_subjectField = std::make_shared<TextField>(Rect { 76, y + 5, width - 88, 30 });
    m_subjectField->setFont(Font::systemFont(15));
    m_subjectField->setAutoresizingMask(View::FlexibleWidth);
    m_subjectField->setText(m_subject);
    view->addSubview(m_subjectField);
    y += rowHeight;
    view->addSubview(makeMailSeparator(y, width));
    y += 1;

    std::string attached;
    for (const auto& attachment : m_attachments)
        attached += (attached.empty() ? "" : "  ") + std::string("[") + attachment.fileName + ", "
            + std::to_string(attachment.data.size()) + " bytes]";
    const double attachmentsHeight = attached.empty() ? 0 : 26;
    m_bodyView = std::make_shared<TextView>(Rect { 4, y + 2, width - 8, std::max(0.0, height - y - 4 - attachmentsHeight) });
    m_bodyView->setFont(Font::systemFont(15));
    m_bodyView->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);
    m_bodyView->setText(m_body);
    view->addSubview(m_bodyView);
    if (!attached.empty()) {
        auto label = std::make_shared<Label>(Rect { 12, height - attachmentsHeight, width - 24, 20 });
        label->setFont(Font::systemFont(13));
        label->setTextColor(Color::withWhite(0.35));
        label->setAutoresizingMask(View::FlexibleWidth | View::FlexibleTopMargin);
        label->setText(attached);
        view->addSubview(label);
    }
    setView(view);
    updateSendItem();
}

bool MailComposeViewController::canSend() const
{
    return addresseesOf(m_toField ? splitAddresses(m_toField->text()) : m_to, m_cc, m_bcc).has_value();
}

void MailComposeViewController::updateSendItem()
{
    if (m_sendItem)
        m_sendItem->setEnabled(!m_finished && canSend());
}

bool MailComposeViewController::escapeKeyPressed()
{
    if (!presentingViewController())
        return false;
    cancel();
    return true;
}

void MailComposeViewController::setSubject(std::string subject)
{
    m_subject = std::move(subject);
    if (m_subjectField)
        m_subjectField->setText(m_subject);
}

void MailComposeViewController::setToRecipients(std::vector<std::string> recipients)
{
    m_to = std::move(recipients);
    if (m_toField)
        m_toField->setText(addressLine(m_to));
    updateSendItem();
}

void MailComposeViewController::takeEditedText()
{
    if (m_toField)
        m_to = splitAddresses(m_toField->text());
    if (m_subjectField)
        m_subject = m_subjectField->text();
    if (m_bodyView)
        m_body = m_bodyView->text();
}

std::filesystem::path MailComposeViewController::outboxDirectory()
{
    return applicationHome() / "Outbox";
}

bool MailComposeViewController::isOutboxMailName(std::string_view name)
{
    constexpr std::string_view kExtension = ".eml";
    return name.ends_with(kExtension) && isUUIDString(name.substr(0, name.size() - kExtension.size()));
}

void MailComposeViewController::setMessageBody(std::string body, bool isHTML)
{
    m_body = std::move(body);
    m_bodyIsHTML = isHTML;
    if (m_bodyView)
        m_bodyView->setText(m_body);
}

void MailComposeViewController::addAttachmentData(Data data, std::string mimeType, std::string fileName)
{
    m_attachments.push_back({ std::move(data), std::move(mimeType), std::move(fileName) });
}

std::optional<std::string> MailComposeViewController::messageText() const
{
    const auto addressees = addresseesOf(m_to, m_cc, m_bcc);
    if (!addressees)
        return std::nullopt;
    std::string text;
    text += foldedHeader("Date", { dateHeader(Date::now()) });
    text += addressHeader("To", addressees->to);
    if (!addressees->cc.empty())
        text += addressHeader("Cc", addressees->cc);
    if (!addressees->bcc.empty())
        text += addressHeader("Bcc", addressees->bcc);
    text += textHeader("Subject", m_subject);
    text += foldedHeader("MIME-Version", { "1.0" });
    text += foldedHeader("Content-Type", { "multipart/mixed;", "boundary=\"" + m_boundary + "\"" });
    text += "\r\n";
    text += "--" + m_boundary + "\r\n";
    text += std::string("Content-Type: ") + (m_bodyIsHTML ? "text/html" : "text/plain") + "; charset=UTF-8\r\n";
    text += "Content-Transfer-Encoding: base64\r\n\r\n";
    text += base64Body(m_body);
    for (auto& attachment : m_attachments) {
        std::string name = quotedName(attachment.fileName);
        text += "--" + m_boundary + "\r\n";
        text += foldedHeader("Content-Type", { withoutControls(attachment.mimeType) + ";", "name=\"" + name + "\"" });
        text += foldedHeader("Content-Disposition", { "attachment;", "filename=\"" + name + "\"" });
        text += "Content-Transfer-Encoding: base64\r\n\r\n";
        text += base64Body({ reinterpret_cast<const char*>(attachment.data.data()), attachment.data.size() });
    }
    text += "--" + m_boundary + "--\r\n";
    return text;
}

std::optional<std::filesystem::path> MailComposeViewController::send()
{
    // A draft is sent or cancelled once: a second tap while the screen
    // leaves writes nothing more and tells the delegate nothing more.
    if (m_finished)
        return std::nullopt;
    takeEditedText();
    // As the platform's composer: with no one to send to, Send does nothing.
    const auto text = messageText();
    if (!text) {
        log("Mail not written: To holds no address, or an entry that is not one");
        return std::nullopt;
    }
    std::error_code code;
    std::filesystem::create_directories(outboxDirectory(), code);
    auto path = outboxDirectory() / (UUID::random().string() + ".eml");
    Error error;
    if (!writeFileAtomically(path, *text, &error)) {
        // A full disk, say: the draft stays open, so nothing typed is lost
        // and Send can be tried again once there is room, or Cancel tapped.
        logErrorf("Mail not written: %s", error.localizedDescription().c_str());
        auto alert = std::make_shared<AlertView>(std::string("Cannot Send Mail"),
            "The mail could not be put in the Outbox: " + std::string(std::strerror(int(error.code)))
                + ". The draft stays open to send again or cancel.",
            std::weak_ptr<AlertViewDelegate>(), std::string("OK"));
        alert->show();
        return std::nullopt;
    }
    finish(MailComposeResult::Sent, std::nullopt);
    return path;
}

void MailComposeViewController::cancel()
{
    if (m_finished)
        return;
    finish(MailComposeResult::Cancelled, std::nullopt);
}

void MailComposeViewController::finish(MailComposeResult result, const std::optional<Error>& error)
{
    auto keepAlive = weak_from_this().lock();
    m_finished = true;
    updateSendItem();
    // The keyboard goes down with the draft.
    if (m_toField)
        m_toField->resignFirstResponder();
    if (m_subjectField)
        m_subjectField->resignFirstResponder();
    if (m_bodyView)
        m_bodyView->resignFirstResponder();
    if (auto delegate = m_delegate.lock())
        delegate->mailComposeControllerDidFinish(*this, result, error);
}

}
