/*
 * Holds the fixed table of looks and turns a look index into a ready filter object. Four constexpr
 * helpers fill only the fields each kind uses. lookAt guards every index lookup, and titleOf,
 * takesISOExposure and buildLook all go through it, so an index outside the table falls back to a
 * fixed result instead of reading past the array. buildLook switches on the look's kind to make an
 * exposure, colour, overlay-blend or effect filter; for overlays it also loads the picture that
 * overlayPictureName names and attaches it. exposureForISO maps an ISO label to an exposure value
 * without using the table.
 */
#include "src/camera/LookCatalogue.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "src/camera/CameraPictures.hpp"
#include "src/pipeline/FxCustomColor.hpp"
#include "src/pipeline/FxExposureFilter.hpp"
#include "src/pipeline/FxOverlayBlendFilter.hpp"
#include "src/pipeline/FxPicture.hpp"
#include "src/pipeline/FxPixellateFilter.hpp"
#include "src/pipeline/FxSketchFilter.hpp"
#include "src/pipeline/FxSobelEdgeDetectionFilter.hpp"
#include "src/pipeline/FxTiltShiftFilter.hpp"
#include "src/pipeline/FxUnsharpMaskFilter.hpp"

#include <array>
#include <cstdio>

namespace LookCatalogue {

namespace {

// Overlay pictures are numbered 0 to 7, and overlayPictureName turns any section outside that
// range into 0.
constexpr int kOverlaySections = 8;

constexpr GPUMatrix4x4 kIdentity { { 1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 1, 0 }, { 0, 0, 0, 1 } };
// Fourth vector of every colour matrix below, the same as the fourth vector of kIdentity.
constexpr GPUVector4 kAlphaKept { 0, 0, 0, 1 };
constexpr GPUMatrix4x4 kPortland { { 1.175f, 0.7523f, -1.109f, 0 }, { 0, 0.8194f, 0.2055f, 0 },
    { -0.2317f, -0.05189f, 0.6967f, 0 }, kAlphaKept };
constexpr GPUMatrix4x4 kManhattan { { 2, -0.64415f, 0.4712f, 0 }, { 0, 1, 0, 0 }, { -0.1482f, 0, 1.5f, 0 }, kAlphaKept };
constexpr GPUMatrix4x4 kSoCal { { 1.958f, 0.6586f, -1.253f, 0 }, { 0.4138f, 0.5499f, 0.1272f, 0 },
    { 0.1592f, -0.5342f, 1.7596f, 0 }, kAlphaKept };
constexpr GPUMatrix4x4 kWarTime { { 0.8699f, 0.1693f, -0.1566f, 0 }, { 0, 1, 0.05896f, 0 }, { 0, 0, 1, 0 }, kAlphaKept };
constexpr GPUMatrix4x4 kRomCom { { 1.228f, -0.00949f, 0, 0 }, { -0.1341f, 1, 0, 0 }, { -0.1534f, 0.06564f, 0.8154f, 0 },
    kAlphaKept };
constexpr GPUMatrix4x4 kSciFi { { 1.313f, -0.02064f, -0.2926f, 0 }, { 0.1594f, 1, -0.04148f, 0 },
    { 0.5469f, 0.071f, 1.039f, 0 }, kAlphaKept };
constexpr GPUMatrix4x4 kWestern { { 2.269f, -0.6394f, 0.1735f, 0 }, { 0.07005f, 1.102f, 0.0478f, 0 },
    { -0.2896f, -0.07466f, 0.9088f, 0 }, kAlphaKept };

// The off look carries zeroed colour values, no pattern, EffectKind::None and LookFlag::None;
// buildLook uses only its kind.
constexpr Look off(const char* title) { return { title, LookKind::Off, {}, nullptr, EffectKind::None, LookFlag::None }; }
// Every colour look gets LookFlag::CustomColor, whatever its values.
constexpr Look colour(const char* title, float saturation, float brightness, float contrast, const GPUMatrix4x4& matrix)
{
    return { title, LookKind::Colour, { saturation, brightness, contrast, matrix }, nullptr, EffectKind::None,
        LookFlag::CustomColor };
}
// Every overlay look gets LookFlag::Grad, including the island pictures as well as the ND ones.
constexpr Look overlay(const char* title, const char* pattern)
{
    return { title, LookKind::Overlay, {}, pattern, EffectKind::None, LookFlag::Grad };
}
// The flag is passed separately because it does not follow from the kind: Sobel edge detection and
// Sketch both set EdgeDetection.
constexpr Look effect(const char* title, EffectKind kind, LookFlag flag)
{
    return { title, LookKind::Effect, {}, nullptr, kind, flag };
}

// Stored by index: a new look goes at the end, and kLookCount counts it.
const auto kLooks = std::to_array<Look>({
    off("FILTER: OFF"),
    colour("FILTER: PORTLAND", 0.7174f, 0.1271f, 1.32f, kPortland),
    colour("FILTER: PARIS", 0, -0.1f, 0.8f, kIdentity),
    colour("FILTER: MANHATTAN", 0.7f, -0.1596f, 0.7878f, kManhattan),
    colour("FILTER: SO-CAL", 0.668f, 0.21f, 1, kSoCal),
    colour("FILTER: DETROIT", 0, 0.04016f, 2.339f, kIdentity),
    overlay("FILTER: FIJI", "fiji%i.jpg"),
    overlay("FILTER: Kauai", "kauai%i.jpg"),
    overlay("FILTER: KEY WEST", "keyWest%i.jpg"),
    overlay("FILTER: Maui", "maui%i.jpg"),
    overlay("FILTER: Oahu", "oahu%i.jpg"),
    overlay("FILTER: TRINIDAD", "trinidad%i.jpg"),
    effect("FILTER: TILT SHIFT", EffectKind::TiltShift, LookFlag::TiltShift),
    overlay("FILTER: ND Grad", "ndGrad%i.png"),
    overlay("FILTER: DOUBLE ND GRAD", "doubleND%i.jpg"),
    effect("FILTER: EDGE-DETECTION", EffectKind::SobelEdgeDetection, LookFlag::EdgeDetection),
    effect("FILTER: PIXELLATE", EffectKind::Pixellate, LookFlag::Pixellate),
    effect("FILTER: PRO MYST", EffectKind::UnsharpMask, LookFlag::ProMyst),
    colour("FILTER: WAR TIME", 0.3457f, 0.02993f, 1.304f, kWarTime),
    colour("FILTER: ROM-COM", 1, 0, 1, kRomCom),
    colour("FILTER: SCI-FI", 0.5441f, -0.0147f, 1.105f, kSciFi),
    colour("FILTER: WESTERN", 0.5147f, 0.01471f, 1.27f, kWestern),
    effect("FILTER: WAKING LIFE", EffectKind::Sketch, LookFlag::EdgeDetection),
});
// std::to_array takes its length from the initializer, so adding or removing a look without
// changing kLookCount stops the build.
static_assert(std::tuple_size_v<decltype(kLooks)> == kLookCount, "one look per index");

// buildLook calls this only for LookKind::Effect looks. EffectKind::None, or any value not listed,
// falls through to a plain FxFilter.
std::shared_ptr<FxOutput> makeEffect(EffectKind kind)
{
    switch (kind) {
    case EffectKind::TiltShift:
        return std::make_shared<FxTiltShiftFilter>();
    case EffectKind::SobelEdgeDetection:
        return std::make_shared<FxSobelEdgeDetectionFilter>();
    case EffectKind::Pixellate:
        return std::make_shared<FxPixellateFilter>();
    case EffectKind::UnsharpMask:
        return std::make_shared<FxUnsharpMaskFilter>();
    case EffectKind::Sketch:
        return std::make_shared<FxSketchFilter>();
    case EffectKind::None:
        break;
    }
    return std::make_shared<FxFilter>();
}

}

const std::array<Look, kLookCount>& looks() { return kLooks; }

// The range check comes before the size_t cast, so -1 returns nullptr instead of wrapping to a
// huge index.
const Look* lookAt(int index)
{
    if (index < 0 || index >= kLookCount)
        return nullptr;
    return &kLooks[static_cast<std::size_t>(index)];
}

std::string titleOf(int index)
{
    const Look* look = lookAt(index);
    // Index 7 gives "FILTER: Kauai"; index 23 or -1 gives kNoLookTitle.
    return look ? look->title : kNoLookTitle;
}

std::string overlayPictureName(const Look& look, int section)
{
    // A look without a pattern (off, colour, effect) yields an empty name.
    if (!look.overlayPattern)
        return {};
    if (section < 0 || section >= kOverlaySections)
        section = 0;
    std::string pattern(look.overlayPattern);
    const auto placeholder = pattern.find("%i");
    // Replaces the two characters of the first "%i" with the decimal section. For example, Kauai
    // at section 3 gives "kauai3.jpg", and at section 9 gives "kauai0.jpg".
    return pattern.replace(placeholder, 2, std::to_string(section));
}

bool takesISOExposure(int index)
{
    const Look* look = lookAt(index);
    // Index 12 (TILT SHIFT) and 17 (PRO MYST) give false. Index 0 gives true, and so does 30,
    // because a missing look counts as taking the exposure.
    return !look || (look->flag != LookFlag::TiltShift && look->flag != LookFlag::ProMyst);
}

float exposureForISO(std::string_view currentISO)
{
    constexpr std::pair<std::string_view, float> kExposures[] {
        { "100", -1.0f }, { "200", -0.5f }, { "400", 0.0f }, { "800", 0.5f }, { "1600", 1.0f }
    };
    // Matching is exact over the five entries, so "800" gives 0.5 but "800 " or "3200" gives 0.
    // Each doubling of the ISO adds 0.5.
    for (const auto& [iso, exposure] : kExposures) {
        if (currentISO == iso)
            return exposure;
    }
    return 0.0f;
}

BuiltLook buildLook(int index, const BuildOptions& options)
{
    BuiltLook built;
    // The title is set before the lookup, so the fallback below already carries kNoLookTitle.
    built.title = titleOf(index);
    const Look* look = lookAt(index);
    if (!look) {
        // Fallback for a bad index: one plain FxFilter serves as both filter and input. kind stays
        // at its default Effect and flag at None.
        auto plain = std::make_shared<FxFilter>();
        built.filter = plain;
        built.input = plain;
        return built;
    }
    built.kind = look->kind;
    built.flag = look->flag;
    switch (look->kind) {
    case LookKind::Off: {
        // The off look is the only one that sets isoFilter, and it is the same object as filter,
        // so the screen's ISO control drives the live filter.
        auto exposure = std::make_shared<FxExposureFilter>();
        built.filter = exposure;
        built.isoFilter = exposure;
        break;
    }
    case LookKind::Colour: {
        auto colourFilter = std::make_shared<FxCustomColor>();
        // Intensity stays at its initial 1 and exposure at 0.
        colourFilter->setSaturation(look->colour.saturation);
        colourFilter->setBrightness(look->colour.brightness);
        colourFilter->setContrast(look->colour.contrast);
        colourFilter->setColorMatrix(look->colour.colorMatrix);
        built.filter = colourFilter;
        break;
    }
    case LookKind::Overlay: {
        // If the picture is missing, only a warning is logged; the blend is still built around the
        // empty image.
        auto blend = std::make_shared<FxOverlayBlendFilter>();
        const auto name = overlayPictureName(*look, options.pictureSection);
        auto image = CameraPictures::pictureNamed(name);
        if (image.isEmpty())
            plat::logWarningf("missing overlay picture %s", name.c_str());
        built.picture = std::make_shared<FxPicture>(image, true);
        // The picture is the blend's first input; the camera comes second.
        if (options.pictureProcessing == PictureProcessing::BeforeAttaching) {
            // BeforeAttaching runs processImage before the blend is a target of the picture.
            built.picture->processImage();
            built.picture->addTarget(blend);
        } else {
            // AfterAttaching attaches first, so the blend is already a target when processImage
            // runs.
            built.picture->addTarget(blend);
            built.picture->processImage();
        }
        built.filter = blend;
        break;
    }
    case LookKind::Effect:
        // Effect filters keep their own initial values; the look's colour fields are not used.
        built.filter = makeEffect(look->effect);
        break;
    }
    // Gives the consumer view of the same object. A filter class that is not an FxInput leaves
    // input null.
    built.input = std::dynamic_pointer_cast<FxInput>(built.filter);
    return built;
}

}
