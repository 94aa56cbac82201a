#pragma once

#include "platform/ui/ViewController.hpp"

#include <memory>
#include <vector>

// What a screen keeps of a request it started: something it can cancel.
class WkCancellableRequest {
public:
    virtual ~WkCancellableRequest() = default;
    virtual void cancel() = 0;
};

// The kit's base screen: it holds the requests it started so that they can
// be cancelled together when it goes, and offers a "loading" strip.
class WkViewController : public plat::ViewController {
public:
    static constexpr double kLoadingViewHeight = 44;

    WkViewController() = default;
    ~WkViewController() override;
    std::string className() const override { return "WkViewController"; }

    void viewDidUnload() override;

    void addActiveRequest(std::shared_ptr<WkCancellableRequest> request);
    // Does nothing for a request it does not hold.
    void removeActiveRequest(const WkCancellableRequest* request);
    // Cancels each held request in order, keeping them: a cancelled request
    // still counts until it is removed.
    void cancelActiveRequests();
    unsigned activeRequestCount() const { return unsigned(m_activeRequests.size()); }

    // A clear strip as wide as the view and 44 points high with a grey
    // spinner turning in its middle; made on first use, dropped with the view.
    const std::shared_ptr<plat::View>& loadingView();
    void setLoadingView(std::shared_ptr<plat::View> view) { m_loadingView = std::move(view); }

private:
    std::vector<std::shared_ptr<WkCancellableRequest>> m_activeRequests;
    std::shared_ptr<plat::View> m_loadingView;
};
