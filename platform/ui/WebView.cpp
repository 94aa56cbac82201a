/*
 * Shows web pages: it loads a request or a string of markup, parses the result into an
 * HTMLDocument, lays it out a slice at a time, draws it through a canvas that follows the scroll
 * view, and puts native text fields and buttons over the page's form controls. Each load is a
 * Loader that acts as the connection's delegate; its events go through current(), so only the
 * loader held in m_loader can change the view. A load moves through pageArrived, which parses
 * inline or on pageQueue, then documentParsed, which records the URL and history and calls
 * showDocument, and ends in finishLoad once the layout is complete. Delegate callbacks may start
 * or stop loads from within, so each step holds a keepAlive and checks m_loader again after
 * calling out. Layout slices are tied to m_layoutGeneration, so slices from an older layout do
 * nothing.
 */
#include "platform/ui/WebView.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/core/TextEscaping.hpp"
#include "platform/graphics/GraphicsContext.hpp"
#include "platform/net/URLConnection.hpp"
#include "platform/net/URLConnectionDelegate.hpp"
#include "platform/net/URLError.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/HTMLDocument.hpp"
#include "platform/ui/LongPressGestureRecognizer.hpp"
#include "platform/ui/Pasteboard.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/TextFieldDelegate.hpp"
#include "platform/ui/WebPageLayout.hpp"
#include "platform/ui/WebScriptEvaluator.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

namespace plat {

namespace {

// Lowers each byte on its own, so "POST" becomes "post"; the cast to unsigned char keeps bytes
// above 127 from reaching tolower as negative values.
std::string lowerCased(std::string text)
{
    for (auto& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The failing URL is added only when one is known, so the error can carry no URL at all. This
// error is used for refused redirects and for responses that are not pages.
Error frameLoadInterrupted(const std::optional<URL>& url)
{
    Dictionary userInfo { { Error::kLocalizedDescriptionKey, "Frame load interrupted" } };
    if (url)
        userInfo.set(URLError::kFailingURLStringKey, url->absoluteString());
    return Error(WebView::kWebKitErrorDomain, WebView::kFrameLoadInterruptedError, std::move(userInfo));
}

// What the view shows as a page: markup, and plain text as it stands.
bool isPageType(const std::optional<std::string>& mimeType)
{
    // A missing or empty MIME type counts as a page; something like "image/png" does not, and the
    // load is then cancelled.
    return !mimeType || mimeType->empty() || *mimeType == "text/html" || *mimeType == "application/xhtml+xml"
        || *mimeType == "text/plain";
}

// Only &, < and > are escaped, which is enough for text placed inside a pre element and never
// inside an attribute: "a<b & c" becomes "a&lt;b &amp; c".
std::string escapedText(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

URL aboutBlank()
{
    // Parsed once on the first call and dereferenced without a check.
    static const URL blank = *URL::create("about:blank");
    return blank;
}

// Large pages are parsed here, and their documents freed, away from the
// main thread; ordinary pages never wake it. Never destroyed: a parse may be
// under way at exit.
DispatchQueue& pageQueue()
{
    static auto* queue = new DispatchQueue("WebView pages");
    return *queue;
}

// The document is freed on the page queue only when this is its last owner here; otherwise only
// this reference is dropped, and the document dies wherever its last owner lets it go.
void releaseAway(std::shared_ptr<HTMLDocument> document)
{
    if (document && document.use_count() == 1)
        pageQueue().async([document = std::move(document)]() mutable { document.reset(); });
}

}

// One load: a connection and what it brought, or a string of markup. The
// web view drops it when the load ends or another replaces it; events of a
// dropped loader are ignored.
class WebView::Loader : public URLConnectionDelegate, public std::enable_shared_from_this<Loader> {
public:
    // Holds the view weakly, so a load never keeps a web view alive; shared_from_this requires the
    // WebView to be owned by a shared_ptr already. A non-null html marks a load of a markup
    // string, which has no connection.
    Loader(WebView& view, URLRequest request, std::optional<int> historyIndex, std::shared_ptr<const std::string> html)
        : m_view(std::static_pointer_cast<WebView>(view.shared_from_this()))
        , request(std::move(request))
        , historyIndex(historyIndex)
        , html(std::move(html))
    {
    }

    // Returning nullopt refuses the request. The first request (no redirect response) passes
    // unchecked; only redirects are put to the delegate, as navigation type Other.
    std::optional<URLRequest> willSendRequest(URLConnection& connection, const URLRequest& proposed,
        const std::shared_ptr<URLResponse>& redirectResponse) override
    {
        auto view = current();
        if (!view)
            return std::nullopt;
        if (!redirectResponse)
            return proposed;
        // Keeps this loader alive through the delegate call and loadFailed, which may drop the
        // view's last reference to it.
        auto self = shared_from_this();
        auto delegate = view->delegate();
        if (delegate && !delegate->shouldStartLoadWithRequest(*view, proposed, WebViewNavigationType::Other)) {
            connection.cancel();
            // The delegate may have started or stopped a load itself, in which case this loader is
            // stale and reports nothing.
            if (current())
                view->loadFailed(self, frameLoadInterrupted(proposed.url()));
            return std::nullopt;
        }
        // Both copies follow the redirect, so later failures and the shown request name the new
        // URL.
        request = proposed;
        view->m_request = proposed;
        return proposed;
    }

    void didReceiveResponse(URLConnection& connection, const std::shared_ptr<URLResponse>& received) override
    {
        auto view = current();
        if (!view)
            return;
        // The body starts over with each response, so bytes that came before a later response are
        // never parsed.
        response = received;
        bodyPieces.clear();
        bodySize = 0;
        if (!isPageType(received->mimeType())) {
            connection.cancel();
            view->loadFailed(shared_from_this(), frameLoadInterrupted(received->url()));
        }
    }

    void didReceiveOwnedData(URLConnection& connection, Data&& data) override
    {
        auto view = current();
        if (!view)
            return;
        // Written as a subtraction so the sum cannot overflow; bodySize never exceeds the maximum,
        // so the subtraction cannot wrap. With bodySize at the maximum minus 10, an 11-byte piece
        // is refused.
        if (data.size() > kMaximumPageBytes - bodySize) {
            connection.cancel();
            // Without its query, which may carry a sign-in's identifiers.
            std::string page = request.url() ? request.url()->absoluteString() : std::string();
            page = page.substr(0, page.find_first_of("?#"));
            logWarningf("WebView: %s is larger than a page may be", page.c_str());
            view->loadFailed(shared_from_this(), URLError::make(URLError::kResourceUnavailable, request.url()));
            return;
        }
        bodySize += data.size();
        // The largest single piece seen since startLoad reset it to zero.
        view->m_largestBodyPiece = std::max(view->m_largestBodyPiece, data.size());
        bodyPieces.push_back(std::move(data));
    }

    void didFinishLoading(URLConnection&) override
    {
        if (auto view = current())
            view->pageArrived(shared_from_this());
    }

    void didFailWithError(URLConnection&, const Error& error) override
    {
        auto view = current();
        if (!view)
            return;
        Error failure = error;
        // Adds the request's URL only when the connection's error did not name one already.
        if (!failure.userInfo.contains(URLError::kFailingURLStringKey) && request.url())
            failure.userInfo.set(URLError::kFailingURLStringKey, request.url()->absoluteString());
        view->loadFailed(shared_from_this(), failure);
    }

    // The web view, while this is still its running load.
    std::shared_ptr<WebView> current() const
    {
        // Null both when the view is gone and when a newer loader has replaced this one; this is
        // how events from dropped loads are ignored.
        auto view = m_view.lock();
        if (!view || view->m_loader.get() != this)
            return nullptr;
        return view;
    }

    std::weak_ptr<WebView> m_view;
    URLRequest request;
    std::optional<int> historyIndex;
    std::shared_ptr<const std::string> html;
    // Stays null for markup loads and for requests a connection could not be created for.
    std::shared_ptr<URLConnection> connection;
    std::shared_ptr<URLResponse> response;
    // The body as it came, piece by piece: joined, if need be, where it is
    // parsed, so that no growing copy holds up the main thread.
    std::vector<Data> bodyPieces;
    // The sum of the sizes of bodyPieces, kept within kMaximumPageBytes by didReceiveOwnedData.
    std::size_t bodySize { 0 };
    // The page is shown and being laid out; the load ends with the layout.
    bool awaitingLayout { false };
};

// Draws the part of the page in view; it follows the visible rectangle so no
// bitmap is ever larger than the view, however long the page.
class WebView::PageCanvas : public View {
public:
    explicit PageCanvas(WebView& view)
        : m_webView(&view)
    {
        // Touches pass through to the scroll view, which handles taps and long presses.
        setUserInteractionEnabled(false);
        setBackgroundColor(Color::whiteColor());
    }

    void drawRect(GraphicsContext& context, const Rect&) override
    {
        if (!m_webView)
            return;
        // The canvas frame equals the scroll view's bounds, whose origin is the content offset;
        // drawing with that origin negated puts the page point at the offset at the canvas's
        // top-left. At offset y 500 the page is drawn shifted up by 500.
        Rect visible = frame();
        m_webView->m_layout->draw(context, visible, { -visible.x(), -visible.y() });
    }

    // The web view is going; whoever still holds this view draws nothing.
    void detach() { m_webView = nullptr; }

private:
    WebView* m_webView;
};

// Forwards taps and long presses to the web view while it is attached, and keeps the canvas over
// the visible part of the content.
class WebView::PageScrollView : public ScrollView {
public:
    explicit PageScrollView(WebView& view)
        : m_webView(&view)
    {
    }

    void followVisibleRect()
    {
        if (!m_webView || !m_webView->m_canvas)
            return;
        // Moves the canvas to the visible rectangle and redraws it there.
        m_webView->m_canvas->setFrame(bounds());
        m_webView->m_canvas->setNeedsDisplay();
    }

    void pressed(Point point)
    {
        if (m_webView)
            m_webView->textPressed(point);
    }

    void detach() { m_webView = nullptr; }

protected:
    // Every scroll moves and redraws the canvas.
    void contentOffsetChanged() override { followVisibleRect(); }
    void tapped(Point point) override
    {
        if (m_webView)
            m_webView->linkTapped(point);
    }

private:
    WebView* m_webView;
};

// The return key in a page's field submits its form.
class WebView::FieldDelegate : public TextFieldDelegate {
public:
    explicit FieldDelegate(WebView& view)
        : m_webView(view)
    {
    }

    bool textFieldShouldReturn(TextField& field) override
    {
        // Only fields that belong to a page control submit; controlShowing also finds retired
        // ones. The element pointer is read before the field resigns.
        if (const PageControl* control = m_webView.controlShowing(field)) {
            HTMLNode* element = control->element;
            field.resignFirstResponder();
            m_webView.submitForm(element, nullptr);
        }
        // Returns false whether or not the field belonged to a page.
        return false;
    }

private:
    // Fields hold this weakly and the web view owns it.
    WebView& m_webView;
};

// Starts with an empty parsed document, so m_document is never null. The canvas goes inside the
// scroll view and is placed over its bounds before the scroll view is added to this view.
WebView::WebView(const Rect& frame)
    : View(frame)
    , m_document(HTMLDocument::parse({}, std::nullopt))
    , m_layout(std::make_unique<WebPageLayout>())
{
    setBackgroundColor(Color::whiteColor());
    m_scrollView = std::make_shared<PageScrollView>(*this);
    m_scrollView->setFrame(bounds());
    m_scrollView->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    m_canvas = std::make_shared<PageCanvas>(*this);
    m_scrollView->addSubview(m_canvas);
    m_scrollView->followVisibleRect();
    addSubview(m_scrollView);
    m_fieldDelegate = std::make_shared<FieldDelegate>(*this);

    PageScrollView* scrollView = m_scrollView.get();
    // Captures the scroll view by raw pointer; the recognizer is attached to that same scroll
    // view. It acts only when the press begins, so each press copies once.
    auto press = std::make_shared<LongPressGestureRecognizer>([scrollView](GestureRecognizer& recognizer) {
        if (recognizer.state() == GestureRecognizer::State::Began)
            scrollView->pressed(recognizer.locationInView(scrollView));
    });
    m_scrollView->addGestureRecognizer(press);
}

// Cancels the running connection without telling the delegate. Detaching keeps the scroll view and
// canvas, which others may still hold, from reaching back into this view.
WebView::~WebView()
{
    if (m_loader && m_loader->connection)
        m_loader->connection->cancel();
    m_scrollView->detach();
    m_canvas->detach();
}

std::shared_ptr<ScrollView> WebView::scrollView() const
{
    return m_scrollView;
}

void WebView::loadRequest(const URLRequest& request)
{
    startLoad(request, WebViewNavigationType::Other, std::nullopt);
}

void WebView::loadHTMLString(std::string html, const std::optional<URL>& baseURL)
{
    // Without a base URL the page is given about:blank, which documentParsed then drops so nothing
    // resolves against it.
    startLoad(URLRequest(baseURL.value_or(aboutBlank())), WebViewNavigationType::Other, std::nullopt,
        std::make_shared<const std::string>(std::move(html)));
}

void WebView::startLoad(const URLRequest& request, WebViewNavigationType type, std::optional<int> historyIndex,
    std::shared_ptr<const std::string> html)
{
    // The delegate calls below may drop the last outside reference to this view.
    auto keepAlive = shared_from_this();
    // A refused load leaves the running load, the request and the history untouched.
    if (auto delegate = this->delegate(); delegate && !delegate->shouldStartLoadWithRequest(*this, request, type))
        return;
    // The previous load, if any, is reported to the delegate as cancelled before the new one
    // starts.
    cancelRunningLoad();

    auto loader = std::make_shared<Loader>(*this, request, historyIndex, std::move(html));
    m_loader = loader;
    m_largestBodyPiece = 0;
    m_request = request;
    if (auto delegate = this->delegate())
        delegate->webViewDidStartLoad(*this);
    // The delegate started or stopped a load from inside webViewDidStartLoad, so this one is
    // already dropped.
    if (m_loader != loader)
        return;

    if (loader->html) {
        // Markup arrives on the next turn of the loop, as a load would.
        dispatchAsyncMain([loader] {
            if (auto view = loader->current())
                view->pageArrived(loader);
        });
        return;
    }
    auto connection = URLConnection::create(request, loader, false);
    if (!connection) {
        Error error = URLError::make(URLError::kBadURL, request.url());
        // A bad URL also fails on a later turn, and only while this loader is still current.
        dispatchAsyncMain([loader, error] {
            if (auto view = loader->current())
                view->loadFailed(loader, error);
        });
        return;
    }
    loader->connection = connection;
    // The connection is stored on the loader before it starts, so the destructor and
    // cancelRunningLoad can cancel it.
    connection->start();
}

void WebView::cancelRunningLoad()
{
    // m_loader is cleared before the delegate is told, so a load started from inside the callback
    // is not cancelled here.
    auto loader = std::move(m_loader);
    m_loader = nullptr;
    if (!loader)
        return;
    if (loader->connection)
        loader->connection->cancel();
    if (auto delegate = this->delegate())
        delegate->didFailLoadWithError(*this, URLError::make(URLError::kCancelled, loader->request.url()));
}

void WebView::stopLoading()
{
    auto keepAlive = shared_from_this();
    cancelRunningLoad();
}

void WebView::loadFailed(const std::shared_ptr<Loader>& loader, const Error& error)
{
    // Results from a stale loader are dropped.
    if (m_loader != loader)
        return;
    auto keepAlive = shared_from_this();
    // Cleared before the delegate is told, so a load it starts is left running.
    m_loader = nullptr;
    if (auto delegate = this->delegate())
        delegate->didFailLoadWithError(*this, error);
}

void WebView::pageArrived(const std::shared_ptr<Loader>& loader)
{
    if (m_loader != loader)
        return;
    auto keepAlive = shared_from_this();

    // Everything the parse needs, so it can run on another thread.
    struct Page {
        std::shared_ptr<const std::string> markup;
        std::vector<Data> bodyPieces;
        bool isPlainText { false };
        std::optional<std::string> charset;
    };
    // Shared with the parse closure, which may run on the page queue; nothing in it refers back to
    // the loader.
    auto page = std::make_shared<Page>();
    std::size_t size = 0;
    if (loader->html) {
        page->markup = loader->html;
        page->charset = std::string("UTF-8");
        size = loader->html->size();
    } else {
        // The pieces move into the page; clear leaves the loader's vector in a known empty state.
        page->bodyPieces = std::move(loader->bodyPieces);
        loader->bodyPieces.clear();
        size = loader->bodySize;
        auto& response = loader->response;
        page->charset = response ? response->textEncodingName() : std::nullopt;
        // Plain text is told apart only by its response's MIME type; a markup string always parses
        // as HTML in UTF-8.
        page->isPlainText = response && response->mimeType() == "text/plain";
    }
    auto parse = [page] {
        if (page->markup)
            return HTMLDocument::parse(*page->markup, page->charset);
        auto& pieces = page->bodyPieces;
        // A single piece is parsed where it lies; several are joined into one buffer, each piece
        // being released as soon as it is copied.
        if (pieces.size() > 1) {
            std::size_t total = 0;
            for (auto& piece : pieces)
                total += piece.size();
            Data joined;
            joined.reserve(total);
            for (auto& piece : pieces) {
                joined.insert(joined.end(), piece.begin(), piece.end());
                piece = Data {};
            }
            pieces.assign(1, std::move(joined));
        }
        std::string_view bytes;
        // With no body at all the parse gets an empty view.
        if (!pieces.empty())
            bytes = std::string_view(reinterpret_cast<const char*>(pieces.front().data()), pieces.front().size());
        if (page->isPlainText) {
            std::string wrapped = "<html><body><pre>" + escapedText(bytes) + "</pre></body></html>";
            return HTMLDocument::parse(wrapped, page->charset);
        }
        return HTMLDocument::parse(bytes, page->charset);
    };

    // Pages up to kParsedInlineBytes are parsed right here; larger ones go to the page queue and
    // come back on a later turn.
    if (size <= kParsedInlineBytes) {
        documentParsed(loader, parse(), false);
        return;
    }
    pageQueue().async([loader, parse, page]() mutable {
        auto document = parse();
        // Releases the raw body on the page queue rather than on the main thread.
        page.reset();
        dispatchAsyncMain([loader, document = std::move(document)]() mutable {
            if (auto view = loader->current())
                view->documentParsed(loader, std::move(document), true);
            else
                releaseAway(std::move(document));
        });
    });
}

void WebView::documentParsed(const std::shared_ptr<Loader>& loader, std::shared_ptr<HTMLDocument> document, bool isLarge)
{
    if (m_loader != loader)
        return;
    auto keepAlive = shared_from_this();
    if (loader->html) {
        // A markup load keeps the URL it was given, except an about: URL, which leaves the page
        // with no base for links and form actions.
        m_documentURL = loader->request.url();
        if (m_documentURL && m_documentURL->scheme() == "about")
            m_documentURL.reset();
    } else {
        // The response's URL reflects redirects; without a response the request's URL is used.
        m_documentURL = loader->response ? std::optional(loader->response->url()) : loader->request.url();
    }

    // The connection's current request is the one after any redirects.
    URLRequest shown = loader->connection ? loader->connection->currentRequest() : loader->request;
    m_request = shown;
    // A load from history only moves the index. Any other load drops the forward entries and
    // appends: with [A, B, C] at index 0, loading D gives [A, D] at index 1; at index -1 the
    // resize empties the history first.
    if (loader->historyIndex && std::size_t(*loader->historyIndex) < m_history.size()) {
        m_historyIndex = *loader->historyIndex;
    } else {
        m_history.resize(std::size_t(m_historyIndex + 1));
        m_history.push_back({ shown, loader->html });
        m_historyIndex = int(m_history.size()) - 1;
    }

    showDocument(std::move(document), isLarge);
    // A layout that finished in its first slice ends the load now; otherwise continueLayout ends
    // it after its last slice.
    if (m_layout->isComplete())
        finishLoad(loader);
    else
        loader->awaitingLayout = true;
}

void WebView::finishLoad(const std::shared_ptr<Loader>& loader)
{
    if (m_loader != loader)
        return;
    auto keepAlive = shared_from_this();
    // Cleared before the delegate is told, as in loadFailed.
    m_loader = nullptr;
    if (auto delegate = this->delegate())
        delegate->webViewDidFinishLoad(*this);
}

void WebView::goBack()
{
    if (canGoBack())
        loadHistoryItem(m_historyIndex - 1, WebViewNavigationType::BackForward);
}

void WebView::goForward()
{
    if (canGoForward())
        loadHistoryItem(m_historyIndex + 1, WebViewNavigationType::BackForward);
}

void WebView::reload()
{
    // With no history it reloads the last request, if there was one.
    if (m_historyIndex >= 0)
        loadHistoryItem(m_historyIndex, WebViewNavigationType::Reload);
    else if (m_request)
        startLoad(*m_request, WebViewNavigationType::Reload, std::nullopt);
}

void WebView::loadHistoryItem(int index, WebViewNavigationType type)
{
    // A copy: startLoad takes the request and markup by reference while its delegate calls run.
    HistoryItem item = m_history[std::size_t(index)];
    // A page that answered a posted form is posted again.
    if (item.request.httpMethod() == "POST" && !item.html)
        type = WebViewNavigationType::FormResubmitted;
    // Passing the index lets documentParsed move the index instead of adding an entry.
    startLoad(item.request, type, index, item.html);
}

void WebView::showDocument(std::shared_ptr<HTMLDocument> document, bool isLarge)
{
    // Controls of the old document, current and retired alike, are removed before the new layout
    // starts, so none is reused across pages.
    auto previous = std::exchange(m_document, std::move(document));
    bool previousWasLarge = std::exchange(m_documentIsLarge, isLarge);
    for (auto& control : m_controls)
        control.view->removeFromSuperview();
    m_controls.clear();
    for (auto& control : m_retiredControls)
        control.view->removeFromSuperview();
    m_retiredControls.clear();
    m_scrollView->setContentOffset({ 0, 0 });
    relayout();
    // A small previous document is freed here when its last owner lets go; a large one goes to the
    // page queue.
    if (previousWasLarge)
        releaseAway(std::move(previous));
}

void WebView::layoutSubviews()
{
    View::layoutSubviews();
    // Only a change of width lays out again; a change of height just moves the canvas.
    if (bounds().width() != m_laidOutWidth)
        relayout();
    m_scrollView->followVisibleRect();
}

void WebView::relayout()
{
    // The controls stay where they are until the new layout places their
    // elements again, and then move there: the field a person is typing in
    // keeps the keyboard and its text through a new layout of the same page
    // (a keyboard that grows the view, a turn of the screen).
    for (auto& control : m_controls)
        m_retiredControls.push_back(std::move(control));
    // The controls now wait in m_retiredControls, and placeNewControls takes them back as it meets
    // their elements again.
    m_controls.clear();

    m_laidOutWidth = bounds().width();
    m_layout->start(*m_document, m_laidOutWidth);
    // Slices already scheduled for the previous layout see a different generation and do nothing.
    ++m_layoutGeneration;
    // A short page is laid out whole here and now; a longer one goes on a
    // slice per turn.
    continueLayout();
}

void WebView::continueLayout()
{
    // Height of the page laid out before this slice; 0 means nothing has been drawn yet.
    const double shownBefore = m_layout->height();
    bool done = m_layout->layOutSlice();
    placeNewControls();
    m_scrollView->setContentSize({ m_laidOutWidth, m_layout->height() });
    // Drawn again only when the new part reaches into view.
    if (shownBefore == 0 || shownBefore < m_scrollView->bounds().maxY())
        m_scrollView->followVisibleRect();
    if (!done) {
        std::weak_ptr<WebView> weakSelf = std::static_pointer_cast<WebView>(shared_from_this());
        dispatchAsyncMain([weakSelf, generation = m_layoutGeneration] {
            if (auto self = weakSelf.lock(); self && self->m_layoutGeneration == generation)
                self->continueLayout();
        });
        return;
    }
    // Controls whose elements the new layout never placed again are removed.
    for (auto& control : m_retiredControls)
        control.view->removeFromSuperview();
    m_retiredControls.clear();
    if (m_layout->wasCut())
        logf("WebView: the page was laid out up to %zu bytes of text; the rest is not shown", m_layout->laidOutAmount());
    if (m_loader && m_loader->awaitingLayout) {
        // Told on a turn of its own, not from inside whoever laid out.
        dispatchAsyncMain([loader = m_loader] {
            if (auto view = loader->current())
                view->finishLoad(loader);
        });
    }
}

void WebView::placeNewControls()
{
    const auto& placedControls = m_layout->controls();
    // The layout's controls come in order and m_controls grows with them, so starting at
    // m_controls.size() visits only controls placed since the last slice.
    for (std::size_t i = m_controls.size(); i < placedControls.size(); ++i) {
        const auto& placed = placedControls[i];
        const bool isButton = placed.kind == WebPageLayout::ControlKind::Button;
        // A retired view is reused only for the same element and the same kind, so a field keeps
        // its typed text and focus through a new layout.
        auto retired = std::find_if(m_retiredControls.begin(), m_retiredControls.end(), [&](const PageControl& control) {
            return control.element == placed.element && (std::dynamic_pointer_cast<Button>(control.view) != nullptr) == isButton;
        });
        if (retired != m_retiredControls.end()) {
            auto view = std::move(retired->view);
            m_retiredControls.erase(retired);
            view->setFrame(placed.frame);
            if (auto button = std::dynamic_pointer_cast<Button>(view))
                button->setTitle(placed.title, Control::Normal);
            m_controls.push_back({ placed.element, std::move(view) });
            continue;
        }
        std::shared_ptr<View> view;
        if (isButton) {
            auto button = Button::create(Button::Type::RoundedRect);
            button->setFrame(placed.frame);
            button->setTitle(placed.title, Control::Normal);
            HTMLNode* element = placed.element;
            std::weak_ptr<WebView> weakSelf = std::static_pointer_cast<WebView>(shared_from_this());
            // A tapped button submits with itself as the submitter; it holds the view weakly so it
            // cannot keep it alive.
            button->addTarget(
                [weakSelf, element](Control&, const Event*) {
                    if (auto self = weakSelf.lock())
                        self->submitForm(element, element);
                },
                Control::TouchUpInside);
            view = button;
        } else {
            auto field = std::make_shared<TextField>(placed.frame);
            field->setBorderStyle(TextField::BorderStyle::RoundedRect);
            // Only the password kind hides its text; the field starts with the layout's title as
            // its text.
            field->setSecureTextEntry(placed.kind == WebPageLayout::ControlKind::PasswordField);
            field->setPlaceholder(placed.element->attribute("placeholder"));
            field->setText(placed.title);
            field->setDelegate(m_fieldDelegate);
            view = field;
        }
        m_scrollView->addSubview(view);
        m_controls.push_back({ placed.element, view });
    }
}

const WebView::PageControl* WebView::controlShowing(const View& view) const
{
    // Retired controls count too, so a field still being typed in during a layout is found.
    for (const auto* controls : { &m_controls, &m_retiredControls })
        for (auto& control : *controls)
            if (control.view.get() == &view)
                return &control;
    return nullptr;
}

std::vector<std::shared_ptr<TextField>> WebView::textFields() const
{
    std::vector<std::shared_ptr<TextField>> fields;
    // Only controls placed by the current layout are listed; retired ones are left out.
    for (auto& control : m_controls)
        if (auto field = std::dynamic_pointer_cast<TextField>(control.view))
            fields.push_back(field);
    return fields;
}

std::vector<std::shared_ptr<Button>> WebView::buttons() const
{
    std::vector<std::shared_ptr<Button>> result;
    for (auto& control : m_controls)
        if (auto button = std::dynamic_pointer_cast<Button>(control.view))
            result.push_back(button);
    return result;
}

std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string& script)
{
    auto keepAlive = shared_from_this();
    bool changed = false;
    // The scroll callback captures this, which keepAlive holds for the whole call.
    auto result = WebScriptEvaluator::evaluate(
        *m_document, script, [this](double x, double y) { scrollBy(x, y); }, &changed);
    // Only attribute changes lay the page out again; scrolls alone do not.
    if (changed)
        relayout();
    return result;
}

void WebView::scrollBy(double x, double y)
{
    Point offset = m_scrollView->contentOffset();
    Point least = m_scrollView->minimumContentOffset();
    Point most = m_scrollView->maximumContentOffset();
    // The upper bound is raised to the lower one when content is smaller than the view, which
    // keeps clamp's bounds in order: with least y 0 and most y -100, the offset stays at 0.
    offset.x = std::clamp(offset.x + x, least.x, std::max(least.x, most.x));
    offset.y = std::clamp(offset.y + y, least.y, std::max(least.y, most.y));
    m_scrollView->setContentOffset(offset);
}

void WebView::linkTapped(Point pagePoint)
{
    HTMLNode* link = m_layout->linkAt(pagePoint);
    if (!link)
        return;
    auto href = link->attribute("href").value_or("");
    // Resolved against the page's URL when it has one.
    std::optional<URL> target = m_documentURL ? URL::create(href, *m_documentURL) : URL::create(href);
    // javascript: links in any case, and links that resolve to no scheme, do nothing.
    if (!target || lowerCased(target->scheme()) == "javascript" || target->scheme().empty())
        return;
    startLoad(URLRequest(*target), WebViewNavigationType::LinkClicked, std::nullopt);
}

void WebView::textPressed(Point pagePoint)
{
    // A long press on text copies that run of text to the general pasteboard.
    if (auto text = m_layout->textRunAt(pagePoint))
        Pasteboard::general().setString(*text);
}

void WebView::submitForm(HTMLNode* control, HTMLNode* submitter)
{
    // Controls outside any form submit nothing.
    HTMLNode* form = control->ancestorNamed("form");
    if (!form)
        return;

    // A field on screen gives its typed text; otherwise the caller falls back to the element's own
    // value.
    auto typedText = [&](HTMLNode* element) -> std::optional<std::string> {
        for (const auto* controls : { &m_controls, &m_retiredControls })
            for (auto& placed : *controls)
                if (placed.element == element)
                    if (auto field = std::dynamic_pointer_cast<TextField>(placed.view))
                        return field->text();
        return std::nullopt;
    };
    // A button element without a type counts as a submit button; an input does only with type
    // submit.
    auto isSubmitButton = [](HTMLNode* element) {
        std::string type = lowerCased(element->attribute("type").value_or(""));
        if (element->name() == "button")
            return type.empty() || type == "submit";
        return element->name() == "input" && type == "submit";
    };
    // The return key submits as the form's first submit button would.
    if (!submitter) {
        // With no submitter and no submit button in the form, no button's value is sent.
        for (HTMLNode* element : form->descendantsNamed("*")) {
            if (isSubmitButton(element)) {
                submitter = element;
                break;
            }
        }
    }

    std::string encoded;
    auto add = [&](const std::string& name, const std::string& value) {
        if (!encoded.empty())
            encoded += '&';
        encoded += percentEscapeFormParameter(name) + "=" + percentEscapeFormParameter(value);
    };
    // Values go in document order. Typing "cats" into a field named q and tapping a button named
    // go with value Search gives "q=cats&go=Search".
    for (HTMLNode* element : form->descendantsNamed("*")) {
        const std::string& tag = element->name();
        if (tag != "input" && tag != "textarea" && tag != "button")
            continue;
        auto name = element->attribute("name");
        // Unnamed and disabled elements are never sent.
        if (!name || name->empty() || element->hasAttribute("disabled"))
            continue;
        std::string type = lowerCased(element->attribute("type").value_or(""));
        if (isSubmitButton(element)) {
            if (element == submitter)
                add(*name, element->attribute("value").value_or(""));
        } else if (tag == "textarea") {
            add(*name, typedText(element).value_or(element->textContent()));
        } else if (type == "checkbox" || type == "radio") {
            // Whether a box is checked comes from its checked attribute; an unset value sends
            // "on".
            if (element->hasAttribute("checked"))
                add(*name, element->attribute("value").value_or("on"));
        } else if (type == "hidden") {
            add(*name, element->attribute("value").value_or(""));
        } else if (tag == "input" && type != "button" && type != "reset" && type != "file" && type != "image") {
            add(*name, typedText(element).value_or(element->attribute("value").value_or("")));
        }
    }

    auto actionText = form->attribute("action").value_or("");
    std::optional<URL> action;
    // An empty action posts back to the page's own URL.
    if (actionText.empty())
        action = m_documentURL;
    else
        action = m_documentURL ? URL::create(actionText, *m_documentURL) : URL::create(actionText);
    // An action that does not resolve, or resolves to no scheme, submits nothing.
    if (!action || action->scheme().empty())
        return;

    URLRequest request;
    // The method is read without regard to case; anything but post is sent as a GET.
    if (lowerCased(form->attribute("method").value_or("get")) == "post") {
        request = URLRequest(*action);
        request.setHTTPMethod("POST");
        request.setValue("application/x-www-form-urlencoded", "Content-Type");
        request.setHTTPBody(Data(encoded.begin(), encoded.end()));
    } else {
        std::string text = action->absoluteString();
        text = text.substr(0, text.find_first_of("?#"));
        auto target = URL::create(text + "?" + encoded);
        if (!target)
            return;
        request = URLRequest(*target);
    }
    startLoad(request, WebViewNavigationType::FormSubmitted, std::nullopt);
}

}
