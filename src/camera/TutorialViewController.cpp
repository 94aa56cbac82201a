/*
 * Runs the tutorial screen. loadInterface builds a black 480 by 320 view holding a paging scroll
 * view, a page control and a cancel button, and viewDidLoad then fills the scroll view with one
 * picture per page and puts the cancel controls on page 0. The page control and the scroll view
 * keep each other in step through m_pageControlBeingUsed: a tap on the dots scrolls the pictures
 * and raises the flag, so the scroll callbacks leave the dots alone. The next drag, or the end of
 * deceleration, lowers the flag again.
 */
#include "src/camera/TutorialViewController.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/UserDefaults.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/graphics/GraphicsContext.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/ImageContext.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/PageControl.hpp"
#include "platform/ui/ScrollView.hpp"
#include "src/camera/CameraPictures.hpp"

#include <cmath>

namespace {

// A white cross in a dark disc: the mark beside the cancel button.
plat::Image cancelMark()
{
    plat::ImageContext image({ 22, 22 });
    auto& context = image.context();
    context.setFillColor(plat::Color::withWhite(0, 0.6));
    context.addEllipseInRect({ 0, 0, 22, 22 });
    context.fillPath();
    context.setStrokeColor(plat::Color::whiteColor());
    context.setLineWidth(2.5);
    context.beginPath();
    // The two strokes run corner to corner of a square from 7 to 15, so the cross is centred on
    // the disc's centre at 11, 11.
    context.moveToPoint({ 7, 7 });
    context.addLineToPoint({ 15, 15 });
    context.moveToPoint({ 15, 7 });
    context.addLineToPoint({ 7, 15 });
    context.strokePath();
    return image.makeImage();
}

}

TutorialViewController::TutorialViewController()
    : plat::ViewController(std::string(kInterfaceName))
{
}

void TutorialViewController::loadInterface(const std::string& name)
{
    // Any other interface name goes to the base class, so only this controller's own name builds
    // the tutorial view.
    if (name != kInterfaceName) {
        plat::ViewController::loadInterface(name);
        return;
    }
    // Fixed at landscape size, which matches the landscape-only rotation rule below.
    auto view = std::make_shared<plat::View>(plat::Rect { 0, 0, 480, 320 });
    view->setBackgroundColor(plat::Color::blackColor());

    m_scrollview = std::make_shared<plat::ScrollView>(view->bounds());
    m_scrollview->setPagingEnabled(true);
    m_scrollview->setShowsHorizontalScrollIndicator(false);
    m_scrollview->setShowsVerticalScrollIndicator(false);
    m_scrollview->setBounces(false);
    view->addSubview(m_scrollview);

    m_pageControl = std::make_shared<plat::PageControl>(plat::Rect { 0, 278, 480, 24 });
    m_pageControl->setNumberOfPages(kPageCount);
    m_pageControl->addTarget([this](plat::Control&, const plat::Event*) { changePage(); }, plat::Control::ValueChanged);
    view->addSubview(m_pageControl);

    // The button is not added to the view here; viewDidLoad places it inside the scroll view.
    m_cancelButton = std::make_shared<plat::Button>();
    m_cancelButton->setTitle(std::string("Cancel"), plat::Control::Normal);
    m_cancelButton->setTitleColor(plat::Color::whiteColor(), plat::Control::Normal);
    m_cancelButton->addTarget([this](plat::Control&, const plat::Event*) { cancelTutorial(); }, plat::Control::TouchUpInside);

    m_cancelButtonImage = std::make_shared<plat::ImageView>(cancelMark());
    setView(view);
}

void TutorialViewController::viewDidLoad()
{
    plat::ViewController::viewDidLoad();
    m_pageControlBeingUsed = false;
    const plat::Size size = m_scrollview->frame().size;
    for (int page = 0; page < kPageCount; ++page) {
        // Pages 0 to 3 load tutorial01.jpg to tutorial04.jpg, and each is laid one scroll-view
        // width to the right of the last.
        auto picture = std::make_shared<plat::ImageView>(CameraPictures::pictureNamed(plat::format("tutorial%02d.jpg", page + 1)));
        picture->setFrame({ page * size.width, 0, size.width, size.height });
        m_scrollview->addSubview(picture);
    }
    m_scrollview->setContentSize({ kPageCount * size.width, size.height });
    // shared_from_this requires this controller to be owned by a shared_ptr by the time the view
    // loads.
    m_scrollview->setDelegate(std::dynamic_pointer_cast<plat::ScrollViewDelegate>(shared_from_this()));

    // On the first page, above its picture, so that they scroll away with it.
    m_cancelButton->setFrame({ 0, 0, 106.0, 45.0 });
    m_cancelButtonImage->setFrame({ 3.0, 3.0, 22.0, 22.0 });
    m_scrollview->addSubview(m_cancelButtonImage);
    // Added after its mark, so the button lies over it and receives the touches.
    m_scrollview->addSubview(m_cancelButton);
}

bool TutorialViewController::shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation orientation)
{
    return plat::isLandscape(orientation);
}

void TutorialViewController::scrollViewDidScroll(plat::ScrollView& scrollView)
{
    if (m_pageControlBeingUsed)
        return;
    const double width = scrollView.frame().size.width;
    // The dot changes once the next page covers half the screen.
    int page = int(std::floor((scrollView.contentOffset().x - width / 2) / width)) + 1;
    m_pageControl->setCurrentPage(page);
}

// A user drag hands the dots back to the scroll position.
void TutorialViewController::scrollViewWillBeginDragging(plat::ScrollView&) { m_pageControlBeingUsed = false; }

void TutorialViewController::scrollViewDidEndDecelerating(plat::ScrollView&) { m_pageControlBeingUsed = false; }

void TutorialViewController::changePage()
{
    const plat::Size size = m_scrollview->frame().size;
    m_scrollview->scrollRectToVisible({ size.width * m_pageControl->currentPage(), 0, size.width, size.height }, true);
    // Raised after the scroll request, so the animated scroll's callbacks are ignored until a drag
    // or the end of deceleration clears it.
    m_pageControlBeingUsed = true;
}

void TutorialViewController::cancelTutorial()
{
    plat::UserDefaults::standardUserDefaults().setObject("firstLaunch", plat::Value("off"));
    dismissModalViewControllerAnimated(true);
}
