#pragma once

#include "platform/core/Error.hpp"
#include "platform/net/URLRequest.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/WebViewDelegate.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plat {

class Button;
class HTMLDocument;
class HTMLNode;
class ScrollView;
class TextField;
class WebPageLayout;

// The web view stand-in: loads pages over the URL connection (cookies from
// the shared store), parses them with libxml2's HTML parser, draws them with
// Pango inside a scroll view, lets a person fill in and submit forms and
// follow links, and evaluates scripts against a small document binding. It
// shows no CSS, no images beyond placeholders, no frames, and runs no script
// of the page itself.
//
// A large page never holds up the main thread: its body arrives a few
// hundred kilobytes a turn, it is parsed on a queue of its own and laid out a
// slice per turn of the run loop (what is laid out shows at once), up to the
// layout's ceiling on text; the load finishes when the layout does.
class WebView : public View {
public:
    // The web kit's error for a load it interrupted: a refused redirect, or a
    // reply that is not a page.
    static constexpr const char* kWebKitErrorDomain = "WebKitErrorDomain";
    static constexpr int kFrameLoadInterruptedError = 102;
    // The most a page may be; a larger reply fails.
    static constexpr std::size_t kMaximumPageBytes = 64 * 1024 * 1024;
    // Pages larger than this are parsed off the main thread.
    static constexpr std::size_t kParsedInlineBytes = 256 * 1024;

    enum DataDetectorTypes : unsigned {
        DataDetectorNone = 0,
        DataDetectorPhoneNumber = 1,
        DataDetectorLink = 2,
        DataDetectorAddress = 4,
        DataDetectorCalendarEvent = 8,
        DataDetectorAll = ~0u,
    };

    explicit WebView(const Rect& frame = {});
    ~WebView() override;
    std::string className() const override { return "UIWebView"; }

    std::shared_ptr<WebViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<WebViewDelegate> delegate) { m_delegate = std::move(delegate); }

    void loadRequest(const URLRequest& request);
    // `baseURL` resolves the page's links and form actions; without one,
    // only absolute addresses lead anywhere.
    // Taken by value: a caller done with a large page can move it in.
    void loadHTMLString(std::string html, const std::optional<URL>& baseURL);
    // The running load fails with the URL error -999.
    void stopLoading();
    void reload();
    void goBack();
    void goForward();
    bool canGoBack() const { return m_historyIndex > 0; }
    bool canGoForward() const { return m_historyIndex >= 0 && std::size_t(m_historyIndex) + 1 < m_history.size(); }
    bool isLoading() const { return m_loader != nullptr; }
    // The request of the page shown or being loaded.
    const std::optional<URLRequest>& request() const { return m_request; }

    // Recorded only: this web view detects nothing in its pages.
    unsigned dataDetectorTypes() const { return m_dataDetectorTypes; }
    void setDataDetectorTypes(unsigned types) { m_dataDetectorTypes = types; }

    // The script's value as a string, "" for undefined, null or a failure.
    // Each call runs in a fresh interpreter over the current page.
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);

    std::shared_ptr<ScrollView> scrollView() const;
    // The page shown (an empty one before the first load).
    const HTMLDocument& document() const { return *m_document; }
    // The page as laid out so far.
    const WebPageLayout& pageLayout() const { return *m_layout; }
    // The most body bytes of the latest load that one turn of the run loop
    // handed over.
    std::size_t largestBodyPiece() const { return m_largestBodyPiece; }
    // The form controls over the page, in page order.
    std::vector<std::shared_ptr<TextField>> textFields() const;
    std::vector<std::shared_ptr<Button>> buttons() const;

    void layoutSubviews() override;

private:
    class Loader;
    class PageScrollView;
    class PageCanvas;
    class FieldDelegate;
    friend class Loader;
    friend class PageScrollView;
    friend class FieldDelegate;

    struct HistoryItem {
        URLRequest request;
        // Markup set directly, shared with the load that shows it.
        std::shared_ptr<const std::string> html;
    };
    struct PageControl {
        HTMLNode* element;
        std::shared_ptr<View> view;
    };

    void startLoad(const URLRequest& request, WebViewNavigationType type, std::optional<int> historyIndex,
        std::shared_ptr<const std::string> html = nullptr);
    void loadHistoryItem(int index, WebViewNavigationType type);
    void cancelRunningLoad();
    void loadFailed(const std::shared_ptr<Loader>& loader, const Error& error);
    void pageArrived(const std::shared_ptr<Loader>& loader);
    void documentParsed(const std::shared_ptr<Loader>& loader, std::shared_ptr<HTMLDocument> document, bool isLarge);
    void finishLoad(const std::shared_ptr<Loader>& loader);
    void showDocument(std::shared_ptr<HTMLDocument> document, bool isLarge);
    void relayout();
    // Lays out the next slice and shows it; the next waits for the next turn.
    void continueLayout();
    void placeNewControls();
    const PageControl* controlShowing(const View& view) const;
    void linkTapped(Point pagePoint);
    void textPressed(Point pagePoint);
    void submitForm(HTMLNode* control, HTMLNode* submitter);
    void scrollBy(double x, double y);

    std::weak_ptr<WebViewDelegate> m_delegate;
    std::shared_ptr<PageScrollView> m_scrollView;
    std::shared_ptr<PageCanvas> m_canvas;
    std::shared_ptr<FieldDelegate> m_fieldDelegate;
    std::shared_ptr<HTMLDocument> m_document;
    bool m_documentIsLarge { false };
    std::unique_ptr<WebPageLayout> m_layout;
    std::vector<PageControl> m_controls;
    double m_laidOutWidth { -1 };
    unsigned m_layoutGeneration { 0 };
    // The controls of a layout that was started again, until the new one
    // places their elements (and they move there) or ends without them.
    std::vector<PageControl> m_retiredControls;

    std::optional<URL> m_documentURL;
    std::optional<URLRequest> m_request;
    std::shared_ptr<Loader> m_loader;
    std::size_t m_largestBodyPiece { 0 };
    std::vector<HistoryItem> m_history;
    int m_historyIndex { -1 };
    unsigned m_dataDetectorTypes { DataDetectorAll };
};

}
