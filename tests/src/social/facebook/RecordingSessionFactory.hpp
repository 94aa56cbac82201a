/*
 * Test doubles that let a session run without a network or other apps: the factory hands out
 * requests and dialogs that only count their connect or show calls, and it answers URL opens from
 * a set of schemes. Each request, dialog and URL open is appended to `events` as one line, so a
 * test can compare the order of what the session did against an expected list. Requests stay in
 * Loading until the test calls `finish`. The factory keeps only weak pointers, so `request(i)` and
 * `dialog(i)` return null once the session drops them. The delegate logs each callback into its
 * own `events` list.
 */
#pragma once

#include "platform/core/Log.hpp"
#include "src/social/facebook/FBDialog.hpp"
#include "src/social/facebook/FBDialogDelegate.hpp"
#include "src/social/facebook/FBRequest.hpp"
#include "src/social/facebook/FBSessionDelegate.hpp"
#include "src/social/facebook/FBSessionFactory.hpp"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fbtest {

// A request that records its start instead of opening a connection; the
// test finishes it.
class RecordedRequest : public FBRequest {
public:
    using FBRequest::FBRequest;
    // Counts calls to `connect`, which only moves the request to Loading, so a test sees how often
    // the session started it.
    int connectCount { 0 };
    void connect() override
    {
        ++connectCount;
        setState(State::Loading);
    }
    void finish(bool sessionDidExpire = false)
    {
        // The expiry flag is stored before the state change, so it is already in place when the
        // state becomes Finished.
        setSessionDidExpire(sessionDidExpire);
        setState(State::Finished);
    }
};

// A dialog that records being shown instead of loading its page.
class RecordedDialog : public FBDialog {
public:
    // `url` and `params` are filled by both factory methods; `delegate` is set only by
    // `loginDialog`, and `dialogDelegate`, `invisible` and `frictionlessSettings` only by
    // `dialog`.
    std::string url;
    plat::Dictionary params;
    std::weak_ptr<FBLoginDialogDelegate> delegate;
    std::weak_ptr<FBDialogDelegate> dialogDelegate;
    bool invisible { false };
    std::shared_ptr<FBFrictionlessRequestSettings> frictionlessSettings;
    int showCount { 0 };
    void show() override { ++showCount; }
};

// Records, in order, every URL offered to other applications, every request
// made and every dialog made. Requests and dialogs are held weakly, so the
// session's own hold on them shows.
class RecordingSessionFactory : public FBSessionFactory {
public:
    // Returned as is by `isMultitaskingSupported`, so a test can switch it off before the session
    // looks at it.
    bool multitasking { true };
    // Schemes of the URLs another application takes ("fbauth", "https").
    std::set<std::string> takenSchemes;

    // One line per call, in call order, for example "request POST " followed by the URL, "dialog "
    // plus a URL, or "refused https".
    std::vector<std::string> events;
    std::vector<std::string> openedURLs;
    std::vector<std::weak_ptr<RecordedRequest>> requests;
    std::vector<std::weak_ptr<RecordedDialog>> dialogs;

    std::shared_ptr<FBRequest> requestWithParams(const plat::Dictionary& params, const std::string& httpMethod,
        std::weak_ptr<FBRequestDelegate> delegate, const std::string& url) override
    {
        // The factory keeps a weak pointer and the caller gets the only strong one, so the entry
        // expires when the session lets go of the request.
        auto request = std::make_shared<RecordedRequest>(params, httpMethod, std::move(delegate), url);
        requests.push_back(request);
        events.push_back("request " + httpMethod + " " + url);
        return request;
    }
    std::shared_ptr<FBDialog> loginDialog(const std::string& url, const plat::Dictionary& params,
        std::weak_ptr<FBLoginDialogDelegate> delegate) override
    {
        auto dialog = std::make_shared<RecordedDialog>();
        dialog->url = url;
        dialog->params = params;
        dialog->delegate = std::move(delegate);
        dialogs.push_back(dialog);
        events.push_back("dialog " + url);
        return dialog;
    }
    std::shared_ptr<FBDialog> dialog(const std::string& url, const plat::Dictionary& params, bool isViewInvisible,
        std::shared_ptr<FBFrictionlessRequestSettings> settings, std::weak_ptr<FBDialogDelegate> delegate) override
    {
        auto dialog = std::make_shared<RecordedDialog>();
        dialog->url = url;
        dialog->params = params;
        dialog->invisible = isViewInvisible;
        dialog->frictionlessSettings = std::move(settings);
        dialog->dialogDelegate = std::move(delegate);
        dialogs.push_back(dialog);
        events.push_back("other dialog " + url);
        return dialog;
    }
    bool openURL(const plat::URL& url) override
    {
        // The URL is recorded even when it is refused. With `takenSchemes` = {"fbauth"}, an https
        // URL logs "refused https" and returns false, and an fbauth URL logs "opened fbauth" and
        // returns true.
        openedURLs.push_back(url.absoluteString());
        bool taken = takenSchemes.count(url.scheme()) > 0;
        events.push_back(std::string(taken ? "opened " : "refused ") + url.scheme());
        return taken;
    }
    bool isMultitaskingSupported() override { return multitasking; }

    std::shared_ptr<RecordedRequest> request(std::size_t index) const
    {
        // Returns null both for an index past the end and for a request the session has already
        // released.
        return index < requests.size() ? requests[index].lock() : nullptr;
    }
    std::shared_ptr<RecordedDialog> dialog(std::size_t index) const
    {
        return index < dialogs.size() ? dialogs[index].lock() : nullptr;
    }
};

class RecordingSessionDelegate : public FBSessionDelegate {
public:
    std::vector<std::string> events;
    // Overwritten on each extension, including with an empty value, so it holds only the last
    // expiry reported.
    std::optional<plat::Date> extendedExpiry;

    void fbDidLogin() override { events.push_back("login"); }
    void fbDidNotLogin(bool cancelled) override
    {
        events.push_back(cancelled ? "not login, cancelled" : "not login");
    }
    void fbDidExtendToken(const std::string& token, std::optional<plat::Date> expiresAt) override
    {
        events.push_back("extended " + token);
        extendedExpiry = expiresAt;
    }
    void fbDidLogout() override { events.push_back("logout"); }
    void fbSessionInvalidated() override { events.push_back("invalidated"); }
};

}
