/*
 * Checks the image step before picture uploads: TVRequest::resizeImageFromFileAtPath must scale a
 * JPEG so no side exceeds 640 pixels and turn it upright according to its EXIF orientation. It
 * must also refuse unreadable input without writing anything. Orientation is judged by redCorner,
 * which finds which corner of the decoded result is red. The upload tests then use the
 * TwitVidHostTest fixture to check that the scaled JPEG is what reaches FakeVideoHost, that its
 * temporary copy is removed afterwards, and that an undecodable picture fails before any request
 * goes out.
 */
#include "tests/src/social/twitvid/TwitVidTestSupport.hpp"

using namespace twitvidtest;

namespace {

enum class Corner {
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight
};

// Which corner of the written picture holds the red quarter.
std::optional<Corner> redCorner(const plat::Image& image)
{
    // Each probe sits one eighth of the way in from its corner. For 640x480 the probes are
    // (80,60), (559,60), (80,419) and (559,419).
    int w = image.pixelWidth();
    int h = image.pixelHeight();
    std::pair<Corner, std::pair<int, int>> probes[] = {
        { Corner::TopLeft, { w / 8, h / 8 } },
        { Corner::TopRight, { w - 1 - w / 8, h / 8 } },
        { Corner::BottomLeft, { w / 8, h - 1 - h / 8 } },
        { Corner::BottomRight, { w - 1 - w / 8, h - 1 - h / 8 } },
    };
    std::optional<Corner> found;
    for (auto& [corner, point] : probes) {
        if (graphicstest::looksRed(image.pixelAt(point.first, point.second))) {
            // More than one red probe, like none, yields nullopt, so the result names a corner
            // only when exactly one is red.
            if (found)
                return std::nullopt;
            found = corner;
        }
    }
    return found;
}

}

TEST(TVPictureTest, PicturesAreScaledToAtMost640AndTurnedUpright)
{
    // 1280x960 shrinks to 640x480, and 500x300 is left at its size, so there is no enlarging. EXIF
    // values 5 to 8 are the quarter-turn orientations, so width and height swap. The value 9,
    // which lies outside the EXIF range 1 to 8, is expected to be treated as upright.
    struct Case {
        int width, height;
        std::optional<int> exif;
        int expectedWidth, expectedHeight;
        Corner expectedRed;
    } cases[] = {
        { 1280, 960, std::nullopt, 640, 480, Corner::TopLeft },
        { 500, 300, std::nullopt, 500, 300, Corner::TopLeft },
        { 960, 1280, std::nullopt, 480, 640, Corner::TopLeft },
        { 1280, 960, 6, 480, 640, Corner::TopRight },
        { 1280, 960, 8, 480, 640, Corner::BottomLeft },
        { 1280, 960, 3, 640, 480, Corner::BottomRight },
        { 1280, 960, 2, 640, 480, Corner::TopRight },
        { 1280, 960, 4, 640, 480, Corner::BottomLeft },
        { 1280, 960, 5, 480, 640, Corner::TopLeft },
        { 1280, 960, 7, 480, 640, Corner::BottomRight },
        { 1280, 960, 9, 640, 480, Corner::TopLeft },
    };
    // One destination is overwritten by each case, so each decode reads only that case's output.
    auto destination = plat::temporaryDirectory() / "scaled.jpg";
    for (const auto& item : cases) {
        SCOPED_TRACE(testing::Message() << item.width << "x" << item.height << " exif " << item.exif.value_or(0));
        auto source = writeTestJpeg("source.jpg", item.width, item.height, item.exif);
        ASSERT_TRUE(TVRequest::resizeImageFromFileAtPath(source, destination));
        auto written = plat::readFile(destination);
        ASSERT_TRUE(written && plat::JpegCodec::isJpeg(*written));
        auto image = plat::JpegCodec::decode(*written);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), item.expectedWidth);
        EXPECT_EQ(image->pixelHeight(), item.expectedHeight);
        EXPECT_EQ(redCorner(*image), item.expectedRed);
    }
}

TEST(TVPictureTest, AnUndecodablePictureIsRefusedWithoutAFile)
{
    auto source = writeTestFile("broken.jpg", "\xFF\xD8\xFF not a picture");
    auto destination = plat::temporaryDirectory() / "never.jpg";
    EXPECT_FALSE(TVRequest::resizeImageFromFileAtPath(source, destination));
    // A missing source must be refused just as an undecodable one is.
    EXPECT_FALSE(TVRequest::resizeImageFromFileAtPath(plat::documentsDirectory() / "missing.jpg", destination));
    // After both refusals the destination must not exist, so neither call left a partial file.
    EXPECT_FALSE(std::filesystem::exists(destination));
}

using TVPictureUploadTest = TwitVidHostTest;

TEST_F(TVPictureUploadTest, ThePictureGoesUpScaledAndItsCopyIsRemoved)
{
    // A 1600x1200 photo with EXIF orientation 6 should arrive as 480x640: the long side becomes
    // 640 and the sides swap.
    auto request = keep(client->uploadPicWithMediaFileAtPath(writeTestJpeg("photo.jpg", 1600, 1200, 6).string(),
        std::string("Look"), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
        std::nullopt, std::string("Photo"), std::string("OAuth echo"), std::string("https://provider")));
    ASSERT_TRUE(request->tmpFilePath());
    EXPECT_EQ(request->tmpFilePath()->parent_path(), plat::temporaryDirectory());
    // The temporary copy is named from the process id and request id, which keeps concurrent
    // requests from sharing a file.
    EXPECT_EQ(request->tmpFilePath()->filename(), TwitVid::processID() + "-" + request->requestID() + ".jpg");
    EXPECT_TRUE(std::filesystem::exists(*request->tmpFilePath()));
    ASSERT_TRUE(waitForOutcome());
    ASSERT_EQ(delegate->replies.size(), 1u);
    // The copy must be removed by the time the reply has been delivered.
    EXPECT_FALSE(std::filesystem::exists(*request->tmpFilePath()));

    auto posts = host.posts();
    ASSERT_EQ(posts.size(), 1u);
    const MultipartPart* media = posts[0].body.part("media");
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(media->filename, "media.jpg");
    EXPECT_EQ(media->contentType, "image/jpeg");
    auto image = plat::JpegCodec::decode(plat::Data(media->content.begin(), media->content.end()));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 480);
    EXPECT_EQ(image->pixelHeight(), 640);
}

TEST_F(TVPictureUploadTest, AnUndecodablePictureFailsWithTheMediaErrorBeforeSending)
{
    auto broken = writeTestFile("broken.jpg", "GIF89a?");
    keep(client->uploadPicAndPostWithMediaFileAtPath(broken.string(), std::nullopt, std::nullopt, std::nullopt,
        std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt));
    ASSERT_TRUE(waitForOutcome());
    ASSERT_EQ(delegate->failures.size(), 1u);
    EXPECT_EQ(delegate->failures[0].domain, TVErrorMediaDomain);
    EXPECT_EQ(delegate->failures[0].code, 2000);
    // A count of zero shows the media error was raised before any request reached the host.
    EXPECT_EQ(host.attempts(), 0);
}
