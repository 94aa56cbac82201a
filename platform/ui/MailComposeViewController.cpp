#include "platform/ui/MailComposeViewController.hpp"

#include "platform/core/Date.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/TextEscaping.hpp"
#include "platform/core/UUID.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/NavigationBar.hpp"
#include "platform/ui/NavigationItem.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/TextView.hpp"

#include <ctime>

namespace plat {

namespace {

bool g_canSendMail = true;

bool isPlainAscii(std::string_view text)
{
    for (unsigned char c : text) {
        if (c < 0x20 || c > 0x7e)
            return false;
    }
    return true;
}

std::string encodedWord(std::string_view text)
{
    return "=?UTF-8?B?" + base64Encode(text) + "?=";
}

// A header value in words any mail reader takes: as it is when plain
// ASCII, else an RFC 2047 encoded word.
std::string headerText(const std::string& text)
{
    return isPlainAscii(text) ? text : encodedWord(text);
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

// A file name inside a quoted parameter: encoded when a quote or backslash
// would end or bend the quoting.
std::string quotedName(const std::string& name)
{
    return isPlainAscii(name) && name.find_first_of("\"\\") == std::string::npos ? name : encodedWord(name);
}

std::string joined(const std::vector<std::string>& values)
{
    std::string out;
    for (auto& value : values)
        out += (out.empty() ? "" : ", ") + withoutControls(value);
    return out;
}

// "a@example.com, b@example.com" as the To line is typed.
std::vector<std::string> splitAddresses(const std::string& line)
{
    std::vector<std::string> addresses;
    std::size_t start = 0;
    while (start <= line.size()) {
        std::size_t end = line.find(',', start);
        if (end == std::string::npos)
            end = line.size();
        std::string address = line.substr(start, end - start);
        auto first = address.find_first_not_of(" \t");
        auto last = address.find_last_not_of(" \t");
        if (first != std::string::npos)
            addresses.push_back(address.substr(first, last - first + 1));
        start = end + 1;
    }
    return addresses;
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
    item->setRightBarButtonItem(std::make_shared<BarButtonItem>(std::string("Send"), BarButtonItem::Style::Done, [weakSelf](BarButtonItem&) {
        if (auto self = weakSelf.lock())
            self->send();
    }));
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

std::string MailComposeViewController::messageText() const
{
    std::string text;
    auto header = [&](const std::string& name, const std::string& value) { text += name + ": " + value + "\r\n"; };
    header("Date", dateHeader(Date::now()));
    if (!m_to.empty())
        header("To", joined(m_to));
    if (!m_cc.empty())
        header("Cc", joined(m_cc));
    if (!m_bcc.empty())
        header("Bcc", joined(m_bcc));
    header("Subject", headerText(m_subject));
    header("MIME-Version", "1.0");
    header("Content-Type", "multipart/mixed; boundary=\"" + m_boundary + "\"");
    text += "\r\n";
    text += "--" + m_boundary + "\r\n";
    text += std::string("Content-Type: ") + (m_bodyIsHTML ? "text/html" : "text/plain") + "; charset=UTF-8\r\n";
    text += "Content-Transfer-Encoding: base64\r\n\r\n";
    text += base64Body(m_body);
    for (auto& attachment : m_attachments) {
        std::string name = quotedName(attachment.fileName);
        text += "--" + m_boundary + "\r\n";
        text += "Content-Type: " + withoutControls(attachment.mimeType) + "; name=\"" + name + "\"\r\n";
        text += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n";
        text += "Content-Transfer-Encoding: base64\r\n\r\n";
        text += base64Body({ reinterpret_cast<const char*>(attachment.data.data()), attachment.data.size() });
    }
    text += "--" + m_boundary + "--\r\n";
    return text;
}

std::optional<std::filesystem::path> MailComposeViewController::send()
{
    takeEditedText();
    std::error_code code;
    std::filesystem::create_directories(outboxDirectory(), code);
    auto path = outboxDirectory() / (UUID::random().string() + ".eml");
    Error error;
    if (!writeFileAtomically(path, messageText(), &error)) {
        finish(MailComposeResult::Failed, error);
        return std::nullopt;
    }
    finish(MailComposeResult::Sent, std::nullopt);
    return path;
}

void MailComposeViewController::cancel()
{
    finish(MailComposeResult::Cancelled, std::nullopt);
}

void MailComposeViewController::finish(MailComposeResult result, const std::optional<Error>& error)
{
    auto keepAlive = weak_from_this().lock();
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
