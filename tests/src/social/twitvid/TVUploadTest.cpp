/*
 * Checks chunked video uploads against FakeVideoHost: chunk size by network type, halving after a
 * failed attempt, resuming from an offset, progress reports, retry limits, and replies that cannot
 * be used. recordClip writes a real movie that compresses poorly, so the main test has several
 * cellular chunks. echoAuthorization produces a real OAuth header to be passed through unchanged.
 * Helpers from the shared support header (uploadClip, waitForOutcome, useFlags, writeTestFile,
 * randomBytes) drive the client. partText and mediaLength read a logged Post.
 */
#include "src/social/oauthconsumer/OcMutableURLRequest.hpp"
#include "tests/platform/media/MovieTestSupport.hpp"
#include "tests/src/social/twitvid/TwitVidTestSupport.hpp"

#include <random>

using namespace twitvidtest;

namespace {

// The first chunk size is 512 KiB (524288 bytes) on cellular and 5 MiB (5242880 bytes) on Wi-Fi.
// The tests expect it to halve after each failed attempt.
constexpr std::uint64_t kCellularChunk = 512 * 1024;
constexpr std::uint64_t kWiFiChunk = 5 * 1024 * 1024;

std::string partText(const FakeVideoHost::Post& post, const std::string& name)
{
    const MultipartPart* part = post.body.part(name);
    return part ? part->content : "<none>";
}

std::size_t mediaLength(const FakeVideoHost::Post& post)
{
    const MultipartPart* part = post.body.part("media");
    return part ? part->content.size() : 0;
}

// A recorded clip with sound, a couple of MiB: the camera's test pattern
// under grain, which the encoder cannot squeeze away.
std::filesystem::path recordClip()
{
    auto path = plat::documentsDirectory() / "Framewick1212174500.m4v";
    // 60 frames at 30 fps make two seconds of video.
    constexpr int kWidth = 480, kHeight = 360, kFrames = 60, kFramesPerSecond = 30, kAudioBuffers = 88;
    auto writer = plat::AssetWriter::create(path, plat::kFileTypeQuickTimeMovie);
    EXPECT_TRUE(writer);
    if (!writer)
        return path;
    auto video = plat::AssetWriterInput::createVideo({ plat::kVideoCodecH264, kWidth, kHeight });
    auto adaptor = plat::AssetWriterInputPixelBufferAdaptor::create(video, { plat::PixelFormat::BGRA32, kWidth, kHeight });
    auto audio = plat::AssetWriterInput::createAudio(mediatest::monoAacSettings());
    writer->addInput(video);
    writer->addInput(audio);
    EXPECT_TRUE(writer->startWriting());
    writer->startSessionAtSourceTime(plat::MediaTime::make(0, kFramesPerSecond));
    // The grain comes from a generator with a fixed seed, so every run writes the same frames and
    // the file size checks hold from run to run.
    std::mt19937 grain(11);
    int frame = 0;
    video->requestMediaDataWhenReadyOnMainQueue([&] {
        if (frame == kFrames)
            return video->markAsFinished();
        auto buffer = mediatest::patternFrame(kWidth, kHeight, std::uint64_t(frame));
        buffer->lockBaseAddress();
        for (int y = 0; y < kHeight; ++y) {
            std::uint8_t* row = buffer->baseAddress() + y * buffer->bytesPerRow();
            // In each BGRA pixel the fourth byte is left alone. The other three are halved and
            // given noise of 0 to 127, which keeps them within 0 to 254.
            for (int x = 0; x < kWidth * 4; ++x)
                if (x % 4 != 3)
                    row[x] = static_cast<std::uint8_t>(row[x] / 2 + grain() % 128);
        }
        buffer->unlockBaseAddress();
        adaptor->appendPixelBuffer(buffer, plat::MediaTime::make(frame, kFramesPerSecond));
        ++frame;
    });
    int sound = 0;
    audio->requestMediaDataWhenReadyOnMainQueue([&] {
        if (sound == kAudioBuffers)
            return audio->markAsFinished();
        audio->appendSampleBuffer(mediatest::toneBuffer(sound++));
    });
    // This waits until both inputs have marked themselves finished before the file is finalized.
    lctest::pumpUntil([&] { return video->isFinished() && audio->isFinished(); }, 60);
    EXPECT_TRUE(writer->finishWriting());
    return path;
}

std::string echoAuthorization()
{
    OcMutableURLRequest verify(*plat::URL::create("https://api.twitter.com/1/account/verify_credentials.json"),
        std::make_shared<OcConsumer>("consumer-key", "consumer-secret"), std::make_shared<OcToken>("token-key", "token-secret"),
        std::nullopt, nullptr);
    verify.prepare();
    // The header belongs to a prepared verify_credentials request, so the test can demand that
    // each upload carries it unchanged.
    return verify.valueForHTTPHeaderField("Authorization").value_or("");
}

enum class MidUploadFailure {
    ServerError,
    ConnectionCut
};

class ClipUploadTest : public TwitVidHostTest, public ::testing::WithParamInterface<MidUploadFailure> { };

}

TEST_P(ClipUploadTest, ClipGoesUpInCellularChunksAndResumesAfterAFailureInTheMiddle)
{
    useFlags(kCellularFlags);
    auto clipPath = recordClip();
    std::string clip = readWholeFile(clipPath);
    // More than four 512 KiB chunks guarantees two full chunks and the failed third attempt, plus
    // several at 256 KiB after it.
    ASSERT_GT(clip.size(), 4 * kCellularChunk);
    ASSERT_LT(clip.size(), 12 * kCellularChunk);
    // A remainder after two chunks that is not a whole number of 256 KiB chunks leaves the last
    // post short, which the check on posts.back() relies on.
    ASSERT_NE((clip.size() - 2 * kCellularChunk) % (kCellularChunk / 2), 0u);
    // Attempt 3 either gets HTTP 500 back or has its body cut. Only the 500 case reaches upload()
    // and is logged.
    if (GetParam() == MidUploadFailure::ServerError)
        host.failAttemptWithStatus(3, 500);
    else
        host.cutAttempt(3);

    std::string authorization = echoAuthorization();
    ASSERT_TRUE(authorization.starts_with("OAuth "));
    uploadClip(clipPath, 0, authorization);
    ASSERT_TRUE(waitForOutcome());

    ASSERT_TRUE(delegate->failures.empty()) << delegate->failures[0].localizedDescription();
    ASSERT_EQ(delegate->replies.size(), 1u);
    EXPECT_EQ(delegate->replies[0].get("media_url"), plat::Value(FakeVideoHost::kMediaURL));
    EXPECT_EQ(host.storedFile(), clip);
    EXPECT_EQ(host.bytesAccepted(), clip.size());

    auto posts = host.posts();
    // Attempts 1 to 3 at 512 KiB (the third lost), the rest at 256 KiB.
    std::uint64_t expectedPosts = 2 + (clip.size() - 2 * kCellularChunk + kCellularChunk / 2 - 1) / (kCellularChunk / 2);
    if (GetParam() == MidUploadFailure::ServerError)
        ++expectedPosts;
    // For a 3,000,000-byte clip: 3,000,000 − 1,048,576 = 1,951,424, divided by 262,144 and rounded
    // up is 8, so there are 10 logged posts, 11 with the 500. Attempts always include the third,
    // so there are 11 either way.
    ASSERT_EQ(posts.size(), expectedPosts);
    EXPECT_EQ(host.attempts(), 2 + int((clip.size() - 2 * kCellularChunk + kCellularChunk / 2 - 1) / (kCellularChunk / 2)) + 1);
    std::uint64_t offset = 0;
    for (const auto& post : posts) {
        SCOPED_TRACE(post.attempt);
        EXPECT_EQ(post.path, "/api/upload");
        EXPECT_TRUE(post.chunked);
        EXPECT_FALSE(post.contentLength);
        ASSERT_TRUE(post.body.closed);
        // Attempts 1 to 3 use 512 KiB. The loss of the third halves every later chunk.
        std::uint64_t chunk = post.attempt <= 3 ? kCellularChunk : kCellularChunk / 2;
        EXPECT_EQ(partText(post, "chunksize"), std::to_string(chunk));
        EXPECT_EQ(partText(post, "totalsize"), std::to_string(clip.size()));
        EXPECT_EQ(partText(post, "x_verify_credentials_authorization"), authorization);
        EXPECT_EQ(partText(post, "x_auth_service_provider"), "https://api.twitter.com/1/account/verify_credentials.json");
        EXPECT_EQ(partText(post, "source"), "Framewick");
        EXPECT_EQ(partText(post, "sendToTwitter"), "0");
        EXPECT_EQ(partText(post, "title"), "Evening");
        EXPECT_EQ(post.body.part("token"), nullptr);
        // The first post has no media id yet, and each later one sends back the id from the host's
        // reply.
        EXPECT_EQ(partText(post, "media_id"), post.attempt == 1 ? "<none>" : FakeVideoHost::kMediaID);
        const MultipartPart* media = post.body.part("media");
        ASSERT_NE(media, nullptr);
        EXPECT_EQ(media->filename, "media.mp4");
        EXPECT_EQ(media->contentType, "video/mp4");
        // The failed third post carries the same offset as the one after it, because the host
        // stored nothing from it.
        EXPECT_EQ(post.storedAt, offset);
        EXPECT_EQ(mediaLength(post), std::min<std::uint64_t>(chunk, clip.size() - offset));
        if (post.attempt != 3)
            offset += mediaLength(post);
    }
    EXPECT_LT(mediaLength(posts.back()), kCellularChunk / 2);
    // Progress never counts past the file and ends with all of it held.
    ASSERT_FALSE(delegate->progress.empty());
    for (const auto& progress : delegate->progress) {
        EXPECT_LE(progress.totalBytesSent, clip.size());
        EXPECT_EQ(progress.totalBytesExpected, clip.size());
    }
    EXPECT_EQ(delegate->progress.back().totalBytesSent, clip.size());
}

INSTANTIATE_TEST_SUITE_P(, ClipUploadTest, ::testing::Values(MidUploadFailure::ServerError, MidUploadFailure::ConnectionCut),
    [](const auto& info) { return info.param == MidUploadFailure::ServerError ? "ServerError" : "ConnectionCut"; });

using TVUploadTest = TwitVidHostTest;

TEST_F(TVUploadTest, WiFiSendsFiveMiBChunks)
{
    // With no useFlags call the fixture is expected to send 5 MiB chunks, so 5 MiB plus 300000
    // bytes takes exactly two posts.
    std::string file = randomBytes(kWiFiChunk + 300000);
    uploadClip(writeTestFile("big.m4v", file));
    ASSERT_TRUE(waitForOutcome());
    ASSERT_EQ(delegate->replies.size(), 1u);
    auto posts = host.posts();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(mediaLength(posts[0]), kWiFiChunk);
    EXPECT_EQ(mediaLength(posts[1]), 300000u);
    for (const auto& post : posts)
        EXPECT_EQ(partText(post, "chunksize"), "5242880");
    EXPECT_EQ(host.storedFile(), file);
}

TEST_F(TVUploadTest, ACallWithoutMediaEndsWithTheClosingLine)
{
    host.setOtherReply("<rsp stat=\"ok\"><user_id>42</user_id></rsp>");
    keep(client->getIdWithXVerifyCredentialsAuthorization(std::string("OAuth x"), std::string("https://provider")));
    ASSERT_TRUE(waitForOutcome());
    ASSERT_EQ(delegate->replies.size(), 1u);
    EXPECT_EQ(delegate->replies[0].get("user_id"), plat::Value("42"));
    auto posts = host.posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_TRUE(posts[0].body.closed);
    EXPECT_TRUE(posts[0].chunked);
    // Without media only three parts are sent, and no chunk or token fields appear.
    EXPECT_EQ(posts[0].body.parts.size(), 3u);
    for (const char* absent : { "media", "totalsize", "chunksize", "token" })
        EXPECT_EQ(posts[0].body.part(absent), nullptr) << absent;
    EXPECT_EQ(partText(posts[0], "x_verify_credentials_authorization"), "OAuth x");
    // Without media the progress counts the whole body.
    ASSERT_FALSE(delegate->progress.empty());
    const auto& last = delegate->progress.back();
    EXPECT_EQ(last.bytesSent, last.totalBytesExpected);
    EXPECT_EQ(last.totalBytesSent, last.totalBytesExpected);
    EXPECT_EQ(last.bytesExpected, last.totalBytesExpected);
    EXPECT_GT(last.totalBytesExpected, 0u);
}

TEST_F(TVUploadTest, FeedCallsSendTheirLength)
{
    client->setToken(std::string("tok"), std::nullopt, TwitVid::kTwitterAccount);
    keep(client->getFeedSincePageID(std::string("1"), std::string("9"), std::string("20"), std::string("2")));
    ASSERT_TRUE(waitForOutcome());
    auto posts = host.posts();
    ASSERT_EQ(posts.size(), 1u);
    // Feed calls send a body with Content-Length rather than a chunked one.
    EXPECT_FALSE(posts[0].chunked);
    ASSERT_TRUE(posts[0].contentLength);
    EXPECT_EQ(partText(posts[0], "count"), "20");
    EXPECT_EQ(partText(posts[0], "token"), "tok");
    // since_page_id must be absent even though a value was passed.
    EXPECT_EQ(posts[0].body.part("since_page_id"), nullptr);
}

TEST_F(TVUploadTest, TheRetryCeilingIsReportedOnceWithTheLastError)
{
    std::string file = randomBytes(100000);
    host.failAttemptWithStatus(1, 500);
    host.failAttemptWithStatus(2, 502);
    host.failAttemptWithStatus(3, 503);
    host.failAttemptWithStatus(4, 504);
    auto request = uploadClip(writeTestFile("clip.m4v", file));
    ASSERT_TRUE(waitForOutcome());
    ASSERT_TRUE(lctest::pumpUntil([&] { return !request->isRunning(); }));
    // Extra main-loop turns give a late second failure report a chance to arrive before the count
    // is checked.
    for (int turn = 0; turn < 20; ++turn)
        plat::RunLoop::main().runOnce(0.01);
    ASSERT_EQ(delegate->failures.size(), 1u);
    EXPECT_TRUE(delegate->replies.empty());
    EXPECT_EQ(delegate->failures[0].domain, "HTTPStatus");
    EXPECT_EQ(delegate->failures[0].code, 504);
    EXPECT_EQ(host.attempts(), 4);
    auto posts = host.posts();
    ASSERT_EQ(posts.size(), 4u);
    std::uint64_t chunk = kWiFiChunk;
    // 100000 bytes fits in every chunk size, so each attempt resends the whole file while
    // chunksize halves: 5242880, 2621440, 1310720, 655360.
    for (const auto& post : posts) {
        EXPECT_EQ(partText(post, "chunksize"), std::to_string(chunk));
        EXPECT_EQ(mediaLength(post), file.size());
        chunk /= 2;
    }
}

TEST_F(TVUploadTest, AStatusOtherThan200FailsAfterTheRetriesEvenWithAnOkReply)
{
    // Status 201 arrives with a stat="ok" body from other(), so the call must fail on status
    // alone.
    for (int attempt = 1; attempt <= 4; ++attempt)
        host.failAttemptWithStatus(attempt, 201);
    keep(client->getIdWithXVerifyCredentialsAuthorization(std::string("OAuth x"), std::nullopt));
    ASSERT_TRUE(waitForOutcome());
    ASSERT_EQ(delegate->failures.size(), 1u);
    EXPECT_EQ(delegate->failures[0].domain, "HTTPStatus");
    EXPECT_EQ(delegate->failures[0].code, 201);
    EXPECT_EQ(host.attempts(), 4);
}

TEST_F(TVUploadTest, ProgressFromANonZeroOffsetCountsTheOffsetAndNeverRunsBackwards)
{
    useFlags(kCellularFlags);
    std::string file = randomBytes(3 * 1024 * 1024 + 1234);
    // The host already holds the first 1 MiB + 17 bytes. Progress must then count from that
    // offset, with bytesExpected equal to the rest of the file.
    const std::uint64_t offset = 1024 * 1024 + 17;
    host.holdFirstBytes(file.substr(0, offset));
    uploadClip(writeTestFile("resumed.m4v", file), offset);
    ASSERT_TRUE(waitForOutcome());
    ASSERT_EQ(delegate->replies.size(), 1u);
    EXPECT_EQ(host.storedFile(), file);
    EXPECT_EQ(host.bytesAccepted(), file.size() - offset);
    ASSERT_FALSE(delegate->progress.empty());
    std::uint64_t previous = offset;
    for (const auto& progress : delegate->progress) {
        EXPECT_EQ(progress.totalBytesSent, progress.bytesSent + offset);
        EXPECT_GE(progress.totalBytesSent, previous);
        EXPECT_LE(progress.bytesSent, progress.bytesExpected);
        EXPECT_EQ(progress.bytesExpected, file.size() - offset);
        EXPECT_EQ(progress.totalBytesExpected, file.size());
        previous = progress.totalBytesSent;
    }
    EXPECT_EQ(delegate->progress.back().totalBytesSent, file.size());
}

TEST_F(TVUploadTest, AnUnusableLastByteFailsTheCallInsteadOfLooping)
{
    std::string file = randomBytes(200000);
    auto path = writeTestFile("clip.m4v", file);
    // Each reply is unusable as a resume point: last_byte missing, not a number, zero, or past the
    // end of the file.
    const std::string cases[] = {
        "<rsp stat=\"ok\"><media_id>m</media_id></rsp>",
        "<rsp stat=\"ok\"><last_byte>lots</last_byte></rsp>",
        "<rsp stat=\"ok\"><last_byte>0</last_byte></rsp>",
        "<rsp stat=\"ok\"><last_byte>" + std::to_string(file.size() + 1) + "</last_byte></rsp>",
    };
    int attempt = 0;
    for (const auto& reply : cases) {
        SCOPED_TRACE(reply);
        // Scripts are keyed by attempt number, which keeps counting across calls, so case n is
        // attempt n. An attempt count equal to n shows that no retry happened.
        host.replyToAttempt(++attempt, reply);
        delegate->failures.clear();
        delegate->replies.clear();
        uploadClip(path);
        ASSERT_TRUE(waitForOutcome());
        ASSERT_EQ(delegate->failures.size(), 1u);
        EXPECT_EQ(delegate->failures[0].domain, TVErrorResponseDomain);
        EXPECT_EQ(delegate->failures[0].code, 7777);
        EXPECT_EQ(host.attempts(), attempt);
    }
}

TEST_F(TVUploadTest, MediaThatCannotBeSentFailsBeforeAnythingGoesOut)
{
    auto empty = writeTestFile("empty.m4v", "");
    auto small = writeTestFile("small.m4v", randomBytes(1000));
    struct Case {
        std::filesystem::path path;
        std::uint64_t offset;
    } cases[] = { { empty, 0 }, { plat::documentsDirectory() / "missing.m4v", 0 }, { small, 1001 } };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.path.string());
        delegate->failures.clear();
        uploadClip(item.path, item.offset);
        ASSERT_TRUE(waitForOutcome());
        ASSERT_EQ(delegate->failures.size(), 1u);
        EXPECT_EQ(delegate->failures[0].domain, TVErrorMediaDomain);
        EXPECT_EQ(delegate->failures[0].code, 2000);
    }
    // Failures are cleared each round, so this checks the message for the last case, the offset
    // past the end.
    EXPECT_EQ(delegate->failures[0].localizedDescription(), "Could not prepare media for upload: file cannot be read");
    EXPECT_EQ(host.attempts(), 0);
}

TEST_F(TVUploadTest, AnUploadResumedAtTheEndFinishesWhenTheHostHoldsItAll)
{
    std::string file = randomBytes(70000);
    host.holdFirstBytes(file);
    // The host already holds the whole file, so the single post adds no bytes. Its held size
    // equals totalsize, so the reply includes media_url.
    uploadClip(writeTestFile("done.m4v", file), file.size());
    ASSERT_TRUE(waitForOutcome());
    ASSERT_EQ(delegate->replies.size(), 1u);
    EXPECT_EQ(delegate->replies[0].get("media_url"), plat::Value(FakeVideoHost::kMediaURL));
    EXPECT_EQ(host.attempts(), 1);
    EXPECT_EQ(host.bytesAccepted(), 0u);
}
