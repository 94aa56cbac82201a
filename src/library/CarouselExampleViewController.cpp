/*
 * Shows a vertical wheel of looks beside a still of a clip, previews the look the wheel rests on
 * by filtering that still, and on APPLY renders the whole clip with the look into a new file on a
 * background render. Each version's path sits in m_filteredVideos, newest first, with the clip
 * itself last. UNDO drops the newest and deletes its file. Leaving the screen renames the newest
 * over the clip and deletes every other version. The flags m_applying, m_rendering and
 * m_applyWhenStillArrives keep taps, wheel stops and late callbacks from starting a second render
 * or naming another look mid-render.
 */
#include "src/library/CarouselExampleViewController.hpp"

#include "src/camera/CameraPictures.hpp"
#include "src/camera/LenscrestViewController.hpp"
#include "src/camera/LookCatalogue.hpp"
#include "src/library/ClipFiles.hpp"
#include "src/library/ClipMetadata.hpp"
#include "src/library/ThumbNailViewController.hpp"
#include "src/library/VideoViewController.hpp"
#include "src/pipeline/FxFilter.hpp"
#include "src/pipeline/FxMovieRender.hpp"
#include "src/pipeline/FxPicture.hpp"
#include "src/widgets/WkProgressCircleView.hpp"

#include "platform/core/Date.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/StringDrawing.hpp"
#include "platform/graphics/TextLayout.hpp"
#include "platform/media/Asset.hpp"
#include "platform/media/AssetWriter.hpp"
#include "platform/media/LeftoverParts.hpp"
#include "platform/media/MediaError.hpp"
#include "platform/ui/AlertView.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Device.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/NavigationBar.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/NavigationItem.hpp"
#include "platform/ui/Screen.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

namespace {

// Pairs the caption drawn on a wheel item with the name handed to CameraPictures::pictureNamed for
// its round picture.
struct LookEntry {
    const char* caption;
    const char* picture;
};

// Captions and wheel pictures by look index; the looks themselves are the
// catalogue's.
constexpr auto kLookEntries = std::to_array<LookEntry>({
    { "Normal", "Normal" },
    { "Portland", "Portland" },
    { "Paris", "Paris" },
    { "Manhattan", "Manhattan" },
    { "So Cal", "SoCal" },
    { "Detroit", "Detroit" },
    { "Fiji", "Fiji" },
    { "Kauai", "Kauai" },
    { "Key West", "KeyWest" },
    { "Maui", "Maui" },
    { "Oahu", "Oahu" },
    { "Trinidad", "Trinidad" },
    { "Tilt Shift", "TiltShift" },
    { "ND Grad", "NDGrad" },
    { "Double ND Grad", "DoubleNDGrad" },
    { "Edge Detection", "EdgeDetection" },
    { "Pixellate", "Pixellate" },
    { "Pro Myst", "ProMyst" },
    { "War Time", "WarTime" },
    { "Rom-Com", "RomCom" },
    { "Sci-Fi", "SciFi" },
    { "Western", "Western" },
    { "Waking Life", "WakingLife" },
});
// Item index and look index must match, since the wheel's index is passed straight to
// LookCatalogue; a look added to the catalogue without an entry here stops the build.
static_assert(kLookEntries.size() == LookCatalogue::kLookCount, "one caption and picture per look");

// The editor's label: the catalogue's title, all in capitals.
std::string labelTextFor(int index)
{
    // For an index where lookAt yields no look, the title comes back unchanged; otherwise every
    // byte is upper-cased, through unsigned char so bytes from 0x80 stay valid for toupper.
    std::string text = LookCatalogue::titleOf(index);
    if (!LookCatalogue::lookAt(index))
        return text;
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

// A caption stands inside its round picture, in the widest band of the
// circle, on up to two lines. All take one size, the largest up to the
// wheel's 20 points at which no name is cut.
constexpr double kCaptionWidth = 55;
constexpr int kCaptionLines = 2;
constexpr double kCaptionLargestSize = 20;
// Size 8 is the fallback of captionFont and is never measured: it is returned whether or not every
// caption fits at it.
constexpr double kCaptionSmallestSize = 8;

// Two tests: each space-separated word alone must be no wider than 55 points, so word wrap never
// has to break inside a word, and the whole caption, laid out in a 55-point column of practically
// unbounded height, must take at most two lines.
bool captionFits(const std::string& caption, const plat::Font& font)
{
    for (std::size_t start = 0; start < caption.size();) {
        // find gives npos once no space is left; min turns that into the caption's end, so the
        // last word is measured too.
        const auto end = std::min(caption.find(' ', start), caption.size());
        if (plat::sizeWithFont(caption.substr(start, end - start), font).width > kCaptionWidth)
            return false;
        // Skips the space; after the last word start passes size() and the loop ends.
        start = end + 1;
    }
    return plat::TextLayout(caption, font, plat::Size { kCaptionWidth, 1e6 }, plat::LineBreakMode::WordWrap).lineCount()
        <= kCaptionLines;
}

plat::Font captionFont(const std::vector<std::string>& captions)
{
    // Tries 20, 19, … 9 points and keeps the first size at which every caption fits, so one long
    // name sets the size for all: if only "Double ND Grad" needs 14, every item gets 14.
    for (double size = kCaptionLargestSize; size > kCaptionSmallestSize; size -= 1) {
        const auto font = plat::Font::systemFont(size);
        if (std::all_of(captions.begin(), captions.end(), [&](const std::string& caption) { return captionFits(caption, font); }))
            return font;
    }
    return plat::Font::systemFont(kCaptionSmallestSize);
}

// Shared by the preview and the render's overlay so the overlay lands on the same framed, shadowed
// rectangle.
void styleFramedLayer(plat::Layer& layer)
{
    layer.setCornerRadius(8);
    layer.setBorderColor(plat::Color::whiteColor());
    layer.setBorderWidth(2);
    layer.setMasksToBounds(true);
    layer.setShadowColor(plat::Color::blackColor());
    layer.setShadowOffset({ -3, 3 });
    layer.setShadowRadius(3);
    layer.setShadowOpacity(1);
}

void removeVersion(const std::filesystem::path& path)
{
    // remove returns false both when it fails and when there is no file; only a failure sets the
    // error, which picks the message.
    std::error_code error;
    if (std::filesystem::remove(path, error))
        plat::log("Removed video successfully");
    else
        plat::logWarningf("Failed to remove video - %s", error ? error.message().c_str() : "no such file");
}

}

// Without a clip there is no still and no path, so applying ends at once and leaving deletes
// nothing.
CarouselExampleViewController::CarouselExampleViewController(std::optional<std::string> interfaceName)
    : plat::ViewController(std::move(interfaceName))
{
    setUp();
}

CarouselExampleViewController::CarouselExampleViewController(
    std::optional<std::string> interfaceName, plat::Image thumb, const std::string& videoURL)
    : plat::ViewController(std::move(interfaceName))
    , m_thumbImage(std::move(thumb))
{
    // A string pathForFileURLString cannot turn into a path leaves both paths empty, which turns
    // off decoding a still, applying and the cleanup on leaving.
    m_initialVideoURL = ClipFiles::pathForFileURLString(videoURL).value_or(std::filesystem::path());
    m_videoURL = m_initialVideoURL;
    setUp();
}

CarouselExampleViewController::~CarouselExampleViewController() = default;

// Gives a shared pointer to this screen for the weak captures below, so callbacks that arrive
// after the screen is gone do nothing; the screen must already be owned by a shared pointer.
std::shared_ptr<CarouselExampleViewController> CarouselExampleViewController::self()
{
    return std::static_pointer_cast<CarouselExampleViewController>(shared_from_this());
}

// Rebuilds captions and pictures in kLookEntries order so wheel index equals look index, and
// forgets the caption font so it is measured again for these captions when the first item is
// drawn.
void CarouselExampleViewController::setUp()
{
    m_wrap = true;
    m_items.clear();
    m_thumbnails.clear();
    m_captionFont.reset();
    for (const auto& entry : kLookEntries) {
        m_items.emplace_back(entry.caption);
        m_thumbnails.push_back(CameraPictures::pictureNamed(entry.picture));
    }
}

void CarouselExampleViewController::dismiss()
{
    dismissModalViewControllerAnimated(true);
}

std::shared_ptr<plat::Button> CarouselExampleViewController::addButton(plat::View& parent, const plat::Rect& frame,
    const char* title, void (CarouselExampleViewController::*action)())
{
    auto button = std::make_shared<plat::Button>(frame);
    button->setTitle(std::string(title), plat::Control::Normal);
    button->setTitleColor(plat::Color::whiteColor(), plat::Control::Normal);
    button->titleLabel()->setFont(plat::Font::boldSystemFont(13));
    button->setBackgroundColor(plat::Color::withWhite(0.18));
    button->layer()->setCornerRadius(6);
    // The action runs through a weak pointer: a tap after the screen is released calls nothing.
    std::weak_ptr<CarouselExampleViewController> weakSelf = self();
    button->addTarget(
        [weakSelf, action](plat::Control&, const plat::Event*) {
            if (auto screen = weakSelf.lock())
                ((*screen).*action)();
        },
        plat::Control::TouchUpInside);
    parent.addSubview(button);
    return button;
}

void CarouselExampleViewController::loadInterface(const std::string& name)
{
    // Only this screen's own interface is built here; any other name goes to the base class.
    if (name != kInterfaceName)
        return plat::ViewController::loadInterface(name);
    auto view = std::make_shared<plat::View>(plat::Rect { 0, 0, 480, 276 });
    view->setBackgroundColor(plat::Color::blackColor());

    m_videoPreview = std::make_shared<plat::ImageView>(plat::Rect { 140, 10, 320, 180 });
    view->addSubview(m_videoPreview);
    m_filterLabel = std::make_shared<plat::Label>(plat::Rect { 140, 196, 320, 24 });
    m_filterLabel->setTextColor(plat::Color::whiteColor());
    m_filterLabel->setBackgroundColor(plat::Color::clearColor());
    m_filterLabel->setFont(plat::Font::boldSystemFont(15));
    m_filterLabel->setTextAlignment(plat::TextAlignment::Center);
    view->addSubview(m_filterLabel);
    m_applyButton = addButton(*view, { 150, 228, 140, 36 }, "APPLY", &CarouselExampleViewController::applyFilter);
    m_undoButton = addButton(*view, { 310, 228, 140, 36 }, "UNDO", &CarouselExampleViewController::undo);

    // The wheel turns about a point off the left edge, so the look at rest
    // stands out at the middle of the strip left of the preview.
    m_carousel = Carousel::create({ 0, 0, 130, 276 });
    view->addSubview(m_carousel);
    setView(view);
    // Data source and delegate are set after the view is installed; both are this screen through
    // its shared pointer.
    m_carousel->setDataSource(self());
    m_carousel->setDelegate(self());
}

void CarouselExampleViewController::viewDidLoad()
{
    plat::ViewController::viewDidLoad();
    setTitle(std::string("Filters"));
    std::weak_ptr<CarouselExampleViewController> weakSelf = self();
    navigationItem()->setLeftBarButtonItem(std::make_shared<plat::BarButtonItem>(std::string("Back"),
        plat::BarButtonItem::Style::Bordered, [weakSelf](plat::BarButtonItem&) {
            // A finger already on the button when APPLY was tapped lifts in vain.
            auto screen = weakSelf.lock();
            // While a render is running or waiting for the still, Back does nothing, so the screen
            // cannot be popped mid-render by that button.
            if (screen && !screen->m_applying && screen->navigationController())
                screen->navigationController()->popViewControllerAnimated(true);
        }));
    if (m_carousel) {
        m_carousel->setType(Carousel::Wheel);
        m_carousel->setVertical(true);
    }
    // The version list starts with the clip alone; its front is always the version shown and the
    // source of the next render.
    m_filteredVideos = { m_videoURL };
}

void CarouselExampleViewController::viewWillAppear(bool animated)
{
    plat::ViewController::viewWillAppear(animated);
    placePreview();
}

void CarouselExampleViewController::placePreview()
{
    // Without a preview view or a still there is nothing to size; the still-decoding callback
    // calls this again once a still comes.
    if (!m_videoPreview || m_thumbImage.isEmpty())
        return;
    const auto size = m_thumbImage.size();
    if (size.width > size.height) {
        // A wide still keeps the 320-point width: 1920×1080 gives a 320×180 frame.
        m_videoPreview->setFrame({ 140, 10, 320, 320 * size.height / size.width });
    } else {
        // A tall still gets a 265-point height centred on x 272.5: 1080×1920 gives a width of
        // about 149 and x of about 198.
        const double width = 265.0 * size.width / size.height;
        m_videoPreview->setFrame({ (545.0 - width) / 2, 10, width, 265 });
    }
}

void CarouselExampleViewController::viewDidAppear(bool animated)
{
    plat::ViewController::viewDidAppear(animated);
    if (!m_videoPreview)
        return;
    m_videoPreview->setImage(m_thumbImage);
    styleFramedLayer(*m_videoPreview->layer());
    // Opened before the review screen's still came: the editor decodes its
    // own, off the main loop as the review's.
    if (m_thumbImage.isEmpty() && !m_stillPending && !m_initialVideoURL.empty()) {
        m_stillPending = true;
        std::weak_ptr<CarouselExampleViewController> weakSelf = self();
        VideoViewController::decodeStill(m_initialVideoURL, ThumbNailViewController::kThumbnailTime,
            VideoViewController::kLargestStill, [weakSelf](plat::Image still, plat::Size clipSize) {
                auto screen = weakSelf.lock();
                if (!screen)
                    return;
                // Cleared whether or not a still came, so a later appearance can try again.
                screen->m_stillPending = false;
                // A still set meanwhile is not replaced; the new one also brings the clip's own
                // size for the render.
                if (!still.isEmpty() && screen->m_thumbImage.isEmpty()) {
                    screen->m_thumbImage = std::move(still);
                    screen->m_clipSize = clipSize;
                    screen->placePreview();
                    if (screen->m_carousel)
                        screen->previewLook(screen->namedLook());
                }
                // Without a still nothing is rendered, and the screen takes
                // its touches back.
                if (std::exchange(screen->m_applyWhenStillArrives, false))
                    screen->continueWithFilterApplication();
            });
    }
}

void CarouselExampleViewController::viewWillDisappear(bool animated)
{
    // A render cut short by leaving is dropped before the commit, and one
    // waiting for the still never starts.
    if (m_rendering)
        abandonRender(std::nullopt);
    m_applyWhenStillArrives = false;
    if (m_applying)
        endApplying();

    // The commit runs only for a screen opened on a clip; versions are always whole files here,
    // since any render was ended above.
    if (!m_filteredVideos.empty() && !m_initialVideoURL.empty()) {
        const auto newest = m_filteredVideos.front();
        m_filteredVideos.erase(m_filteredVideos.begin());
        // The clip goes only once its replacement is in its place: the
        // rename replaces it in one step.
        bool replaced = false;
        // When the newest is the clip itself, nothing was applied or everything was undone, and
        // only older versions remain to delete.
        if (newest != m_initialVideoURL) {
            std::error_code error;
            std::filesystem::rename(newest, m_initialVideoURL, error);
            if (error) {
                plat::logErrorf("Failed to rename video - %s", error.message().c_str());
                // After a failed rename the newest goes back into the list, so the loop below
                // deletes it and the clip stays as it was.
                m_filteredVideos.insert(m_filteredVideos.begin(), newest);
            } else {
                plat::log("Renamed video successfully");
                replaced = true;
            }
        }
        // Every version other than the clip is deleted: the older renders and, after a failed
        // rename, the newest too.
        for (const auto& version : m_filteredVideos) {
            if (version == m_initialVideoURL)
                continue;
            removeVersion(version);
        }
        (void)replaced;
        // The list and the source both point at the clip again, so a return to this screen starts
        // from one version.
        m_filteredVideos = { m_initialVideoURL };
        m_videoURL = m_initialVideoURL;

        std::error_code error;
        // The clip's poster file is removed whenever there is a clip, whether or not a render
        // replaced the clip.
        if (std::filesystem::remove(ClipFiles::posterPathForClip(m_initialVideoURL), error))
            plat::log("Deleted thumb successfully");
        else
            plat::logWarningf("Failed to delete thumb - %s", error ? error.message().c_str() : "no such file");
    }
    plat::ViewController::viewWillDisappear(animated);
}

void CarouselExampleViewController::viewDidUnload()
{
    // Releases the views built in loadInterface; the flags and the version list stay.
    m_carousel.reset();
    m_videoPreview.reset();
    m_filterLabel.reset();
    m_applyButton.reset();
    m_undoButton.reset();
    plat::ViewController::viewDidUnload();
}

bool CarouselExampleViewController::shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation orientation)
{
    // The screen takes landscape orientations only.
    return plat::isLandscape(orientation);
}

// Carousel.

int CarouselExampleViewController::numberOfItemsInCarousel(Carousel&)
{
    return int(m_items.size());
}

std::optional<int> CarouselExampleViewController::numberOfVisibleItemsInCarousel(Carousel&)
{
    // The count of wheel items drawn at once depends only on the device idiom.
    return plat::Device::currentDevice().userInterfaceIdiom() == plat::Device::UserInterfaceIdiom::Pad ? kPadVisibleItems
                                                                                                       : kPhoneVisibleItems;
}

std::optional<std::shared_ptr<plat::View>> CarouselExampleViewController::carouselViewForItemAtIndex(
    Carousel&, int index, std::shared_ptr<plat::View>)
{
    // Always a new view: the wheel is small and each keeps its own picture.
    const auto slot = std::size_t(std::clamp(index, 0, int(m_items.size()) - 1));
    auto view = std::make_shared<plat::ImageView>(plat::Rect { 0, 0, 65, 65 });
    view->setImage(m_thumbnails[slot]);
    view->layer()->setDoubleSided(false);
    // A corner radius just over half of 65 makes the square picture a circle.
    view->layer()->setCornerRadius(33.3);
    view->layer()->setBorderColor(plat::Color::whiteColor());
    view->layer()->setBorderWidth(2);
    view->setClipsToBounds(true);
    const auto bounds = view->bounds();
    // The caption column is 55 points wide, centred on the 65-point circle, and as tall as it.
    auto label = std::make_shared<plat::Label>(
        plat::Rect { bounds.center().x - kCaptionWidth / 2, bounds.y(), kCaptionWidth, bounds.height() });
    label->setBackgroundColor(plat::Color::clearColor());
    label->setTextAlignment(plat::TextAlignment::Center);
    label->setNumberOfLines(kCaptionLines);
    label->setLineBreakMode(plat::LineBreakMode::WordWrap);
    if (!m_captionFont)
        m_captionFont = captionFont(m_items);
    label->setFont(*m_captionFont);
    label->setTextColor(plat::Color::whiteColor());
    label->setText(m_items[slot]);
    view->addSubview(label);
    return view;
}

std::optional<int> CarouselExampleViewController::numberOfPlaceholdersInCarousel(Carousel&)
{
    // Two placeholders: the one at index 0 shows "[", the other "]".
    return 2;
}

std::optional<std::shared_ptr<plat::View>> CarouselExampleViewController::carouselPlaceholderViewAtIndex(
    Carousel&, int index, std::shared_ptr<plat::View> view)
{
    std::shared_ptr<plat::Label> label;
    if (view && !view->subviews().empty()) {
        // A reused placeholder's label is its last subview, as built below; if that is not a
        // label, the text is left as it was.
        label = std::dynamic_pointer_cast<plat::Label>(view->subviews().back());
    } else {
        auto imageView = std::make_shared<plat::ImageView>(plat::Rect { 0, 0, 65, 65 });
        imageView->setImage(CameraPictures::pictureNamed("Normal.png"));
        imageView->layer()->setCornerRadius(8);
        imageView->layer()->setBorderColor(plat::Color::whiteColor());
        imageView->layer()->setBorderWidth(4);
        imageView->setClipsToBounds(true);
        imageView->layer()->setDoubleSided(false);
        label = std::make_shared<plat::Label>(imageView->bounds());
        label->setBackgroundColor(plat::Color::clearColor());
        label->setTextAlignment(plat::TextAlignment::Center);
        label->setFont(plat::Font::systemFont(50));
        imageView->addSubview(label);
        view = imageView;
    }
    if (label)
        label->setText(std::string(index == 0 ? "[" : "]"));
    return view;
}

std::optional<float> CarouselExampleViewController::carouselItemWidth(Carousel&)
{
    return kItemWidth;
}

std::optional<float> CarouselExampleViewController::carouselItemAlphaForOffset(Carousel&, float offset)
{
    // An offset at or below 0 gives full opacity, 0.5 gives 0.5, 1 or more gives 0: items fade
    // over one item width on one side only.
    return 1.0f - std::min(std::max(offset, 0.0f), 1.0f);
}

std::optional<plat::Transform3D> CarouselExampleViewController::carouselItemTransformForOffset(
    Carousel& carousel, float offset, const plat::Transform3D& baseTransform)
{
    // Each item is turned by a fixed angle about the vertical axis, then pushed along z by its
    // offset times the item width, so items further from rest stand further out.
    return baseTransform.rotated(0.3926991, 0, 1, 0).translated(0, 0, offset * carousel.itemWidth());
}

std::optional<bool> CarouselExampleViewController::carouselShouldWrap(Carousel&)
{
    return m_wrap;
}

void CarouselExampleViewController::carouselDidEndScrollingAnimation(Carousel& carousel)
{
    // The end of a scroll counts as selecting the item the wheel rests on, so the preview follows
    // every spin.
    carouselDidSelectItemAtIndex(carousel, carousel.currentItemIndex());
}

void CarouselExampleViewController::carouselDidSelectItemAtIndex(Carousel&, int index)
{
    // The label names the look being rendered until the render ends.
    if (m_applying)
        return;
    previewLook(index);
}

void CarouselExampleViewController::previewLook(int index)
{
    // Building the look also names it and sets the label, even when no filter comes back.
    auto filter = setupFilter(index);
    applyFilterToThumb(filter);
    // An index outside the items logs an empty caption.
    const auto caption = index >= 0 && index < int(m_items.size()) ? m_items[std::size_t(index)] : std::string();
    plat::logf("applying filter: %s", caption.c_str());
}

// Looks.

void CarouselExampleViewController::applyFilterToThumb(const std::shared_ptr<FxOutput>& filter)
{
    // A look is previewed only when there is a filter, a preview view and a still.
    if (!filter || !m_videoPreview || m_thumbImage.isEmpty())
        return;
    auto filtered = filter->imageByFilteringImage(m_thumbImage);
    if (!filtered || filtered->isEmpty())
        return;
    // The filtered image is shown with its own scale and an upright orientation, whatever
    // orientation the still carried.
    m_videoPreview->setImage(filtered->withScale(filtered->scale(), plat::ImageOrientation::Up));
}

std::shared_ptr<FxOutput> CarouselExampleViewController::setupFilter(int index)
{
    LookCatalogue::BuildOptions options;
    options.pictureSection = 0;
    options.pictureProcessing = LookCatalogue::PictureProcessing::AfterAttaching;
    // Built with the same options the render thread uses in makeLook, so preview and render use
    // the same look.
    auto built = LookCatalogue::buildLook(index, options);
    if (built.picture)
        m_sourcePicture = built.picture;
    m_namedLook = index;
    if (m_filterLabel)
        m_filterLabel->setText(labelTextFor(index));
    return built.filter;
}

void CarouselExampleViewController::showNothingToUndo()
{
    auto alert = std::make_shared<plat::AlertView>(std::string(kNothingToUndo), std::nullopt,
        std::weak_ptr<plat::AlertViewDelegate>(), std::string("OK"));
    alert->show();
}

int CarouselExampleViewController::namedLook() const
{
    // The last look previewed wins; before any, the wheel's current item, and without a wheel, the
    // first look.
    if (m_namedLook)
        return *m_namedLook;
    return m_carousel ? m_carousel->currentItemIndex() : 0;
}

void CarouselExampleViewController::applyFilter()
{
    if (m_applying)
        return;
    // Without a wheel there is no look to name, and the user is shown the nothing-to-undo alert
    // instead.
    if (!m_carousel) {
        showNothingToUndo();
        return;
    }
    // The wheel stops where it is, so that no later end of a scroll names
    // another look; the look it rests on is named at once if it was not.
    const int look = m_carousel->stopAtNearestItem();
    if (m_namedLook != look)
        previewLook(look);
    // The first look is never rendered; choosing it shows the nothing-to-undo alert instead.
    if (look == 0) {
        showNothingToUndo();
        return;
    }
    m_applying = true;
    // Touches go off before any wait for the still, so nothing else starts while the render is
    // pending.
    setTouchesEnabled(false);
    // The render takes the still's size: it goes ahead once the still is in.
    if (m_thumbImage.isEmpty() && m_stillPending) {
        m_applyWhenStillArrives = true;
        return;
    }
    continueWithFilterApplication();
}

void CarouselExampleViewController::endApplying()
{
    m_applying = false;
    setTouchesEnabled(true);
}

void CarouselExampleViewController::setTouchesEnabled(bool enabled)
{
    if (isViewLoaded())
        view()->setUserInteractionEnabled(enabled);
    if (auto navigation = navigationController())
        navigation->navigationBar()->setUserInteractionEnabled(enabled);
}

void CarouselExampleViewController::continueWithFilterApplication()
{
    // Without a clip, a still or a wheel nothing can be rendered, and touches come back.
    if (m_videoURL.empty() || m_thumbImage.isEmpty() || !m_carousel) {
        endApplying();
        return;
    }
    // The still holds only the pixels shown: the clip's own size, when
    // known, is the render's.
    const auto size = m_clipSize.isEmpty() ? m_thumbImage.pixelSize() : m_clipSize;
    const plat::Size renderSize { std::round(size.width), std::round(size.height) };
    // Refused before anything is made, as a trim of such frames is.
    if (auto refused = plat::framesTooLargeForH264(m_videoURL.filename().string() + " cannot be filtered",
            int(renderSize.width), int(renderSize.height))) {
        plat::logErrorf("Failed to apply the filter - %s", refused->localizedDescription().c_str());
        endApplying();
        auto alert = std::make_shared<plat::AlertView>(std::string(kApplyFailedTitle), refused->localizedDescription(),
            std::weak_ptr<plat::AlertViewDelegate>(), std::string("OK"));
        alert->show();
        return;
    }
    // The look is read once here and passed by index, so later wheel moves cannot change what is
    // rendered.
    const int look = namedLook();
    m_applying = true;

    // The overlay covers the preview exactly and shows the render's frames as they arrive.
    m_filterView = std::make_shared<plat::ImageView>(m_videoPreview->frame());
    m_filterView->setContentMode(plat::View::ContentMode::ScaleAspectFill);
    styleFramedLayer(*m_filterView->layer());
    view()->addSubview(m_filterView);

    // Puts the new file's path at the front of the version list before the render starts;
    // abandonRender removes it again if the render fails.
    setupFilePaths();
    plat::logf("size of movie is: %f, %f", renderSize.width, renderSize.height);

    m_progressCircle = std::make_shared<WkProgressCircleView>(plat::Rect { 73, 249, 60, 60 });
    // That origin puts the circle past the bottom of the view under the
    // navigation bar; it rises just enough to show whole.
    auto circleFrame = m_progressCircle->frame();
    // With the view 276 points tall and the circle 60, the lowest top is 216 minus the margin, so
    // the 249 origin is always raised there.
    const double lowestTop = view()->bounds().height() - kProgressCircleMargin - circleFrame.height();
    if (circleFrame.y() > lowestTop) {
        circleFrame.origin.y = lowestTop;
        m_progressCircle->setFrame(circleFrame);
    }
    m_progressCircle->setTwirlMode(true);
    view()->addSubview(m_progressCircle);

    // The whole render, the look's making and the file's finishing with it,
    // runs on a thread with a GL context of its own: however large the
    // clip, the screen keeps turning, and its preview shows small frames of
    // the render as they come.
    FxMovieRender::Settings settings;
    settings.source = m_videoURL;
    m_renderSource = m_videoURL;
    settings.destination = m_currentVideoURL;
    settings.size = renderSize;
    // Captures only the look index, so the filter and picture are built on the render thread
    // rather than shared with the preview.
    settings.makeLook = [look] {
        LookCatalogue::BuildOptions options;
        options.pictureSection = 0;
        options.pictureProcessing = LookCatalogue::PictureProcessing::AfterAttaching;
        auto built = LookCatalogue::buildLook(look, options);
        return FxMovieRender::Look { built.filter, built.picture };
    };
    // The render keeps the settings the clip was shot with, and names the
    // look it now carries as the camera would have.
    settings.makeMetadata = [source = m_videoURL, title = LookCatalogue::titleOf(look)] {
        return ClipMetadata::itemsForRender(plat::Asset::createWithURL(source)->commonMetadata(), title);
    };
    const double scale = plat::Screen::mainScreen().scale();
    // Preview frames come at the overlay's pixel size: 320×180 points at a scale of 2 gives
    // 640×360.
    settings.previewSize = { std::round(m_filterView->bounds().width() * scale), std::round(m_filterView->bounds().height() * scale) };

    std::weak_ptr<CarouselExampleViewController> weakSelf = self();
    std::weak_ptr<plat::ImageView> weakView = m_filterView;
    // Set before start so the completion below sees it; endRender clears it, so a completion after
    // a cancel or after leaving is ignored.
    m_rendering = true;
    m_render = FxMovieRender::start(
        std::move(settings),
        [weakView](plat::Image frame) {
            // Frames hold only a weak pointer to the overlay, so a removed overlay simply stops
            // receiving them.
            if (auto view = weakView.lock())
                view->setImage(std::move(frame));
        },
        [weakSelf](const std::optional<plat::Error>& failure) {
            auto screen = weakSelf.lock();
            if (!screen || !screen->m_rendering)
                return;
            if (failure) {
                screen->abandonRender(failure);
                return;
            }
            screen->finishRender();
        });

    setTouchesEnabled(false);
    plat::log("started recording and processing: cross your fingers");

    if (auto left = navigationItem()->leftBarButtonItem()) {
        left->setTitle(std::string(kSaveChanges));
        // The bar draws its buttons when the item is set.
        navigationItem()->setLeftBarButtonItem(left);
    }
    // The source moves to the new file at once, so the next APPLY builds on this render;
    // abandonRender moves it back to the list's front.
    m_videoURL = m_currentVideoURL;
}

// The shared end of a render, finished or not: flags cleared, any render cancelled and released,
// overlay and circle removed, touches back on.
void CarouselExampleViewController::endRender()
{
    m_rendering = false;
    m_applying = false;
    if (m_render) {
        m_render->cancel();
        m_render.reset();
    }
    if (m_filterView)
        m_filterView->removeFromSuperview();
    if (m_progressCircle)
        m_progressCircle->removeFromSuperview();
    setTouchesEnabled(true);
}

void CarouselExampleViewController::finishRender()
{
    endRender();
    plat::log("finished applying the new filter");
}

void CarouselExampleViewController::abandonRender(const std::optional<plat::Error>& error)
{
    endRender();
    // The version never became one: drop it; its file, if the render got
    // that far, goes with the cancelled render.
    if (!m_filteredVideos.empty() && m_filteredVideos.front() == m_currentVideoURL && m_filteredVideos.size() > 1)
        m_filteredVideos.erase(m_filteredVideos.begin());
    // The source goes back to the newest finished version, or the clip itself.
    m_videoURL = m_filteredVideos.front();
    if (error) {
        plat::logErrorf("Failed to apply the filter - %s", error->localizedDescription().c_str());
        auto alert = std::make_shared<plat::AlertView>(std::string(kApplyFailedTitle),
            plat::errorNamingUnreadableMovie(*error, m_videoURL.filename().string()).localizedDescription(),
            std::weak_ptr<plat::AlertViewDelegate>(), std::string("OK"));
        alert->show();
    }
}

void CarouselExampleViewController::undo()
{
    // A finger already on the button when APPLY was tapped lifts in vain.
    if (m_applying)
        return;
    // Fewer than two entries means only the clip is left, so there is nothing to undo.
    if (m_filteredVideos.size() < 2) {
        showNothingToUndo();
    } else {
        const auto newest = m_filteredVideos.front();
        if (m_filterView) {
            m_filterView->removeFromSuperview();
            m_filterView.reset();
        }
        m_filteredVideos.erase(m_filteredVideos.begin());
        // Decoded off the main loop at the preview's size; shown if this
        // version is still the newest when it comes.
        std::weak_ptr<CarouselExampleViewController> weakSelf = self();
        // Decoded at one second into the now-newest version; shown only if that version is still
        // the newest when it arrives, so a quicker second UNDO wins.
        const auto shown = m_filteredVideos.front();
        VideoViewController::decodeStill(shown, 1.0, VideoViewController::kLargestStill, [weakSelf, shown](plat::Image still, plat::Size) {
            auto screen = weakSelf.lock();
            if (screen && screen->m_videoPreview && !still.isEmpty() && !screen->m_filteredVideos.empty()
                && screen->m_filteredVideos.front() == shown)
                screen->m_videoPreview->setImage(still);
        });
        // The undone version's file is deleted at once; the clip itself is never the one removed,
        // since at least two entries were present.
        removeVersion(newest);
        m_videoURL = m_filteredVideos.front();
    }
    if (m_carousel)
        m_carousel->scrollToItemAtIndex(0, true);
}

void CarouselExampleViewController::setupFilePaths()
{
    // Two renders within a second would share a name; the later one moves on.
    const auto documents = plat::documentsDirectory();
    // The stamp comes from the current time and the documents folder, giving a name of the form
    // "Framewick" + stamp + ".m4v".
    std::string stamp = LenscrestViewController::clipStampFor(plat::Date::now(), documents);
    m_currentVideoURL = documents / ("Framewick" + stamp + ".m4v");
    // The new path becomes the front, making it the newest version before its file exists.
    m_filteredVideos.insert(m_filteredVideos.begin(), m_currentVideoURL);
}
