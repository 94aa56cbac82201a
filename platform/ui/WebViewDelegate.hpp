#pragma once

#include "platform/core/Error.hpp"
#include "platform/net/URLRequest.hpp"

namespace plat {

class WebView;

// Why the web view is about to load a page.
enum class WebViewNavigationType {
    LinkClicked = 0,
    FormSubmitted = 1,
    BackForward = 2,
    Reload = 3,
    FormResubmitted = 4,
    Other = 5,
};

// Hears a web view's loads on the main thread. Every load, and every hop of
// a redirect, is asked for first; a refused one sends nothing.
class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;

    virtual bool shouldStartLoadWithRequest(WebView&, const URLRequest&, WebViewNavigationType) { return true; }
    virtual void webViewDidStartLoad(WebView&) { }
    virtual void webViewDidFinishLoad(WebView&) { }
    virtual void didFailLoadWithError(WebView&, const Error&) { }
};

}
