// Renders one sample picture through each look with the camera's own filter
// chains (on the GL context the application uses) and writes a PNG per look:
// the look-picker strip's thumbnails. scripts/make-artwork runs it.
//
//   look-thumbnails SAMPLE.png OUTPUT-FOLDER NAME-OF-LOOK-0 ... NAME-OF-LOOK-22
//
// Overlay looks read their pictures from the application's resources
// (LENSCREST_RESOURCES chooses the folder).

#include "platform/core/Files.hpp"
#include "platform/graphics/Image.hpp"
#include "src/camera/LookCatalogue.hpp"
#include "src/pipeline/FxOutput.hpp"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

int fail(const std::string& message)
{
    std::fprintf(stderr, "look-thumbnails: %s\n", message.c_str());
    return 1;
}

}

int main(int argc, char** argv)
{
    if (argc != 3 + LookCatalogue::kLookCount)
        return fail("usage: look-thumbnails SAMPLE.png OUTPUT-FOLDER and one file name for each of the "
            + std::to_string(LookCatalogue::kLookCount) + " looks, in look order");
    const std::filesystem::path samplePath = argv[1];
    const std::filesystem::path folder = argv[2];
    auto sample = plat::Image::fromFile(samplePath);
    if (!sample || sample->isEmpty())
        return fail("cannot read the sample picture " + samplePath.string());

    for (int index = 0; index < LookCatalogue::kLookCount; ++index) {
        const std::string name = argv[3 + index];
        // As the clip filter editor builds a look for a still: the overlay
        // picture is processed once the filter is attached to it.
        LookCatalogue::BuildOptions options;
        options.pictureProcessing = LookCatalogue::PictureProcessing::AfterAttaching;
        auto look = LookCatalogue::buildLook(index, options);
        auto filtered = look.filter ? look.filter->imageByFilteringImage(*sample) : std::nullopt;
        if (!filtered || filtered->isEmpty())
            return fail("look " + std::to_string(index) + " (" + name + ") rendered nothing");
        auto png = filtered->withScale(1, plat::ImageOrientation::Up).pngRepresentation();
        plat::Error error;
        if (!png || !plat::writeFileAtomically(folder / (name + ".png"), *png, &error))
            return fail("cannot write " + (folder / (name + ".png")).string() + ": " + error.localizedDescription());
    }
    return 0;
}
