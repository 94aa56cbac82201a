#include "platform/ui/VideoEditorController.hpp"
#include "platform/core/Files.hpp"
#include "platform/media/Asset.hpp"
#include "platform/media/AssetReader.hpp"
#include "platform/media/AssetReaderTrackOutput.hpp"

#include "tests/platform/media/MovieTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

using plat::VideoEditorController;

namespace {

class EditRecorder : public plat::VideoEditorControllerDelegate {
public:
    std::optional<std::filesystem::path> saved;
    std::optional<plat::Error> failed;
    int cancelled { 0 };
    void didSaveEditedVideoToPath(VideoEditorController&, const std::filesystem::path& path) override { saved = path; }
    void didFailWithError(VideoEditorController&, const plat::Error& error) override { failed = error; }
    void videoEditorControllerDidCancel(VideoEditorController&) override { ++cancelled; }
};

int videoFrames(const std::filesystem::path& path)
{
    auto asset = plat::Asset::createWithURL(path);
    auto tracks = asset->tracksWithMediaType(plat::MediaType::Video);
    if (tracks.empty())
        return 0;
    auto reader = plat::AssetReader::create(asset);
    auto output = plat::AssetReaderTrackOutput::create(tracks.front(), plat::AssetReaderOutputSettings {});
    reader->addOutput(output);
    reader->startReading();
    int count = 0;
    while (output->copyNextSampleBuffer())
        ++count;
    return count;
}

}

TEST(VideoEditorController, SavingCopiesTheChosenRangeIntoANewMovieWithItsMetadata)
{
    auto source = lctest::testHome() / "clip.m4v";
    mediatest::TestMovie recipe;
    recipe.frames = 72;
    recipe.audioBuffers = 130;
    recipe.metadata = { { plat::kMetadataKeySpaceCommon, "description", "{\"ISO\":\"ISO 400\"}" } };
    ASSERT_TRUE(mediatest::writeTestMovie(source, recipe));
    ASSERT_TRUE(VideoEditorController::canEditVideoAtPath(source));

    auto recorder = std::make_shared<EditRecorder>();
    auto editor = std::make_shared<VideoEditorController>();
    editor->setDelegate(recorder);
    editor->setVideoPath(source);
    editor->setTrimRange(2.0, 2.5);
    editor->save();
    EXPECT_FALSE(recorder->saved) << "reported on the run loop";
    lctest::pumpUntil([&] { return recorder->saved || recorder->failed; });
    ASSERT_TRUE(recorder->saved) << (recorder->failed ? recorder->failed->domain : "");
    EXPECT_EQ(recorder->saved->parent_path(), plat::temporaryDirectory());
    EXPECT_EQ(recorder->saved->extension(), ".MOV");

    int frames = videoFrames(*recorder->saved);
    EXPECT_GE(frames, 12) << "the half second asked for";
    EXPECT_LE(frames, 61) << "from the key frame before two seconds to two and a half";
    EXPECT_LT(frames, videoFrames(source));
    auto trimmed = plat::Asset::createWithURL(*recorder->saved);
    EXPECT_LE(trimmed->duration().seconds(), 2.6);
    EXPECT_FALSE(trimmed->tracksWithMediaType(plat::MediaType::Audio).empty());
    auto metadata = trimmed->commonMetadata();
    ASSERT_EQ(metadata.size(), 1u);
    EXPECT_EQ(metadata[0].value, "{\"ISO\":\"ISO 400\"}");
    EXPECT_TRUE(std::filesystem::exists(source)) << "the original stays";
}

TEST(VideoEditorController, WhatCannotBeReadFailsThroughTheDelegate)
{
    auto text = lctest::testHome() / "notes.m4v";
    ASSERT_TRUE(plat::writeFileAtomically(text, std::string_view("not a movie")));
    EXPECT_FALSE(VideoEditorController::canEditVideoAtPath(text));
    EXPECT_FALSE(VideoEditorController::canEditVideoAtPath(lctest::testHome() / "gone.m4v"));

    auto recorder = std::make_shared<EditRecorder>();
    auto editor = std::make_shared<VideoEditorController>();
    editor->setDelegate(recorder);
    editor->setVideoPath(text);
    editor->save();
    lctest::pumpUntil([&] { return recorder->saved || recorder->failed; });
    EXPECT_TRUE(recorder->failed);
    EXPECT_FALSE(recorder->saved);
    for (auto& entry : std::filesystem::directory_iterator(plat::temporaryDirectory()))
        ADD_FAILURE() << "left behind: " << entry.path();
    editor->cancel();
    EXPECT_EQ(recorder->cancelled, 1);
}
