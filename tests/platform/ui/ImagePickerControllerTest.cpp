#include "platform/ui/ImagePickerController.hpp"
#include "platform/core/Files.hpp"
#include "platform/ui/SavedPhotosAlbum.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

using plat::ImagePickerController;

namespace {

class PickRecorder : public plat::ImagePickerControllerDelegate {
public:
    std::vector<plat::Value> picked;
    int cancelled { 0 };
    void didFinishPickingMediaWithInfo(ImagePickerController&, const plat::Value& info) override { picked.push_back(info); }
    void imagePickerControllerDidCancel(ImagePickerController&) override { ++cancelled; }
};

void put(const std::filesystem::path& path, std::string_view bytes)
{
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(plat::writeFileAtomically(path, bytes));
}

}

TEST(ImagePickerController, OffersTheAlbumsMoviesAndHandsOutACopyOfThePickedOne)
{
    auto album = plat::savedPhotosAlbumDirectory();
    put(album / "b.m4v", "second movie");
    put(album / "a.mov", "first movie");
    put(album / "c.jpg", "picture");
    put(album / "notes.txt", "not media");

    auto recorder = std::make_shared<PickRecorder>();
    auto picker = std::make_shared<ImagePickerController>();
    picker->setDelegate(recorder);
    picker->setSourceType(ImagePickerController::SourceType::SavedPhotosAlbum);
    picker->setMediaTypes({ ImagePickerController::kMediaTypeMovie });
    auto items = picker->items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].filename(), "a.mov");
    EXPECT_FALSE(picker->pickItemAtIndex(2));

    ASSERT_TRUE(picker->pickItemAtIndex(1));
    ASSERT_EQ(recorder->picked.size(), 1u);
    auto& info = recorder->picked[0];
    EXPECT_EQ(info[ImagePickerController::kMediaTypeKey].stringValue(), "public.movie");
    std::filesystem::path copy = *info[ImagePickerController::kMediaURLKey].stringValue();
    EXPECT_EQ(copy.parent_path(), plat::temporaryDirectory());
    auto bytes = plat::readFile(copy);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "second movie");

    picker->setMediaTypes({ ImagePickerController::kMediaTypeImage, ImagePickerController::kMediaTypeMovie });
    EXPECT_EQ(picker->items().size(), 3u);
    picker->cancel();
    EXPECT_EQ(recorder->cancelled, 1);
    EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(ImagePickerController::SourceType::Camera));
}

TEST(SavedPhotosAlbum, SavingAVideoCopiesItInUnderANewNameAndReportsLater)
{
    auto clip = plat::documentsDirectory() / "clip.m4v";
    put(clip, "movie bytes");
    std::vector<std::string> outcomes;
    auto completion = [&](const std::filesystem::path& path, const std::optional<plat::Error>& error) {
        outcomes.push_back(path.filename().string() + (error ? " failed" : " saved"));
    };
    plat::saveVideoAtPathToSavedPhotosAlbum(clip, completion);
    plat::saveVideoAtPathToSavedPhotosAlbum(clip, completion);
    plat::saveVideoAtPathToSavedPhotosAlbum(plat::documentsDirectory() / "gone.m4v", completion);
    EXPECT_TRUE(outcomes.empty()) << "reported on the run loop";
    lctest::pumpUntil([&] { return outcomes.size() == 3; });
    EXPECT_EQ(outcomes, (std::vector<std::string> { "clip.m4v saved", "clip.m4v saved", "gone.m4v failed" }));
    auto items = plat::savedPhotosAlbumItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].filename(), "clip-1.m4v");
    EXPECT_EQ(items[1].filename(), "clip.m4v");
    auto bytes = plat::readFile(items[0]);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "movie bytes");
}
