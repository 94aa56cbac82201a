#pragma once

#include "src/library/carousel/Carousel.hpp"

#include "platform/core/Error.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/ViewController.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class FxFilter;
class FxMovieRender;
class FxOutput;
class FxPicture;
class WkProgressCircleView;

namespace plat {
class BarButtonItem;
class Button;
class ImageView;
class Label;
class NavigationItem;
}

// The clip filter editor: a wheel of the 23 looks beside the clip's still.
// Resting on a look previews it on the still; applying renders the whole
// clip, sound unchanged, through it into a new clip file. Renders stack
// (each filters the newest version) and undo drops the newest. Leaving puts
// the newest version in the clip's place and removes the rest and the
// clip's poster, which the library then makes anew.
class CarouselExampleViewController : public plat::ViewController,
                                      public CarouselDataSource,
                                      public CarouselDelegate {
public:
    static constexpr const char* kInterfaceName = "CarouselExampleViewController";
    static constexpr const char* kNothingToUndo = "Nothing to undo";
    static constexpr const char* kSaveChanges = "Save Changes";
    static constexpr const char* kApplyFailedTitle = "Unable to apply the filter";
    static constexpr int kPhoneVisibleItems = 19;
    static constexpr int kPadVisibleItems = 12;
    static constexpr float kItemWidth = 70;
    // The least room kept between the render's progress circle and the bottom.
    static constexpr double kProgressCircleMargin = 8;

    // No clip: the screen only shows its wheel.
    explicit CarouselExampleViewController(std::optional<std::string> interfaceName = std::nullopt);
    // `videoURL`: the clip as a file URL string; `thumb`: its still, whose
    // size every rendered movie takes.
    CarouselExampleViewController(std::optional<std::string> interfaceName, plat::Image thumb, const std::string& videoURL);
    ~CarouselExampleViewController() override;
    std::string className() const override { return "CarouselExampleViewController"; }

    void setUp();
    void dismiss();

    void loadInterface(const std::string& name) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation orientation) override;

    // The carousel's data source and delegate.
    int numberOfItemsInCarousel(Carousel&) override;
    std::optional<int> numberOfVisibleItemsInCarousel(Carousel&) override;
    std::optional<std::shared_ptr<plat::View>> carouselViewForItemAtIndex(
        Carousel&, int index, std::shared_ptr<plat::View> view) override;
    std::optional<int> numberOfPlaceholdersInCarousel(Carousel&) override;
    std::optional<std::shared_ptr<plat::View>> carouselPlaceholderViewAtIndex(
        Carousel&, int index, std::shared_ptr<plat::View> view) override;
    std::optional<float> carouselItemWidth(Carousel&) override;
    std::optional<float> carouselItemAlphaForOffset(Carousel&, float offset) override;
    std::optional<plat::Transform3D> carouselItemTransformForOffset(
        Carousel&, float offset, const plat::Transform3D& baseTransform) override;
    std::optional<bool> carouselShouldWrap(Carousel&) override;
    void carouselDidEndScrollingAnimation(Carousel&) override;
    void carouselDidSelectItemAtIndex(Carousel&, int index) override;

    // Shows the still through `filter` in the preview.
    void applyFilterToThumb(const std::shared_ptr<FxOutput>& filter);
    // Stops the wheel and renders the clip through the look it then rests
    // on, which the label names ("Normal" renders nothing).
    void applyFilter();
    void continueWithFilterApplication();
    // A fresh filter for look `index`; sets the label.
    std::shared_ptr<FxOutput> setupFilter(int index);
    void undo();
    void setupFilePaths();

    bool isRendering() const { return m_rendering; }
    bool wrap() const { return m_wrap; }
    const std::vector<std::string>& items() const { return m_items; }
    const std::vector<plat::Image>& thumbnails() const { return m_thumbnails; }
    const plat::Image& thumbImage() const { return m_thumbImage; }
    // The clip's own size (turned, as shown), which every render takes; the
    // still's when not known. The still itself is only as large as shown.
    const plat::Size& clipSize() const { return m_clipSize; }
    void setClipSize(plat::Size size) { m_clipSize = size; }
    const std::filesystem::path& initialVideoURL() const { return m_initialVideoURL; }
    const std::filesystem::path& videoURL() const { return m_videoURL; }
    const std::filesystem::path& currentVideoURL() const { return m_currentVideoURL; }
    const std::vector<std::filesystem::path>& filteredVideos() const { return m_filteredVideos; }
    const std::shared_ptr<Carousel>& carousel() const { return m_carousel; }
    const std::shared_ptr<plat::ImageView>& videoPreview() const { return m_videoPreview; }
    const std::shared_ptr<plat::Label>& filterLabel() const { return m_filterLabel; }
    const std::shared_ptr<plat::Button>& applyButton() const { return m_applyButton; }
    const std::shared_ptr<plat::Button>& undoButton() const { return m_undoButton; }
    // The render under way, run off the main loop; none between renders.
    const std::shared_ptr<FxMovieRender>& render() const { return m_render; }
    // The file the last render read.
    const std::filesystem::path& renderSource() const { return m_renderSource; }
    // Over the still while a render runs: its frames, small, as they come.
    const std::shared_ptr<plat::ImageView>& filterView() const { return m_filterView; }
    const std::shared_ptr<FxPicture>& sourcePicture() const { return m_sourcePicture; }
    const std::shared_ptr<WkProgressCircleView>& progressCircle() const { return m_progressCircle; }

private:
    std::shared_ptr<CarouselExampleViewController> self();
    // The preview's frame by the still's aspect.
    void placePreview();
    void setTouchesEnabled(bool enabled);
    // Builds look `index`, labels it and shows it on the still.
    void previewLook(int index);
    // The look the label names; the one under the wheel before any is named.
    int namedLook() const;
    // An APPLY that renders nothing after all gives the touches back.
    void endApplying();
    // The render's views go and the screen takes touches again.
    void endRender();
    void finishRender();
    // Ends a render that did not complete: screen unlocked, the version dropped.
    void abandonRender(const std::optional<plat::Error>& error);
    void showNothingToUndo();
    std::shared_ptr<plat::Button> addButton(plat::View& parent, const plat::Rect& frame, const char* title,
        void (CarouselExampleViewController::*action)());

    bool m_wrap { true };
    std::vector<std::string> m_items;
    std::vector<plat::Image> m_thumbnails;
    // One size for every caption on the wheel, found when the first is made.
    std::optional<plat::Font> m_captionFont;
    plat::Image m_thumbImage;
    plat::Size m_clipSize;
    std::filesystem::path m_initialVideoURL;
    std::filesystem::path m_videoURL;
    std::filesystem::path m_currentVideoURL;
    std::vector<std::filesystem::path> m_filteredVideos;

    std::shared_ptr<Carousel> m_carousel;
    std::shared_ptr<plat::ImageView> m_videoPreview;
    std::shared_ptr<plat::Label> m_filterLabel;
    std::shared_ptr<plat::Button> m_applyButton;
    std::shared_ptr<plat::Button> m_undoButton;

    std::shared_ptr<FxMovieRender> m_render;
    std::filesystem::path m_renderSource;
    std::shared_ptr<plat::ImageView> m_filterView;
    std::shared_ptr<FxPicture> m_sourcePicture;
    std::shared_ptr<WkProgressCircleView> m_progressCircle;
    bool m_rendering { false };
    // From the APPLY tap to the render's end, the wait for the still
    // included: the screen takes no touches and the label stays.
    bool m_applying { false };
    std::optional<int> m_namedLook;
    bool m_stillPending { false };
    // APPLY tapped before the still came.
    bool m_applyWhenStillArrives { false };
};
