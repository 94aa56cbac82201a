// The camera screen's adjustment panel: the knobs, the wheel and the slider
// that tune the chosen look.
#include "src/camera/LenscrestViewController.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/ViewAnimation.hpp"
#include "src/camera/AspectTable.hpp"
#include "src/camera/LenscrestViewControllerInternal.hpp"
#include "src/camera/controls/KcKnob.hpp"
#include "src/camera/controls/RwRotaryWheel.hpp"
#include "src/camera/slider/SlSlider.hpp"
#include "src/pipeline/FxCustomColor.hpp"
#include "src/pipeline/FxPixellateFilter.hpp"
#include "src/pipeline/FxSobelEdgeDetectionFilter.hpp"
#include "src/pipeline/FxTiltShiftFilter.hpp"
#include "src/pipeline/FxUnsharpMaskFilter.hpp"
#include "src/widgets/WkImageViewCategory.hpp"

#include <cstdlib>
#include <limits>

using namespace LenscrestViewControllerInternal;

namespace {

constexpr double kPanelSlideDuration = 0.3;
constexpr double kWheelSlideDuration = 0.5;
constexpr int kWheelSections = 8;
const plat::Point kKnobWaiting { 580, 150 };
const plat::Point kSecondKnobWaiting { -100, 150 };
// Shown, the whole of each control is on the 480-point screen: a knob's
// 200-point ring reaches 92.5 points left and 107.5 right of its centre
// (the second knob's 102.5 left and 97.5 right), the wheel 100 either way.
const plat::Point kKnobShown { 368, 150 };
const plat::Point kSecondKnobShown { 107, 150 };
const plat::Point kWheelShown { 376, 150 };
const plat::Point kWheelGone { 580, 160 };
const plat::Rect kKnobGone { 555, 95, 150, 150 };

// Knobs tell which parameter they drive by their tag.
constexpr int kFirstKnobTag = 1;
constexpr int kSecondKnobTag = 2;

plat::Color greyKnobColour(double grey)
{
    return plat::Color::withWhite(float(grey));
}

}

// Builds one knob for the adjustment panel and adds it to the controller's view. The delegate
// pointer uses the shared_ptr aliasing constructor: it shares ownership with shared_from_this()
// while pointing at the KcControlDelegate base. shared_from_this() requires that a shared_ptr
// already owns the controller.
std::shared_ptr<KcKnob> LenscrestViewController::makeKnob(bool second)
{
    auto knob = KcKnob::createWithDelegate(std::shared_ptr<KcControlDelegate>(shared_from_this(), this));
    knob->setFrame({ 0, 0, 175, 175 });
    auto background = WkCategory::imageViewWithImageNamed(second ? "bg2.png" : "bg.png");
    background->setFrame({ 0, 0, 200, 200 });
    // The 200-point ring is centred off the 175-point knob's own centre of 87.5. The first knob's
    // ring sits 7.5 to the right (95), so it spans 92.5 left and 107.5 right. The second knob's
    // ring sits 2.5 to the left (85), so it spans 102.5 left and 97.5 right.
    background->setCenter(second ? plat::Point { 85, 85 } : plat::Point { 95, 85 });
    knob->addSubview(background);
    knob->setLabelOffset({ 80, 0 });
    // Only the first knob moves its label to x = -10. It keeps the y of 0 set just above.
    if (!second)
        knob->setLabelOffset({ -10, knob->labelOffset().y });
    knob->setBackgroundColor(plat::Color::clearColor());
    knob->setCutoutSize(200);
    knob->setValueArcWidth(65);
    knob->setBiDirectional(false);
    knob->setBackgroundColorAlpha(0.65f);
    view()->addSubview(knob);
    return knob;
}

// Toggles the panel. m_adjustments true means the panel is closed, so this call opens it. It opens
// only when a look other than index 0 is stored under "currentFilter". Otherwise the call falls
// through to the closing branch, which leaves m_adjustments true and the button reading
// ADJUSTMENTS.
void LenscrestViewController::showAdjustments()
{
    m_adjustmentView->setBackgroundColor(plat::Color::withWhite(0, 0.5));
    auto& defaults = standardDefaults();
    if (m_adjustments && defaults.integerForKey("currentFilter") != 0) {
        // One knob's set-up. The fields feed the KcKnob setters in build, and tag is what
        // controlValueDidChange reads.
        struct KnobSettings {
            plat::Color colour;
            float arcStartAngle;
            float min;
            float max;
            float value;
            float doubleTapValue;
            int tag;
        };
        const auto lightGrey = plat::Color::withWhite(0.8f);
        const auto black = plat::Color::withWhite(0);
        std::optional<KnobSettings> first;
        std::optional<KnobSettings> second;
        bool wantsWheel = false;
        // The first matching look flag wins, and the same order is used in controlValueDidChange.
        // The custom colour knob gets tag 0 because its branch there never reads the tag. The grad
        // look gets the wheel and no knob, and any other look gets neither.
        if (m_filterIsCustomColor) {
            first = KnobSettings { plat::Color::withRed(0.5f, 0, 0.5f), 0, 0.35f, 0.65f, 0.5f, 0.5f, 0 };
        } else if (m_filterIsTiltShift) {
            // Tilt shift: the first knob drives blur size over -1 to 5, starting and
            // double-tapping back to 2. The second drives focus fall-off over -0.2 to 0.6, with
            // its arc starting at 180.
            first = KnobSettings { lightGrey, 0, -1, 5, 2, 2, kFirstKnobTag };
            second = KnobSettings { black, 180, -0.2f, 0.6f, 0.2f, 0.2f, kSecondKnobTag };
        } else if (m_filterIsEdgeDetection) {
            first = KnobSettings { lightGrey, 0, 0.1f, 1.9f, 1, 0.5f, kFirstKnobTag };
        } else if (m_filterIsPixellate) {
            first = KnobSettings { lightGrey, 0, 0, 0.1f, 0.05f, 0.5f, kFirstKnobTag };
        } else if (m_filterIsGrad) {
            wantsWheel = true;
        } else if (m_filterIsProMyst) {
            first = KnobSettings { lightGrey, 0, 0, 2, 1, 1, kFirstKnobTag };
            second = KnobSettings { black, 180, 0, 2, 1, 0.2f, kSecondKnobTag };
        }
        // clampedIndex keeps m_aspectIndex inside m_aspectSizes before indexing; the size is only
        // logged here.
        if (m_filterIsTiltShift || m_filterIsProMyst) {
            const auto size = m_aspectSizes[std::size_t(AspectTable::clampedIndex(m_aspectIndex, int(m_aspectSizes.size())))];
            plat::logf("current size: %f, %f", size.width, size.height);
        }
        // Replaces the knob in slot with a fresh one. It configures the knob from settings and
        // parks it at its waiting point off-screen, so the animation below slides it in.
        auto build = [this](std::shared_ptr<KcKnob>& slot, bool isSecond, const KnobSettings& settings, plat::Point waiting) {
            // A knob replaced by a new opening has nothing left to do.
            if (slot)
                slot->removeFromSuperview();
            slot = makeKnob(isSecond);
            slot->setColor(settings.colour);
            // The second knob's label is made invisible with a clear colour.
            if (isSecond)
                slot->setLabelColor(plat::Color::clearColor());
            slot->setArcStartAngle(settings.arcStartAngle);
            slot->setMin(settings.min);
            slot->setMax(settings.max);
            slot->setValue(settings.value);
            slot->setDoubleTapValue(settings.doubleTapValue);
            slot->setTag(settings.tag);
            slot->setCenter(waiting);
        };
        if (first)
            build(m_knob, false, *first, kKnobWaiting);
        if (second)
            build(m_knob2, true, *second, kSecondKnobWaiting);
        // The wheel is rebuilt with kWheelSections on each opening. It is shared with the
        // controller the same way the knobs' delegate is, and parked at the first knob's waiting
        // point.
        if (wantsWheel) {
            if (m_wheel)
                m_wheel->removeFromSuperview();
            m_wheel = std::make_shared<RwRotaryWheel>(plat::Rect { 0, 0, 200, 200 },
                std::shared_ptr<RwRotaryProtocol>(shared_from_this(), this), kWheelSections);
            m_wheel->setCenter(kKnobWaiting);
            view()->addSubview(m_wheel);
        }
        // Only the controls built in this opening are moved. The captured booleans say which ones
        // were built, so a knob left over from an earlier look stays where it was.
        plat::ViewAnimation::animate(kPanelSlideDuration, 0, plat::ViewAnimation::CurveEaseIn,
            [this, hasFirst = first.has_value(), hasSecond = second.has_value(), wantsWheel] {
                if (hasFirst)
                    m_knob->setCenter(kKnobShown);
                if (hasSecond)
                    m_knob2->setCenter(kSecondKnobShown);
                if (wantsWheel) {
                    view()->addSubview(m_wheel);
                    m_wheel->setCenter(kWheelShown);
                }
            });
        // From here the panel counts as open, and the next call closes it.
        m_adjustments = false;
        m_adjustmentButton->setTitle(std::string("CLOSE"), plat::Control::Normal);
        return;
    }

    m_adjustmentButton->setTitle(std::string("ADJUSTMENTS"), plat::Control::Normal);
    // The first knob leaves by frame rather than by centre. kKnobGone puts its origin at x 555 and
    // shrinks it from 175 to 150 points as it slides off. The null checks cover controls that were
    // never built.
    plat::ViewAnimation::animate(kPanelSlideDuration, 0, plat::ViewAnimation::CurveEaseIn, [this] {
        if (m_knob2)
            m_knob2->setCenter(kSecondKnobWaiting);
        if (m_knob)
            m_knob->setFrame(kKnobGone);
    });
    // The wheel slides out more slowly (0.5 s) than the knobs (0.3 s).
    plat::ViewAnimation::animate(kWheelSlideDuration, 0, plat::ViewAnimation::CurveEaseIn, [this] {
        if (m_wheel)
            m_wheel->setCenter(kWheelGone);
    });
    changeFocus();
    m_adjustments = true;
}

// Applies a knob's value to the current look's filter and recolours the knob. The filter is only
// set when m_filter casts to that look's filter type, but the knob is recoloured either way.
void LenscrestViewController::controlValueDidChange(float value, KcControl& sender)
{
    const double v = value;
    if (m_filterIsCustomColor) {
        if (auto colour = std::dynamic_pointer_cast<FxCustomColor>(m_filter)) {
            // 0.5 gives back the look's own values.
            colour->setIntensity(float(v + 0.5));
            colour->setSaturation(float(2.0 * double(m_saturation) * v));
            colour->setContrast(float(2.0 * v * double(m_contrast)));
            colour->setBrightness(float(2.0 * double(m_brightness) * v));
        }
        // The colour goes from red 0 and blue 0.9 at v = 0.35 to red 0.9 and blue 0 at v = 0.65.
        sender.setColor(plat::Color::withRed(float(3 * v - 1.05), 0, float(1.95 - 3 * v)));
    } else if (m_filterIsTiltShift) {
        auto tiltShift = std::dynamic_pointer_cast<FxTiltShiftFilter>(m_filter);
        if (sender.tag() == kFirstKnobTag) {
            if (tiltShift)
                tiltShift->setBlurSize(value);
            // Blur -1 to 5 maps to grey 0 to 1; for example, the start value 2 gives 0.5.
            sender.setColor(greyKnobColour((v + 1) / 6));
        } else if (sender.tag() == kSecondKnobTag) {
            if (tiltShift)
                tiltShift->setFocusFallOffRate(value);
            // Fall-off -0.2 to 0.6 maps to grey 1 down to 0; for example, 0.2 gives 0.5.
            sender.setColor(greyKnobColour(1 - 1.25 * (v + 0.2)));
        }
    } else if (m_filterIsEdgeDetection) {
        if (auto edges = std::dynamic_pointer_cast<FxSobelEdgeDetectionFilter>(m_filter)) {
            // Both factors are the current aspect size scaled by v. At v = 1 they equal the
            // frame's height and width.
            const auto size = m_aspectSizes[std::size_t(AspectTable::clampedIndex(m_aspectIndex, int(m_aspectSizes.size())))];
            edges->setImageHeightFactor(float(size.height * v));
            edges->setImageWidthFactor(float(size.width * v));
        }
        // The range 0.1 to 1.9 gives grey 0.05 to 0.95.
        sender.setColor(greyKnobColour(0.5 * v));
    } else if (m_filterIsPixellate) {
        if (auto pixellate = std::dynamic_pointer_cast<FxPixellateFilter>(m_filter))
            pixellate->setFractionalWidthOfAPixel(value);
        // The range 0 to 0.1 is stretched to grey 0 to 1.
        sender.setColor(greyKnobColour(10 * v));
    } else if (m_filterIsProMyst) {
        auto unsharp = std::dynamic_pointer_cast<FxUnsharpMaskFilter>(m_filter);
        if (sender.tag() == kFirstKnobTag) {
            if (unsharp)
                unsharp->setBlurSize(value);
            // Both Pro Myst knobs run from 0 to 2, so 0.5 * v gives grey 0 to 1.
            sender.setColor(greyKnobColour(0.5 * v));
        } else if (sender.tag() == kSecondKnobTag) {
            if (unsharp)
                unsharp->setIntensity(value);
            sender.setColor(greyKnobColour(0.5 * v));
        }
    }
}

// Only a new section value rebuilds the look with the new rotation. Repeats of the current value
// are just logged.
void LenscrestViewController::wheelDidChangeValue(int value)
{
    if (value != m_currentFilterRotation) {
        m_currentFilterRotation = value;
        // The rebuild this causes leaves the panel open.
        m_updatesShouldRemove = false;
        setupFilter();
    }
    plat::logf("wheel changed to %i", value);
}

// Any position puts the slider into its loading state. Positions 0 to 2 are also logged.
void LenscrestViewController::sliderDidSelect(SlSlider& slider, int position)
{
    slider.setLoading(true);
    switch (position) {
    case 0: plat::log("invoked: left"); break;
    case 1: plat::log("invoked: center"); break;
    case 2: plat::log("invoked: right"); break;
    default: break;
    }
}
