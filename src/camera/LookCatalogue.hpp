#pragma once

#include "src/pipeline/GPUMatrix4x4.hpp"

#include <array>
#include <memory>
#include <string>
#include <string_view>

class FxInput;
class FxOutput;
class FxPicture;

// The 23 looks by index ("currentFilter"), the one table of them for the
// camera screen and the clip filter editor, and the builder of a look's
// filter (and overlay picture) that both use.
namespace LookCatalogue {

inline constexpr int kLookCount = 23;
// The title shown for an index no look has.
inline constexpr const char* kNoLookTitle = "Filters Off";

enum class LookKind {
    // An exposure filter that the ISO control drives.
    Off,
    // FxCustomColor with the look's values.
    Colour,
    // A picture multiplied over the camera by FxOverlayBlendFilter.
    Overlay,
    // A filter class with its own initial values.
    Effect,
};

enum class EffectKind {
    None,
    TiltShift,
    SobelEdgeDetection,
    Pixellate,
    UnsharpMask,
    Sketch
};

// The camera screen's boolean that is set while the look is current.
enum class LookFlag {
    None,
    CustomColor,
    Grad,
    TiltShift,
    EdgeDetection,
    Pixellate,
    ProMyst
};

struct ColourValues {
    float saturation { 0 };
    float brightness { 0 };
    float contrast { 0 };
    GPUMatrix4x4 colorMatrix;
};

struct Look {
    // The look button's text, with its mixed capitals ("FILTER: Kauai").
    const char* title;
    LookKind kind;
    ColourValues colour;
    // Overlay looks: the picture's file name with "%i" for the wheel section 0–7.
    const char* overlayPattern;
    EffectKind effect;
    LookFlag flag;
};

const std::array<Look, kLookCount>& looks();
// Nothing outside 0–22.
const Look* lookAt(int index);
// The look's title, or "Filters Off" outside 0–22.
std::string titleOf(int index);
// "fiji5.jpg" for FIJI at section 5; sections outside 0–7 read as 0.
std::string overlayPictureName(const Look& look, int section);
// TILT SHIFT and PRO MYST keep their picture whatever the ISO says.
bool takesISOExposure(int index);
// "100"…"1600" as −1…1; any other text changes nothing (0).
float exposureForISO(std::string_view currentISO);

enum class PictureProcessing {
    BeforeAttaching,
    AfterAttaching
};

struct BuildOptions {
    // The adjustments wheel's section, which picks the overlay picture.
    int pictureSection { 0 };
    PictureProcessing pictureProcessing { PictureProcessing::BeforeAttaching };
};

struct BuiltLook {
    // The look's filter as a producer and as a consumer (the same object).
    std::shared_ptr<FxOutput> filter;
    std::shared_ptr<FxInput> input;
    // Overlay looks: the picture, already attached as the filter's first input.
    std::shared_ptr<FxPicture> picture;
    // The off look's exposure filter, which the screen keeps as its ISO filter.
    std::shared_ptr<FxOutput> isoFilter;
    std::string title;
    LookKind kind { LookKind::Effect };
    LookFlag flag { LookFlag::None };
};

// A fresh filter with the catalogue's values; outside 0–22 a plain FxFilter
// titled "Filters Off", wired like an effect. On the GL context's thread.
BuiltLook buildLook(int index, const BuildOptions& options = {});

}
