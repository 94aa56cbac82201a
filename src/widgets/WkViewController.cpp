/*
 * A base screen holds shared pointers to the requests it started and cancels them all when it is
 * destroyed. Cancelling does not remove requests; removeActiveRequest does, by identity. A loading
 * strip with a centred grey spinner is built on the first call to loadingView and dropped in
 * viewDidUnload, so the next call after a reload builds it again.
 */
#include "src/widgets/WkViewController.hpp"

#include "platform/ui/ActivityIndicatorView.hpp"

#include <algorithm>

WkViewController::~WkViewController()
{
    // Requests are cancelled but not removed; the vector is released together with the controller.
    cancelActiveRequests();
}

void WkViewController::viewDidUnload()
{
    m_loadingView = nullptr;
    ViewController::viewDidUnload();
}

void WkViewController::addActiveRequest(std::shared_ptr<WkCancellableRequest> request)
{
    // A null request is ignored, so cancelActiveRequests never calls through a null pointer.
    if (request)
        m_activeRequests.push_back(std::move(request));
}

void WkViewController::removeActiveRequest(const WkCancellableRequest* request)
{
    // Only the first matching entry is erased, so a request added twice must be removed twice.
    auto found = std::find_if(m_activeRequests.begin(), m_activeRequests.end(),
        [request](const auto& held) { return held.get() == request; });
    if (found != m_activeRequests.end())
        m_activeRequests.erase(found);
}

void WkViewController::cancelActiveRequests()
{
    // A request may remove itself while it is being cancelled.
    auto requests = m_activeRequests;
    // The loop runs over a copy, so a request that removes itself during cancel does not
    // invalidate the iteration, and the copy keeps each request alive until its cancel returns.
    for (const auto& request : requests)
        request->cancel();
}

const std::shared_ptr<plat::View>& WkViewController::loadingView()
{
    if (!m_loadingView) {
        const double width = view()->bounds().width();
        auto strip = std::make_shared<plat::View>(plat::Rect { 0, 0, width, kLoadingViewHeight });
        strip->setBackgroundColor(plat::Color::clearColor());
        strip->setAutoresizingMask(plat::View::FlexibleWidth);
        auto spinner = std::make_shared<plat::ActivityIndicatorView>(plat::ActivityIndicatorView::Style::Gray);
        spinner->setAutoresizingMask(plat::View::FlexibleLeftMargin | plat::View::FlexibleRightMargin);
        // The spinner is centred at half the width and 22 points down; its flexible side margins
        // keep it centred as the strip resizes.
        spinner->setCenter({ width * 0.5, kLoadingViewHeight * 0.5 });
        spinner->startAnimating();
        strip->addSubview(spinner);
        m_loadingView = std::move(strip);
    }
    return m_loadingView;
}
