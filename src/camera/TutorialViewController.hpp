#pragma once

#include "platform/ui/ScrollViewDelegate.hpp"
#include "platform/ui/ViewController.hpp"

#include <memory>

namespace plat {
class Button;
class ImageView;
class PageControl;
class ScrollView;
}

// The first-launch tutorial: four pictures to page through, with a page
// control and a cancel button on the first page. Cancelling stores "off"
// under "firstLaunch" so that the camera screen never shows it again.
class TutorialViewController : public plat::ViewController, public plat::ScrollViewDelegate {
public:
    static constexpr const char* kInterfaceName = "TutorialViewController";
    static constexpr int kPageCount = 4;

    TutorialViewController();
    std::string className() const override { return "TutorialViewController"; }

    void loadInterface(const std::string& name) override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation orientation) override;

    void scrollViewDidScroll(plat::ScrollView& scrollView) override;
    void scrollViewWillBeginDragging(plat::ScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(plat::ScrollView& scrollView) override;

    // The page control's action: scrolls to its page, and keeps that
    // scrolling from moving the page control back.
    void changePage();
    // The cancel button's action.
    void cancelTutorial();

    bool pageControlBeingUsed() const { return m_pageControlBeingUsed; }
    const std::shared_ptr<plat::ScrollView>& scrollview() const { return m_scrollview; }
    const std::shared_ptr<plat::PageControl>& pageControl() const { return m_pageControl; }
    const std::shared_ptr<plat::Button>& cancelButton() const { return m_cancelButton; }
    const std::shared_ptr<plat::ImageView>& cancelButtonImage() const { return m_cancelButtonImage; }

private:
    bool m_pageControlBeingUsed { false };
    std::shared_ptr<plat::ScrollView> m_scrollview;
    std::shared_ptr<plat::PageControl> m_pageControl;
    std::shared_ptr<plat::Button> m_cancelButton;
    std::shared_ptr<plat::ImageView> m_cancelButtonImage;
};
