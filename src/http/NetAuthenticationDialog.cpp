/*
 * Shows a modal login form for HTTP requests that need server or proxy credentials, with one
 * dialog on screen at a time for the whole process. netShowAuthenticationDialog moves the work to
 * the main thread. presentAuthenticationDialogForRequest then either queues the request behind the
 * dialog already shown or builds a new dialog, records it as current and shows it. Cancel or Login
 * applies to the dialog's request and to every queued request with the same kind, host, port,
 * scheme and realm, and each of those leaves the queue. When the dialog's view disappears it
 * clears the current slot and posts presentNextDialog, which opens the oldest request still
 * waiting.
 */
#include "src/http/NetAuthenticationDialog.hpp"

#include "platform/core/RunLoop.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/Device.hpp"
#include "platform/ui/Keyboard.hpp"
#include "platform/ui/NavigationItem.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/TableViewCell.hpp"
#include "platform/ui/ViewAnimation.hpp"
#include "platform/ui/Window.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

// The dialog on screen and the requests waiting for one; main thread only.
std::shared_ptr<NetAuthenticationDialog>& currentDialog()
{
    // Allocated once and never deleted, so the slot is never destroyed when the process exits.
    static auto* dialog = new std::shared_ptr<NetAuthenticationDialog>;
    return *dialog;
}

std::vector<std::shared_ptr<NetHTTPRequest>>& requestsWaitingForDialog()
{
    static auto* list = new std::vector<std::shared_ptr<NetHTTPRequest>>;
    return *list;
}

// ASCII comparison that ignores case. A nullopt never matches and lengths must agree, so "ntlm"
// matches "NTLM" but "NTLMv2" does not.
bool equalsIgnoringCase(const std::optional<std::string>& a, const char* b)
{
    if (!a)
        return false;
    std::string_view other(b);
    return a->size() == other.size() && std::equal(a->begin(), a->end(), other.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

void removeWaiting(const std::shared_ptr<NetHTTPRequest>& request)
{
    auto& list = requestsWaitingForDialog();
    list.erase(std::remove(list.begin(), list.end(), request), list.end());
}

constexpr double kFieldInset = 10;
constexpr double kRotationDuration = 0.3;

}

// Returns false and does nothing for a synchronous request or one that declines this kind of
// dialog. Otherwise it returns true before the dialog appears, because presentation may only be
// posted to the main thread.
bool netShowAuthenticationDialog(NetHTTPRequest& request, bool proxy)
{
    if (request.isSynchronous())
        return false;
    if (proxy ? !request.shouldPresentProxyAuthenticationDialog() : !request.shouldPresentAuthenticationDialog())
        return false;
    // The posted closure holds its own shared_ptr, so the request stays alive until the main
    // thread runs it.
    auto self = std::static_pointer_cast<NetHTTPRequest>(request.shared_from_this());
    if (plat::RunLoop::isMainThread())
        NetAuthenticationDialog::presentAuthenticationDialogForRequest(self);
    else
        plat::RunLoop::main().post([self] { NetAuthenticationDialog::presentAuthenticationDialogForRequest(self); });
    return true;
}

// ---- the process-wide dialog ----

void NetAuthenticationDialog::presentAuthenticationDialogForRequest(const std::shared_ptr<NetHTTPRequest>& request)
{
    // While a dialog is shown, later requests queue in arrival order. They are answered together
    // with it by requestsRequiringTheseCredentials, or opened one by one by presentNextDialog.
    if (currentDialog()) {
        requestsWaitingForDialog().push_back(request);
        return;
    }
    auto dialog = std::make_shared<NetAuthenticationDialog>();
    dialog->m_request = request;
    // An authenticationNeeded value of 2 selects the proxy form; every other value selects the
    // server form.
    dialog->m_type = request->authenticationNeeded() == 2 ? NetAuthenticationDialogProxy : NetAuthenticationDialogServer;
    // The slot is filled before show(), because show() empties it again when there is no window to
    // present in.
    currentDialog() = dialog;
    dialog->show();
}

std::shared_ptr<NetAuthenticationDialog> NetAuthenticationDialog::shownDialog()
{
    return currentDialog();
}

std::vector<std::shared_ptr<NetHTTPRequest>> NetAuthenticationDialog::waitingRequests()
{
    return requestsWaitingForDialog();
}

// Only starts the dismissal; the slot is cleared later, in viewDidDisappear.
void NetAuthenticationDialog::dismissShownDialog()
{
    if (auto dialog = currentDialog())
        dialog->dismissViewControllerAnimated(true);
}

// Does nothing while a dialog is current or the queue is empty. The front request is erased first
// and then presented; because the slot is empty, it gets a new dialog instead of being queued
// again.
void NetAuthenticationDialog::presentNextDialog()
{
    auto& list = requestsWaitingForDialog();
    if (list.empty() || currentDialog())
        return;
    auto next = list.front();
    list.erase(list.begin());
    presentAuthenticationDialogForRequest(next);
}

// ---- one dialog ----

NetAuthenticationDialog::NetAuthenticationDialog()
{
    auto& center = plat::NotificationCenter::defaultCenter();
    // Observers reach the dialog weakly: it may be gone when one fires.
    auto* raw = this;
    m_keyboardObserver = center.addObserver(plat::Keyboard::kWillShowNotification,
        [raw](const plat::Notification& notification) { raw->keyboardWillShow(notification); });
    if (!isTablet()) {
        auto& device = plat::Device::currentDevice();
        // Orientation notifications are switched on only when they are off. The flag lets the
        // destructor switch off only what this dialog switched on.
        if (!device.isGeneratingDeviceOrientationNotifications()) {
            device.beginGeneratingDeviceOrientationNotifications();
            m_didEnableRotationNotifications = true;
        }
        m_orientationObserver = center.addObserver(
            plat::Device::kOrientationDidChangeNotification, [raw](const plat::Notification&) { raw->orientationChanged(); });
    }
}

NetAuthenticationDialog::~NetAuthenticationDialog()
{
    auto& center = plat::NotificationCenter::defaultCenter();
    center.removeObserver(m_keyboardObserver);
    if (m_orientationObserver)
        center.removeObserver(m_orientationObserver);
    if (m_didEnableRotationNotifications)
        plat::Device::currentDevice().endGeneratingDeviceOrientationNotifications();
    // Undoes presentingController, which added the invisible presenter's view to the key window.
    if (m_presentingController && m_presentingController->isViewLoaded())
        m_presentingController->view()->removeFromSuperview();
}

bool NetAuthenticationDialog::isTablet() const
{
    return plat::Device::currentDevice().userInterfaceIdiom() == plat::Device::UserInterfaceIdiom::Pad;
}

bool NetAuthenticationDialog::usesNTLM() const
{
    if (!m_request)
        return false;
    auto scheme = m_type == NetAuthenticationDialogProxy ? m_request->proxyAuthenticationScheme()
                                                         : m_request->authenticationScheme();
    return equalsIgnoringCase(scheme, "NTLM");
}

// Built lazily, once: a zero-size view that ignores touches, added to the key window to host the
// modal presentation. Returns nullptr while there is no key window, and tries again on the next
// call.
std::shared_ptr<plat::ViewController> NetAuthenticationDialog::presentingController()
{
    if (!m_presentingController) {
        auto window = plat::Application::sharedApplication().keyWindow();
        if (!window)
            return nullptr;
        m_presentingController = std::make_shared<NetAutorotatingViewController>();
        auto& view = m_presentingController->view();
        view->setFrame({ 0, 0, 0, 0 });
        view->setUserInteractionEnabled(false);
        window->addSubview(view);
    }
    return m_presentingController;
}

// Relies on cellForRowAtIndexPath putting the text field first in the content view. Gives nullptr
// when the table is missing, the cell is not loaded, or the first subview is not a TextField.
std::shared_ptr<plat::TextField> NetAuthenticationDialog::textFieldInRow(int row, int section) const
{
    if (!m_tableView)
        return nullptr;
    auto cell = m_tableView->cellForRowAtIndexPath(plat::IndexPath::forRow(row, section));
    if (!cell || cell->contentView()->subviews().empty())
        return nullptr;
    return std::dynamic_pointer_cast<plat::TextField>(cell->contentView()->subviews().front());
}

void NetAuthenticationDialog::show()
{
    auto self = std::static_pointer_cast<NetAuthenticationDialog>(shared_from_this());
    auto presenter = presentingController();
    if (!presenter) {
        // With no window the form could never be answered: the requests
        // fail their authentication rather than wait for ever.
        currentDialog().reset();
        // The list ends with this dialog's own request, so that request is cancelled too.
        for (auto& waiting : requestsRequiringTheseCredentials()) {
            waiting->cancelAuthentication();
            removeWaiting(waiting);
        }
        // Posting lets this show() return before the next request is presented.
        plat::RunLoop::main().post([] { presentNextDialog(); });
        return;
    }
    auto window = plat::Application::sharedApplication().keyWindow();
    plat::Rect target = window->bounds();
    // For example, a 1024 by 768 window gives a 540 by 620 panel at origin (242, 74).
    if (isTablet()) {
        // The form sheet: a fixed panel in the middle of the window.
        double width = std::min(540.0, target.size.width);
        double height = std::min(620.0, target.size.height);
        target = { (target.size.width - width) / 2, (target.size.height - height) / 2, width, height };
    }

    auto& root = view();
    root->setFrame({ 0, 0, target.size.width, target.size.height });
    // The init-statement takes a copy of the subview list, so removing views does not disturb the
    // loop.
    for (auto subviews = root->subviews(); auto& subview : subviews)
        subview->removeFromSuperview();

    m_navigationBar = std::make_shared<plat::NavigationBar>(plat::Rect { 0, 0, target.size.width, plat::NavigationBar::kHeight });
    m_navigationBar->setAutoresizingMask(plat::View::FlexibleWidth);
    auto item = std::make_shared<plat::NavigationItem>();
    m_navigationBar->setItems({ item });
    // The button actions capture a weak pointer, so the bar items do not keep the dialog alive.
    std::weak_ptr<NetAuthenticationDialog> weakSelf = self;
    item->setLeftBarButtonItem(std::make_shared<plat::BarButtonItem>(plat::BarButtonItem::SystemItem::Cancel,
        [weakSelf](plat::BarButtonItem&) {
            if (auto dialog = weakSelf.lock())
                dialog->cancelAuthenticationFromDialog();
        }));
    item->setRightBarButtonItem(std::make_shared<plat::BarButtonItem>(std::string(kLoginTitle),
        plat::BarButtonItem::Style::Done, [weakSelf](plat::BarButtonItem&) {
            if (auto dialog = weakSelf.lock())
                dialog->loginWithCredentialsFromDialog();
        }));
    root->addSubview(m_navigationBar);

    m_tableView = std::make_shared<plat::TableView>(
        plat::Rect { 0, plat::NavigationBar::kHeight, target.size.width, target.size.height - plat::NavigationBar::kHeight },
        plat::TableView::Style::Grouped);
    m_tableView->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    m_tableView->setDataSource(std::static_pointer_cast<plat::TableViewDataSource>(self));
    m_tableView->setDelegate(std::static_pointer_cast<plat::TableViewDelegate>(self));
    root->addSubview(m_tableView);
    // Needs the table created just above: showTitle sizes the bar for its prompt and sets the
    // table below it.
    showTitle();
    // The proxy form shows the proxy host; the server form shows the URL's host, or no title
    // without a URL.
    std::optional<std::string> title = m_type == NetAuthenticationDialogProxy
        ? m_request->proxyHost()
        : (m_request->url() ? m_request->url()->host() : std::nullopt);
    item->setTitle(title);
    m_tableView->reloadData();
    // The username field exists only once reloadData has made its cell.
    if (auto field = usernameField())
        field->becomeFirstResponder();

    if (isTablet())
        setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    // A presentation takes its presenter's frame: the invisible presenter
    // lends the dialog the window's for that moment only.
    presenter->view()->setFrame(target);
    presenter->presentModalViewController(self, true);
    presenter->view()->setFrame({ 0, 0, 0, 0 });
}

void NetAuthenticationDialog::showTitle()
{
    if (!m_navigationBar)
        return;
    auto orientation = plat::Device::currentDevice().orientation();
    // The prompt is shown only in portrait. In landscape it stays nullopt, so sizeToFit makes the
    // bar shorter, and the table is placed under whatever height the bar ends up with.
    bool portrait = orientation == plat::Device::Orientation::Portrait
        || orientation == plat::Device::Orientation::PortraitUpsideDown;
    std::optional<std::string> prompt;
    if (portrait)
        prompt = m_type == NetAuthenticationDialogProxy ? "Login to this secure proxy server." : "Login to this secure server.";
    if (auto item = m_navigationBar->topItem())
        item->setPrompt(prompt);
    m_navigationBar->sizeToFit();
    auto bounds = view()->bounds();
    double barHeight = m_navigationBar->frame().size.height;
    m_tableView->setFrame({ bounds.origin.x, bounds.origin.y + barHeight, bounds.size.width, bounds.size.height - barHeight });
}

void NetAuthenticationDialog::dismiss()
{
    // Dismisses the current dialog when there is one, and otherwise this one.
    auto shown = currentDialog();
    (shown ? shown : std::static_pointer_cast<NetAuthenticationDialog>(shared_from_this()))->dismissViewControllerAnimated(true);
}

void NetAuthenticationDialog::viewDidDisappear(bool animated)
{
    NetAutorotatingViewController::viewDidDisappear(animated);
    // Resetting the slot may drop the last other owner; keep holds this object alive until the
    // method returns.
    auto keep = shared_from_this();
    if (currentDialog().get() == this)
        currentDialog().reset();
    // Posted so that the next dialog is presented only after this one has finished disappearing.
    plat::RunLoop::main().post([] { presentNextDialog(); });
}

// A queued request matches only with the same authenticationNeeded value and realm, and a URL of
// the same host, port and scheme. A request without a URL never matches. The dialog's own request
// is appended whatever its URL.
std::vector<std::shared_ptr<NetHTTPRequest>> NetAuthenticationDialog::requestsRequiringTheseCredentials() const
{
    std::vector<std::shared_ptr<NetHTTPRequest>> matching;
    auto url = m_request->url();
    for (auto& waiting : requestsWaitingForDialog()) {
        auto other = waiting->url();
        if (waiting->authenticationNeeded() != m_request->authenticationNeeded() || !url || !other)
            continue;
        if (other->host() != url->host() || other->port() != url->port() || other->scheme() != url->scheme())
            continue;
        if (waiting->authenticationRealm() != m_request->authenticationRealm())
            continue;
        matching.push_back(waiting);
    }
    matching.push_back(m_request);
    return matching;
}

void NetAuthenticationDialog::cancelAuthenticationFromDialog()
{
    for (auto& request : requestsRequiringTheseCredentials()) {
        request->cancelAuthentication();
        removeWaiting(request);
    }
    dismiss();
}

void NetAuthenticationDialog::loginWithCredentialsFromDialog()
{
    // A field that cannot be found gives an empty string.
    auto textOf = [](const std::shared_ptr<plat::TextField>& field) { return field ? field->text() : std::string(); };
    std::string user = textOf(usernameField());
    std::string password = textOf(passwordField());
    bool ntlm = usesNTLM();
    // The domain is read and set only for NTLM; otherwise the requests' domains are left as they
    // were.
    std::string domain = ntlm ? textOf(domainField()) : std::string();
    for (auto& request : requestsRequiringTheseCredentials()) {
        if (m_type == NetAuthenticationDialogProxy) {
            request->setProxyUsername(user);
            request->setProxyPassword(password);
            if (ntlm)
                request->setProxyDomain(domain);
        } else {
            request->setUsername(user);
            request->setPassword(password);
            if (ntlm)
                request->setDomain(domain);
        }
        // Each request is retried and then taken out of the queue, so presentNextDialog never
        // opens a dialog for it again.
        request->retryUsingSuppliedCredentials();
        removeWaiting(request);
    }
    dismiss();
}

// ---- the form ----

int NetAuthenticationDialog::numberOfSectionsInTableView(plat::TableView&)
{
    // NTLM adds a second section that holds the domain field.
    return usesNTLM() ? 2 : 1;
}

int NetAuthenticationDialog::numberOfRowsInSection(plat::TableView&, int section)
{
    // Section 0 holds user and password; any other section holds only the domain row.
    return section == 0 ? 2 : 1;
}

// A new cell is built on every call, with no reuse. The field is inset by 10 on each side, so a
// 300 by 44 content view gives a field at (10, 10) of size 280 by 24. The max(0) keeps sizes
// non-negative in cells smaller than 20.
std::shared_ptr<plat::TableViewCell> NetAuthenticationDialog::cellForRowAtIndexPath(plat::TableView&, const plat::IndexPath& indexPath)
{
    auto cell = std::make_shared<plat::TableViewCell>(plat::TableViewCell::Style::Default, std::nullopt);
    cell->setSelectionStyle(plat::TableViewCell::SelectionStyle::None);
    auto bounds = cell->contentView()->bounds();
    auto field = std::make_shared<plat::TextField>(plat::Rect { bounds.origin.x + kFieldInset, bounds.origin.y + kFieldInset,
        std::max(0.0, bounds.size.width - 2 * kFieldInset), std::max(0.0, bounds.size.height - 2 * kFieldInset) });
    field->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    field->traits().autocapitalizationType = plat::AutocapitalizationType::None;
    field->traits().autocorrectionType = plat::AutocorrectionType::No;
    // Section 0 row 0 is the user, the other row of section 0 is the password, and everything else
    // is the domain.
    if (indexPath.section == 0 && indexPath.row == 0) {
        field->setPlaceholder(std::string("User"));
    } else if (indexPath.section == 0) {
        field->setPlaceholder(std::string("Password"));
        field->setSecureTextEntry(true);
    } else {
        field->setPlaceholder(std::string("Domain"));
    }
    cell->contentView()->addSubview(field);
    return cell;
}

std::optional<std::string> NetAuthenticationDialog::titleForHeaderInSection(plat::TableView&, int section)
{
    if (section != 0 || !m_request)
        return std::nullopt;
    return m_request->authenticationRealm();
}

std::optional<std::string> NetAuthenticationDialog::titleForFooterInSection(plat::TableView& table, int section)
{
    // The footer goes only under the last section, whether that is one section or two.
    if (section != numberOfSectionsInTableView(table) - 1 || !m_request)
        return std::nullopt;
    auto url = m_request->url();
    bool https = url && equalsIgnoringCase(url->scheme(), "https");
    // Only Basic over a URL that is not https gets the warning. Every other scheme, and any
    // request without a URL that is not Basic, reads as secure.
    if (equalsIgnoringCase(m_request->authenticationScheme(), "Basic") && !https)
        return std::string("Password will be sent in the clear.");
    return std::string("Password will be sent securely.");
}

std::optional<double> NetAuthenticationDialog::heightForHeaderInSection(plat::TableView&, int section)
{
    // Section headers are 54 high for the first section on a tablet and 30 otherwise. The footer
    // height below is 30 for the last section and 0 elsewhere.
    if (section == 0 && isTablet())
        return 54;
    return 30;
}

std::optional<double> NetAuthenticationDialog::heightForFooterInSection(plat::TableView& table, int section)
{
    return section == numberOfSectionsInTableView(table) - 1 ? 30 : 0;
}

// ---- keyboard and rotation on phones ----

void NetAuthenticationDialog::keyboardWillShow(const plat::Notification& notification)
{
    // Only phones adjust for the keyboard; tablets show a form sheet.
    if (isTablet() || !m_tableView)
        return;
    // The keyboard's final height becomes the bottom inset, so the fields can scroll above it.
    // Nothing here resets the inset afterwards.
    double height = plat::Keyboard::frameFromUserInfo(notification.userInfo, plat::Keyboard::kFrameEndUserInfoKey).size.height;
    auto inset = m_tableView->contentInset();
    inset.bottom = height;
    m_tableView->setContentInset(inset);
    auto indicators = m_tableView->scrollIndicatorInsets();
    indicators.bottom = height;
    m_tableView->setScrollIndicatorInsets(indicators);
}

void NetAuthenticationDialog::orientationChanged()
{
    // Phones only, and only once the view and bar exist.
    if (isTablet() || !isViewLoaded() || !m_navigationBar)
        return;
    showTitle();
    double angle = 0;
    bool landscape = false;
    // Upside-down is π, landscape left is −π/2, landscape right is π/2, and every other
    // orientation is 0.
    switch (plat::Application::sharedApplication().statusBarOrientation()) {
    case plat::InterfaceOrientation::PortraitUpsideDown: angle = M_PI; break;
    case plat::InterfaceOrientation::LandscapeLeft:
        angle = -M_PI / 2;
        landscape = true;
        break;
    case plat::InterfaceOrientation::LandscapeRight:
        angle = M_PI / 2;
        landscape = true;
        break;
    default: break;
    }
    // The angles are from an upright screen; a screen that is wider than
    // tall already stands turned a quarter to the right.
    plat::Rect frame = plat::Screen::mainScreen().applicationFrame();
    if (plat::Screen::mainScreen().bounds().size.width > plat::Screen::mainScreen().bounds().size.height)
        angle -= M_PI / 2;
    double longer = std::max(frame.size.width, frame.size.height);
    double shorter = std::min(frame.size.width, frame.size.height);
    // For example, a 320 by 460 application frame gives 460 by 320 in landscape and 320 by 460 in
    // portrait.
    plat::Size size = landscape ? plat::Size { longer, shorter } : plat::Size { shorter, longer };
    auto& root = view();
    auto previous = root->transform();
    // The frame is set under the identity transform and the old transform is put back afterwards.
    // The size then applies to the unrotated view, and the animation starts from the current
    // rotation.
    root->setTransform(plat::AffineTransform::identity());
    root->setFrame({ 0, 0, size.width, size.height });
    root->setTransform(previous);
    auto weakRoot = std::weak_ptr<plat::View>(root);
    // Turned about its centre, the view's outline starts at the
    // application frame's origin when its centre is the frame's centre.
    plat::ViewAnimation::animate(kRotationDuration, [weakRoot, angle, frame] {
        if (auto view = weakRoot.lock()) {
            view->setTransform(plat::AffineTransform::makeRotation(angle));
            view->setCenter(frame.center());
        }
    });
}
