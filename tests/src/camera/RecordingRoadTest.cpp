// The camera screen's looks and its recording road, on stepped cameras and
// the virtual clock, with the clips read back through libavformat.

#include "src/camera/LenscrestViewController.hpp"

#include "platform/core/DateFormatter.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/NotificationCenter.hpp"
#include "platform/core/UserDefaults.hpp"
#include "platform/media/CallCenter.hpp"
#include "platform/media/CaptureSession.hpp"
#include "platform/ui/AlertView.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/SavedPhotosAlbum.hpp"
#include "platform/ui/ViewAnimation.hpp"
#include "src/camera/CameraPictures.hpp"
#include "src/camera/LenscrestAppDelegate.hpp"
#include "src/camera/LookCatalogue.hpp"
#include "src/http/json/JsonCodecDeserializing.hpp"
#include "src/pipeline/FxCropFilter.hpp"
#include "src/pipeline/FxCustomColor.hpp"
#include "src/pipeline/FxHistogramFilter.hpp"
#include "src/pipeline/FxHistogramGenerator.hpp"
#include "src/pipeline/FxMovieWriter.hpp"
#include "src/pipeline/FxOverlayBlendFilter.hpp"
#include "src/pipeline/FxPicture.hpp"
#include "src/pipeline/FxVideoCamera.hpp"
#include "src/pipeline/FxView.hpp"

#include "tests/platform/media/MovieFileProbe.hpp"
#include "tests/src/camera/SteppedCameras.hpp"
#include "tests/support/TestSupport.hpp"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>

#include <regex>
#include <thread>

namespace {

// Every test reads and writes settings through this one shared store, so a value set in one test
// body is what the screen reads when it builds its looks, camera and clip metadata.
plat::UserDefaults& defaults() { return plat::UserDefaults::standardUserDefaults(); }

// Lists only the top level of the documents folder, without recursing. The call test uses it to
// prove that a refused take left no clip or poster behind.
std::vector<std::filesystem::path> documentsContents()
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(plat::documentsDirectory()))
        files.push_back(entry.path());
    return files;
}

// Each test runs the shared camera screen on stepped cameras, where frames and sound arrive only
// when a test asks, and on the virtual clock, so timers fire only when the clock is advanced and
// the run loop is turned.
class RecordingRoadTest : public ::testing::Test {
protected:
    // Stepped cameras must be in place before the screen is first loaded, because the screen
    // builds its camera through the factory. The device model picks the recording quality, which
    // the tests check as 720 lines here and 480 or 360 on "iPhone 4".
    void SetUp() override
    {
        cameratest::useSteppedCameras();
        defaults().setObject("currentDevice", plat::Value("iPhone Simulator"));
    }
    // Clears any call a test put in progress, so a later test's record tap is not refused with the
    // microphone alert.
    void TearDown() override { plat::CallCenter::setCurrentCalls({}); }

    // Asking for the view makes the shared controller load it, which builds the camera, the look
    // and the preview before any test taps or checks wiring.
    std::shared_ptr<LenscrestViewController> loadedScreen()
    {
        auto screen = LenscrestViewController::sharedInstance();
        screen->view();
        return screen;
    }

    // Passes the record button itself as the sender, taking the same path a tap would. A first
    // call starts a take and a second call stops it.
    void tapRecord(LenscrestViewController& screen) { screen.record(screen.rec().get()); }

    // Frames at the screen's rate, `m_framesPerSecond`, with the
    // microphone's sound kept level with them; the encoder is given time so
    // no frame is dropped.
    void deliverFrames(LenscrestViewController& screen, int frames)
    {
        auto& session = *screen.videoCamera()->captureSession();
        for (int frame = 0; frame < frames; ++frame) {
            // Each sound buffer is taken as 1024 samples at 44100 Hz, about 23.2 ms. Buffers are
            // sent until the sound reaches the end of the frame about to go. At 24 fps the first
            // frame ends at 41.7 ms: buffer 0 covers 0 ms, buffer 1 covers 23.2 ms and buffer 2
            // covers 46.4 ms, so two buffers go first. The counters run across calls, so sound
            // stays level over a whole take.
            while (m_soundBuffers * 1024.0 / 44100 < (m_frames + 1) / double(m_framesPerSecond)) {
                ASSERT_TRUE(session.deliverNextAudioBuffer());
                ++m_soundBuffers;
            }
            // Waits only while a take is running and its asset writer has left the Unknown state.
            // Before that there is no encoder to wait on. The wait also ends on failure, so a
            // broken writer cannot hang the loop.
            if (const auto& writer = screen.movieWriter(); writer && screen.isRecording()
                && writer->assetWriter()->status() != plat::AssetWriterStatus::Unknown) {
                lctest::pumpUntil(
                    [&] { return writer->hasFailed() || writer->isReadyForMoreFrames(); });
            }
            ASSERT_TRUE(session.deliverNextVideoFrame());
            ++m_frames;
        }
    }

    // True only for exactly one target that is this same object. A second branch, such as the
    // histogram or the writer, makes it false.
    static bool onlyTargetIs(const FxOutput& source, const std::shared_ptr<FxInput>& target)
    {
        return source.targets().size() == 1 && source.targets()[0] == target;
    }

    // Drives the screen's timers: the record button's one-second rest and the take clock. Tests
    // advance it and then run the main loop once so due timers fire.
    lctest::VirtualClock clock;
    // The "currentFPS" default.
    int m_framesPerSecond { 24 };
    // Video frames sent in the current take. Tests reset it together with the sound count whenever
    // a new camera or take starts pacing from zero.
    int m_frames { 0 };
    // Sound buffers sent so far, compared against the frame count to keep sound ahead of video.
    int m_soundBuffers { 0 };
};

}

TEST_F(RecordingRoadTest, ATwoSecondTakeIsAnH264AndAacMovieWithTheNineSettings)
{
    // Filter 2 is expected to show as PARIS, lens 3 as 50mm and ISO 800 as "ISO 800" in the
    // metadata checked below.
    defaults().setInteger("currentFilter", 2);
    defaults().setInteger("currentLens", 3);
    defaults().setObject("currentISO", plat::Value("800"));
    auto screen = loadedScreen();
    ASSERT_EQ(screen->currentFilterButton()->currentTitle(), "FILTER: PARIS");
    auto look = screen->filter();

    tapRecord(*screen);
    ASSERT_TRUE(screen->isRecording());
    // The button's image is compared by size against the recording-on image, as a check of which
    // of the two images is shown.
    EXPECT_EQ(screen->rec()->currentImage().size(), screen->recordingON().size());
    const auto clip = screen->currentFileRecording();
    EXPECT_EQ(clip.parent_path(), plat::documentsDirectory());
    // The ten digits are the stamp built by clipStampFor: month, day, hour, minute and second of
    // the next second, as the clip-name test shows.
    EXPECT_TRUE(std::regex_match(clip.filename().string(), std::regex("Framewick[0-9]{10}\\.m4v")));
    EXPECT_EQ(screen->currentPoster(), std::filesystem::path(clip).replace_extension("jpg"));
    // look → aspect crop → lens crop → writer, with the camera's sound.
    ASSERT_EQ(look->targets().size(), 2u);
    EXPECT_EQ(look->targets()[1], std::static_pointer_cast<FxInput>(screen->aspectFilter()));
    ASSERT_EQ(screen->aspectFilter()->targets().size(), 1u);
    auto lensCrop = std::dynamic_pointer_cast<FxCropFilter>(screen->aspectFilter()->targets()[0]);
    ASSERT_TRUE(lensCrop);
    EXPECT_TRUE(onlyTargetIs(*lensCrop, screen->movieWriter()));
    EXPECT_EQ(screen->videoCamera()->audioEncodingTarget(), screen->movieWriter());

    // 48 frames at the default 24 fps make the two seconds checked against the movie's duration
    // below.
    deliverFrames(*screen, 48);
    tapRecord(*screen);
    EXPECT_FALSE(screen->isRecording());
    EXPECT_FALSE(screen->firstRecord());
    // Stopping detaches the aspect crop and the camera's sound, so nothing is fed to a finished
    // writer.
    EXPECT_TRUE(screen->aspectFilter()->targets().empty());
    EXPECT_FALSE(screen->videoCamera()->audioEncodingTarget());
    EXPECT_EQ(screen->rec()->currentImage().size(), screen->recordingOFF().size());
    // The look is built anew on stop, and only it is fed.
    EXPECT_NE(screen->filter(), look);
    EXPECT_TRUE(onlyTargetIs(*screen->videoCamera(), std::dynamic_pointer_cast<FxInput>(screen->filter())));

    const auto movie = mediatest::probeMovie(clip);
    ASSERT_TRUE(movie.opened);
    const auto* video = movie.firstStream(AVMEDIA_TYPE_VIDEO);
    const auto* audio = movie.firstStream(AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(video && audio);
    EXPECT_EQ(video->codec, "h264");
    EXPECT_EQ(video->width, 1280);
    EXPECT_EQ(video->height, 720);
    // Every delivered frame must become one packet, because deliverFrames waits for the encoder
    // rather than letting frames drop.
    EXPECT_EQ(video->packets.size(), 48u);
    EXPECT_NEAR(video->durationSeconds, 2.0, 1e-3);
    EXPECT_EQ(audio->codec, "aac");
    EXPECT_EQ(audio->channels, 1);
    // Sound is checked with a looser tolerance than video because it comes in 23.2 ms buffers and
    // may run slightly past the last frame.
    EXPECT_NEAR(audio->durationSeconds, 2.0, 0.05);

    const auto description = movie.metadataValue("description");
    ASSERT_TRUE(description);
    const auto parsed = objectFromJSONString(*description);
    ASSERT_TRUE(parsed && parsed->isDictionary());
    // Exactly these nine keys, compared as a whole dictionary, so any extra or missing setting
    // fails. Those not set above show the screen's defaults.
    const plat::Dictionary expected { { "aspect", "16:9" }, { "lens", "50mm" }, { "filter", "FILTER: PARIS" },
        { "expMode", "EXP:AUTO" }, { "focusMode", "AF:TAP" }, { "ISO", "ISO 800" }, { "fps", "24fps" },
        { "wbMode", "WB:AUTO" }, { "title", "My Framewick Video" } };
    EXPECT_EQ(parsed->asDictionary(), expected) << *description;
}

TEST_F(RecordingRoadTest, TheStoredFrameRateFilmsTheTakesOfALaterLaunchAndOfARebuiltCamera)
{
    // The rate an earlier launch left in the settings: this launch never
    // hears it change.
    defaults().setObject("currentFPS", plat::Value("25"));
    // Sound pacing must follow the 25 fps rate the screen reads, so 50 frames make 2.0 seconds.
    m_framesPerSecond = 25;
    auto screen = loadedScreen();
    // The second camera comes with a quality change.
    for (const char* model : { "iPhone Simulator", "iPhone 4" }) {
        SCOPED_TRACE(model);
        defaults().setObject("currentDevice", plat::Value(model));
        // Posting the device key makes the screen rebuild its camera for the new model, which is
        // what this loop exercises twice.
        plat::NotificationCenter::defaultCenter().postValue(LenscrestViewController::kSettingsNotification, plat::Value("currentDevice"));
        // The rebuilt camera's session starts its own streams, so pacing restarts from zero for
        // this take.
        m_frames = m_soundBuffers = 0;
        tapRecord(*screen);
        ASSERT_TRUE(screen->isRecording());
        deliverFrames(*screen, 50);
        tapRecord(*screen);

        const auto movie = mediatest::probeMovie(screen->currentFileRecording());
        const auto* video = movie.firstStream(AVMEDIA_TYPE_VIDEO);
        ASSERT_TRUE(video);
        // The quality change on "iPhone 4" gives a 360-line movie, while the simulator keeps 720.
        // The stored rate must hold for both cameras.
        EXPECT_EQ(video->height, model == std::string("iPhone 4") ? 360 : 720);
        EXPECT_EQ(av_cmp_q(video->frameRate, AVRational { 25, 1 }), 0) << video->frameRate.num << "/" << video->frameRate.den;
        EXPECT_EQ(av_cmp_q(video->averageFrameRate, AVRational { 25, 1 }), 0)
            << video->averageFrameRate.num << "/" << video->averageFrameRate.den;
        EXPECT_EQ(video->packets.size(), 50u);
        EXPECT_NEAR(video->durationSeconds, 2.0, 1e-3);
        const auto description = movie.metadataValue("description");
        ASSERT_TRUE(description);
        const auto parsed = objectFromJSONString(*description);
        ASSERT_TRUE(parsed && parsed->isDictionary());
        EXPECT_EQ(parsed->asDictionary().get("fps"), plat::Value("25fps")) << *description;
        // The record button rests for a second after each tap. Advancing and turning the loop lets
        // it come back before the next model's take.
        clock.advance(1.0);
        plat::RunLoop::main().runOnce();
    }
    // Neither take may have ended in an alert, for example a writer failure.
    EXPECT_FALSE(plat::AlertView::topAlert());
}

TEST_F(RecordingRoadTest, ClipNamesAreTheNextSecondAndMoveOnPastNamesTaken)
{
    plat::DateFormatter parser("yyyy-MM-dd HH:mm:ss");
    const auto documents = plat::documentsDirectory();
    // The next second rolls the minute, the hour and the day over.
    const auto lastSecondOfDay = parser.dateFromString("2026-03-15 23:59:59");
    ASSERT_TRUE(lastSecondOfDay);
    // The stamp is for the following second, so the last second of a day rolls into the next day's
    // 00:00:00, with minute, hour and day all carried.
    EXPECT_EQ(LenscrestViewController::clipStampFor(*lastSecondOfDay, documents), "0316000000");
    const auto now = parser.dateFromString("2026-03-15 12:34:59");
    ASSERT_TRUE(now);
    // 12:34:59 plus one second gives 12:35:00, stamped as 123500.
    EXPECT_EQ(LenscrestViewController::clipStampFor(*now, documents), "0315123500");

    // Names in use, a clip's or a poster's, move the stamp on a second at a time.
    std::ofstream(documents / "Framewick0315123500.m4v") << "earlier take";
    std::ofstream(documents / "Framewick0315123501.jpg") << "poster";
    // 123500 is taken by a clip and 123501 by a poster. Either extension blocks a stamp, so the
    // search moves on to 123502.
    EXPECT_EQ(LenscrestViewController::clipStampFor(*now, documents), "0315123502");

    // Pins "now" so setupFilePaths meets the same taken names. The provider is cleared straight
    // after so other code sees the real clock.
    plat::Date::setNowProvider([&] { return *now; });
    auto screen = loadedScreen();
    screen->setupFilePaths();
    plat::Date::setNowProvider(nullptr);
    EXPECT_EQ(screen->currentFileRecording(), documents / "Framewick0315123502.m4v");
    EXPECT_EQ(screen->currentPoster(), documents / "Framewick0315123502.jpg");
    // Moving past a taken name must leave the earlier file's content as it was.
    std::ifstream earlier(documents / "Framewick0315123500.m4v");
    std::string text;
    std::getline(earlier, text);
    EXPECT_EQ(text, "earlier take");
}

TEST_F(RecordingRoadTest, TheWidestAspectRecordsAtBothQualitiesDespiteItsOddHeight)
{
    // Aspect 5 is 2.40:1, whose table height is odd at both qualities.
    defaults().setInteger("currentAspect", 5);
    auto screen = loadedScreen();
    struct Case {
        const char* model;
        int quality;
        int width;
        int height;
    };
    // Each case gives the device, the quality it should select, and the expected movie size: the
    // table width with the table height rounded down to even, for example 533 becoming 532.
    for (const Case& c : { Case { "iPhone Simulator", 720, 1280, 532 }, Case { "iPhone 4", 480, 640, 266 } }) {
        SCOPED_TRACE(c.model);
        defaults().setObject("currentDevice", plat::Value(c.model));
        plat::NotificationCenter::defaultCenter().postValue(LenscrestViewController::kSettingsNotification, plat::Value("currentDevice"));
        ASSERT_EQ(screen->quality(), c.quality);
        ASSERT_EQ(screen->aspectLabels()[5], "2.40:1");
        // The table's size is odd; the movie is the even size below it.
        EXPECT_EQ(int(screen->aspectSizes()[5].height) % 2, 1);
        m_frames = m_soundBuffers = 0;
        tapRecord(*screen);
        ASSERT_TRUE(screen->isRecording());
        // Six frames are enough to prove the encoder took the odd-sized crop and wrote every
        // frame.
        deliverFrames(*screen, 6);
        tapRecord(*screen);
        const auto movie = mediatest::probeMovie(screen->currentFileRecording());
        ASSERT_TRUE(movie.opened);
        const auto* video = movie.firstStream(AVMEDIA_TYPE_VIDEO);
        ASSERT_TRUE(video);
        EXPECT_EQ(video->width, c.width);
        EXPECT_EQ(video->height, c.height);
        EXPECT_EQ(video->packets.size(), 6u);
        clock.advance(1.0);
        plat::RunLoop::main().runOnce();
    }
}

TEST_F(RecordingRoadTest, At300mmTheCentredLensCropFillsTheMovieWithTheCentreOfThePicture)
{
    // Lens 11 is checked to be 300mm, the longest crop tested here.
    defaults().setInteger("currentLens", 11);
    auto screen = loadedScreen();
    ASSERT_EQ(screen->focalLengthLabels()[11], "300mm");
    // Grey picture with a green square over its middle fifth.
    screen->videoCamera()->inputCamera()->showPicture([](plat::PixelBuffer& buffer, std::uint64_t) {
        for (int y = 0; y < buffer.height(); ++y) {
            auto* row = buffer.baseAddress() + std::size_t(y) * buffer.bytesPerRow();
            for (int x = 0; x < buffer.width(); ++x) {
                const bool inSquare = std::abs(x - buffer.width() / 2) < buffer.width() / 10
                    && std::abs(y - buffer.height() / 2) < buffer.height() / 10;
                const std::uint8_t bgra[4] { std::uint8_t(inSquare ? 40 : 128), std::uint8_t(inSquare ? 200 : 128),
                    std::uint8_t(inSquare ? 30 : 128), 255 };
                std::copy(bgra, bgra + 4, row + x * 4);
            }
        }
    });
    tapRecord(*screen);
    auto lensCrop = std::dynamic_pointer_cast<FxCropFilter>(screen->aspectFilter()->targets().at(0));
    ASSERT_TRUE(lensCrop);
    // At 300mm the expected share is 32/300 ≈ 0.1067 of each side. The centred origin is then (1 −
    // 0.1067)/2 ≈ 0.4467 on both axes.
    const double share = 32.0 / 300;
    EXPECT_NEAR(lensCrop->cropRegion().size.width, share, 1e-6);
    EXPECT_NEAR(lensCrop->cropRegion().size.height, share, 1e-6);
    EXPECT_NEAR(lensCrop->cropRegion().origin.x, (1 - share) / 2, 1e-6);
    EXPECT_NEAR(lensCrop->cropRegion().origin.y, (1 - share) / 2, 1e-6);
    deliverFrames(*screen, 3);
    tapRecord(*screen);

    // The crop of 0.1067 lies well inside the square's 0.2, so every pixel of every decoded frame
    // should be the square's colour.
    const auto frames = mediatest::decodeVideoFrames(screen->currentFileRecording());
    ASSERT_EQ(frames.size(), 3u);
    const auto& last = frames.back();
    ASSERT_EQ(last.width, 1280);
    int away = 0;
    for (int y = 0; y < last.height; ++y) {
        for (int x = 0; x < last.width; ++x) {
            const auto pixel = last.pixel(x, y);
            // The square's colour through the plain look and H.264.
            if (std::abs(pixel[0] - 30) > 12 || std::abs(pixel[1] - 200) > 12 || std::abs(pixel[2] - 40) > 12)
                ++away;
        }
    }
    EXPECT_EQ(away, 0);
}

TEST_F(RecordingRoadTest, TheClockRunsFromTheStartAndTheButtonRestsForASecond)
{
    auto screen = loadedScreen();
    // The clock label stays hidden until a take starts.
    EXPECT_EQ(screen->timerLabel()->alpha(), 0);
    tapRecord(*screen);
    // The clock shows one second as soon as the take starts, not zero.
    EXPECT_EQ(screen->timerLabel()->text(), "00:00:01");
    EXPECT_FALSE(screen->rec()->isEnabled());
    EXPECT_EQ(screen->timerLabel()->alpha(), 1.0);
    EXPECT_EQ(screen->timerRect()->alpha(), 0.5);

    // 0.9 s is still inside the button's one-second rest. The next 0.1 s completes it, and the
    // clock ticks to 2.
    clock.advance(0.9);
    plat::RunLoop::main().runOnce();
    EXPECT_FALSE(screen->rec()->isEnabled());
    clock.advance(0.1);
    plat::RunLoop::main().runOnce();
    EXPECT_TRUE(screen->rec()->isEnabled());
    EXPECT_EQ(screen->timerLabel()->text(), "00:00:02");

    // Seconds roll into minutes.
    for (int second = 0; second < 58; ++second) {
        clock.advance(1.0);
        plat::RunLoop::main().runOnce();
    }
    EXPECT_EQ(screen->timerLabel()->text(), "00:01:00");
    clock.advance(1.0);
    plat::RunLoop::main().runOnce();
    EXPECT_EQ(screen->timerLabel()->text(), "00:01:01");

    tapRecord(*screen);
    EXPECT_TRUE(screen->rec()->isEnabled());
    EXPECT_EQ(screen->timerLabel()->alpha(), 0);
    EXPECT_EQ(screen->timerRect()->alpha(), 0);
    // Stopping must release the timer, so no tick updates a hidden label.
    EXPECT_FALSE(screen->timer());

    // After a pause the next take's clock starts again at 00:00:01, not where the last one
    // stopped. The final tap stops that take.
    clock.advance(5);
    plat::RunLoop::main().runOnce();
    tapRecord(*screen);
    EXPECT_EQ(screen->timerLabel()->text(), "00:00:01");
    tapRecord(*screen);
}

TEST_F(RecordingRoadTest, ACallInProgressShowsTheAlertAndMakesNoFile)
{
    auto screen = loadedScreen();
    // A connected call makes the record tap show the microphone alert instead of starting a take.
    plat::CallCenter::setCurrentCalls({ { "call-1", "CTCallStateConnected" } });
    tapRecord(*screen);
    EXPECT_FALSE(screen->isRecording());
    auto alerts = plat::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "Microphone in use");
    EXPECT_EQ(alerts[0]->message(), "Please complete your call before recording a video");
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "OK");
    // The refusal happens before any path is written, so the documents folder stays empty.
    EXPECT_TRUE(documentsContents().empty());
    // Even a refused tap puts the button through its one-second rest, and the clock label stays
    // hidden.
    EXPECT_FALSE(screen->rec()->isEnabled());
    clock.advance(1.0);
    plat::RunLoop::main().runOnce();
    EXPECT_TRUE(screen->rec()->isEnabled());
    EXPECT_EQ(screen->timerLabel()->alpha(), 0);
}

TEST_F(RecordingRoadTest, TheAlbumGetsACopyOnlyWhenTheSettingAsks)
{
    auto screen = loadedScreen();
    for (bool copy : { false, true }) {
        // The setting is read as the string "YES" or "NO" at stop time, so each loop pass checks
        // one value.
        defaults().setObject("camera_roll_preference", plat::Value(copy ? "YES" : "NO"));
        tapRecord(*screen);
        deliverFrames(*screen, 3);
        tapRecord(*screen);
        ASSERT_TRUE(mediatest::probeMovie(screen->currentFileRecording()).opened);
        // When a copy is expected the wait is long. When none is expected the wait is short, but
        // an unwanted copy still has a moment to appear.
        lctest::pumpUntil([&] { return plat::savedPhotosAlbumItems().size() == (copy ? 1u : 0u); }, copy ? 10 : 0.2);
        EXPECT_EQ(plat::savedPhotosAlbumItems().size(), copy ? 1u : 0u);
        // Lets the button's rest end so the second pass can start a take.
        clock.advance(1.0);
        plat::RunLoop::main().runOnce();
    }
}

// The camera comes on its own clock, and the road is held up for half a
// second in the middle of the take, as on a machine too slow for it: the
// frames that come meanwhile are dropped as late. Each is a debug line; the
// take ends with one warning that counts them, and the file has the rest.
TEST_F(RecordingRoadTest, ATakeThatLostFramesSaysThemInTheDebugLogAndHowManyInOneWarning)
{
    // Replaces the stepped cameras with a real camera that delivers frames on its own, which lets
    // frames arrive while the main thread is blocked.
    LenscrestViewController::setCameraFactory([](const std::string& preset, plat::CaptureDevicePosition position) {
        return FxVideoCamera::create(preset, position);
    });
    auto screen = loadedScreen();
    auto& camera = *screen->videoCamera();
    // Waits for live frames before recording, so the take starts on a running camera.
    ASSERT_TRUE(lctest::pumpUntil([&] { return camera.framesHandedOn() >= 2; }));
    tapRecord(*screen);
    ASSERT_TRUE(lctest::pumpUntil([&] { return screen->movieWriter()->isRecording(); }));
    // Capture starts only after the writer is recording, so each line it collects belongs to this
    // take.
    plat::LogCapture log;
    const auto started = camera.framesHandedOn();
    ASSERT_TRUE(lctest::pumpUntil([&] { return camera.framesHandedOn() >= started + 3; }));
    // Blocking the main thread for half a second holds up the road, and the frames arriving
    // meanwhile count as late.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto resumed = camera.framesHandedOn();
    ASSERT_TRUE(lctest::pumpUntil([&] { return camera.framesHandedOn() >= resumed + 3; }));
    // Late frames are said at most once a second: a line said just before
    // the take (on a slow build) holds this one back until the second is over.
    clock.advance(1.0);
    const std::regex lateLine(R"(Dropped (\d+) late camera frames? in the last second)");
    lctest::pumpUntil([&] {
        const auto lines = log.lines();
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return std::regex_match(line, lateLine); });
    },
        3);
    tapRecord(*screen);

    // The warning names the clip and gives the dropped count followed by the number of frames
    // made.
    const std::regex warning(R"(The take Framewick\d{10}\.m4v dropped (\d+) of (\d+) frames)");
    int warnings = 0;
    std::size_t lateSaid = 0;
    std::size_t dropped = 0;
    std::size_t made = 0;
    // The last warning's numbers are kept, while late-frame counts are summed over every debug
    // line.
    for (const auto& line : log.lines()) {
        std::smatch match;
        if (std::regex_match(line, match, warning)) {
            ++warnings;
            dropped = std::stoul(match[1]);
            made = std::stoul(match[2]);
        }
        if (std::regex_match(line, match, lateLine))
            lateSaid += std::stoul(match[1]);
    }
    EXPECT_EQ(warnings, 1);
    EXPECT_GE(lateSaid, 1u);
    EXPECT_GE(dropped, 1u);
    EXPECT_GT(made, dropped);
    const auto video = mediatest::probeFirstStream(screen->currentFileRecording(), AVMEDIA_TYPE_VIDEO);
    ASSERT_TRUE(video);
    // The file holds exactly the frames that were not dropped.
    EXPECT_EQ(video->packets.size(), made - dropped);
}

TEST_F(RecordingRoadTest, ResigningActiveFinishesTheTakeAndLeavesANewLookOnTheCamera)
{
    auto screen = loadedScreen();
    // A fresh delegate is enough here: the test expects it to reach the same shared screen, and
    // checks that below.
    LenscrestAppDelegate delegate;
    // Not recording: nothing changes.
    auto look = screen->filter();
    // With no take running, resigning active must leave the same look object on the camera.
    delegate.applicationWillResignActive(plat::Application::sharedApplication());
    EXPECT_EQ(screen->filter(), look);

    tapRecord(*screen);
    deliverFrames(*screen, 10);
    // Resigning during a take must stop it, write all ten frames and rebuild the look, as a stop
    // tap does.
    delegate.applicationWillResignActive(plat::Application::sharedApplication());
    EXPECT_FALSE(screen->isRecording());
    EXPECT_EQ(delegate.viewController(), screen);
    EXPECT_NE(screen->filter(), look);
    EXPECT_TRUE(onlyTargetIs(*screen->videoCamera(), std::dynamic_pointer_cast<FxInput>(screen->filter())));
    const auto movie = mediatest::probeMovie(screen->currentFileRecording());
    ASSERT_TRUE(movie.opened);
    ASSERT_TRUE(movie.firstStream(AVMEDIA_TYPE_VIDEO));
    EXPECT_EQ(movie.firstStream(AVMEDIA_TYPE_VIDEO)->packets.size(), 10u);
    // Decoding all ten frames shows that the file was finished, not just opened.
    EXPECT_EQ(mediatest::decodeVideoFrames(screen->currentFileRecording()).size(), 10u);
}

TEST_F(RecordingRoadTest, ANewLookInTheMiddleOfATakeKeepsTheMovieGoing)
{
    auto screen = loadedScreen();
    tapRecord(*screen);
    deliverFrames(*screen, 5);
    defaults().setInteger("currentFilter", 21);
    // Rebuilding the look mid-take must hook the new look to the aspect crop again. Otherwise
    // frames after the change would never reach the writer.
    screen->setupFilter();
    ASSERT_EQ(screen->currentFilterButton()->currentTitle(), "FILTER: WESTERN");
    EXPECT_EQ(screen->filter()->targets().back(), std::static_pointer_cast<FxInput>(screen->aspectFilter()));
    deliverFrames(*screen, 5);
    tapRecord(*screen);
    const auto movie = mediatest::probeMovie(screen->currentFileRecording());
    ASSERT_TRUE(movie.firstStream(AVMEDIA_TYPE_VIDEO));
    // Five frames before the change and five after add up to ten packets in one movie.
    EXPECT_EQ(movie.firstStream(AVMEDIA_TYPE_VIDEO)->packets.size(), 10u);
}

TEST_F(RecordingRoadTest, TurningTheWheelInTheMiddleOfATakeKeepsTheMovieGoing)
{
    auto screen = loadedScreen();
    // Filter 9 is an overlay look, whose picture depends on the wheel section.
    defaults().setInteger("currentFilter", 9);
    screen->setupFilter();
    screen->showAdjustments();
    ASSERT_FALSE(screen->adjustments());
    tapRecord(*screen);
    deliverFrames(*screen, 5);
    // Moving the wheel to section 4 mid-take rebuilds the overlay look. It must come back wired to
    // the aspect crop so the take goes on.
    screen->wheelDidChangeValue(4);
    ASSERT_EQ(screen->currentFilterRotation(), 4);
    EXPECT_FALSE(screen->adjustments()) << "the panel stays open";
    EXPECT_EQ(screen->filter()->targets().back(), std::static_pointer_cast<FxInput>(screen->aspectFilter()));
    deliverFrames(*screen, 5);
    tapRecord(*screen);
    const auto movie = mediatest::probeMovie(screen->currentFileRecording());
    ASSERT_TRUE(movie.firstStream(AVMEDIA_TYPE_VIDEO));
    EXPECT_EQ(movie.firstStream(AVMEDIA_TYPE_VIDEO)->packets.size(), 10u);
}

TEST_F(RecordingRoadTest, ANewCameraFinishesTheTakeFirst)
{
    auto screen = loadedScreen();
    // The old camera is kept so the test can check that it was unhooked after the swap.
    auto camera = screen->videoCamera();
    tapRecord(*screen);
    deliverFrames(*screen, 4);
    const auto clip = screen->currentFileRecording();
    defaults().setObject("currentDevice", plat::Value("iPhone 4"));
    // Changing device mid-take must finish the take on the old camera before the new one is built.
    plat::NotificationCenter::defaultCenter().postValue(LenscrestViewController::kSettingsNotification, plat::Value("currentDevice"));
    EXPECT_NE(screen->videoCamera(), camera);
    EXPECT_FALSE(screen->isRecording());
    // The old camera must no longer send sound to the finished writer.
    EXPECT_FALSE(camera->audioEncodingTarget());
    EXPECT_EQ(screen->timerLabel()->alpha(), 0);
    const auto movie = mediatest::probeMovie(clip);
    ASSERT_TRUE(movie.firstStream(AVMEDIA_TYPE_VIDEO));
    // The clip holds the four frames sent before the swap.
    EXPECT_EQ(movie.firstStream(AVMEDIA_TYPE_VIDEO)->packets.size(), 4u);
}

TEST_F(RecordingRoadTest, AWriterThatCannotMakeItsFileLeavesTheScreenIdleWithAnAlert)
{
    auto screen = loadedScreen();
    // Documents is a file, so no clip can be made in it.
    const auto documents = plat::documentsDirectory();
    // Replacing the documents folder with a regular file makes the writer unable to create the
    // clip.
    std::filesystem::remove_all(documents);
    std::ofstream(documents) << "not a folder";
    tapRecord(*screen);
    EXPECT_FALSE(screen->isRecording());
    // Unlike the call refusal, a writer failure leaves the button enabled at once.
    EXPECT_TRUE(screen->rec()->isEnabled());
    EXPECT_FALSE(screen->timer());
    EXPECT_EQ(screen->timerLabel()->alpha(), 0);
    // Failure tears down the recording branch, so the look feeds only the preview again.
    EXPECT_TRUE(onlyTargetIs(*screen->filter(), screen->liveView()));
    // The alert may come later than the tap, so the main loop is pumped until it shows.
    ASSERT_TRUE(lctest::pumpUntil([] { return !plat::AlertView::visibleAlerts().empty(); }));
    const auto alert = plat::AlertView::visibleAlerts().back();
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
    EXPECT_EQ(alert->numberOfButtons(), 1);
    EXPECT_TRUE(std::filesystem::is_regular_file(documents));
    EXPECT_FALSE(std::filesystem::exists(screen->currentFileRecording()));
}

TEST_F(RecordingRoadTest, WheelSectionFivePicksTheFifthOverlayPicture)
{
    auto screen = loadedScreen();
    // The wheel section is set before the look is built, so the grad look loads that section's
    // picture.
    screen->setCurrentFilterRotation(5);
    defaults().setInteger("currentFilter", 6);
    screen->setupFilter();
    EXPECT_TRUE(screen->filterIsGrad());
    ASSERT_TRUE(screen->sourcePicture());
    const auto& loaded = screen->sourcePicture()->imageSource();
    const auto fifth = CameraPictures::pictureNamed("fiji5.jpg");
    const auto first = CameraPictures::pictureNamed("fiji0.jpg");
    // Pixels are compared with the fifth picture and must differ from the first, so a default
    // picture cannot pass.
    ASSERT_EQ(loaded.size(), fifth.size());
    EXPECT_TRUE(loaded.pixels() == fifth.pixels());
    EXPECT_FALSE(loaded.pixels() == first.pixels());
    // The camera is the blend's second input, the preview its target.
    EXPECT_TRUE(onlyTargetIs(*screen->sourcePicture(), std::dynamic_pointer_cast<FxInput>(screen->filter())));
    // The camera's first texture index is 1, so it is the blend's second input, with the picture
    // as the first.
    EXPECT_EQ(screen->videoCamera()->targetTextureIndices().at(0), 1);

    // Any other look lets the picture go.
    defaults().setInteger("currentFilter", 3);
    // Building a non-grad look drops the overlay picture and clears the grad flag.
    screen->setupFilter();
    EXPECT_FALSE(screen->sourcePicture());
    EXPECT_FALSE(screen->filterIsGrad());
}

TEST_F(RecordingRoadTest, TheSameColourLookTwiceIsAFreshFilterWithTheTableValues)
{
    defaults().setInteger("currentFilter", 3);
    auto screen = loadedScreen();
    auto first = std::dynamic_pointer_cast<FxCustomColor>(screen->filter());
    ASSERT_TRUE(first);
    // Changing the saturation on the live filter must not carry into the next build of the same
    // look.
    first->setSaturation(0.1f);
    screen->setupFilter();
    auto second = std::dynamic_pointer_cast<FxCustomColor>(screen->filter());
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    // A new object with the table's values, mirrored on the screen's own fields, shows the look is
    // built from the table each time.
    EXPECT_EQ(second->saturation(), 0.7f);
    EXPECT_EQ(second->brightness(), -0.1596f);
    EXPECT_EQ(second->contrast(), 0.7878f);
    EXPECT_EQ(screen->saturation(), 0.7f);
    EXPECT_EQ(screen->contrast(), 0.7878f);
    EXPECT_EQ(screen->intensity(), 1.0f);
    EXPECT_TRUE(screen->filterIsCustomColor());
    // The title is stored with the look, so a later launch shows the same name.
    EXPECT_EQ(defaults().stringForKey("currentFilterTitle"), "FILTER: MANHATTAN");

    // A stopped camera loses its old look too before the new one goes on.
    screen->videoCamera()->stopCameraCapture();
    screen->setupFilter();
    EXPECT_TRUE(onlyTargetIs(*screen->videoCamera(), std::dynamic_pointer_cast<FxInput>(screen->filter())));
    EXPECT_TRUE(screen->videoCamera()->captureSession()->isRunning());
}

TEST_F(RecordingRoadTest, AWriterThatFailsInTheMiddleOfATakeStopsItWithAnAlert)
{
    auto screen = loadedScreen();
    tapRecord(*screen);
    deliverFrames(*screen, 2);
    ASSERT_TRUE(screen->isRecording());
    // Fresh noise every frame, so the encoder soon has much to write.
    screen->videoCamera()->inputCamera()->showPicture([seed = std::uint32_t(12345)](plat::PixelBuffer& buffer, std::uint64_t) mutable {
        for (int y = 0; y < buffer.height(); ++y) {
            auto* row = buffer.baseAddress() + std::size_t(y) * buffer.bytesPerRow();
            for (int x = 0; x < buffer.width() * 4; ++x) {
                seed = seed * 1664525u + 1013904223u;
                row[x] = std::uint8_t(seed >> 24);
            }
        }
    });
    {
        // The disk fills up.
        lctest::FileSizeLimit full(2048);
        auto& session = *screen->videoCamera()->captureSession();
        // Up to 200 frames are tried, and the loop stops at the first failure. Turning the run
        // loop each time lets the failure reach the screen.
        for (int frame = 0; frame < 200 && !screen->movieWriter()->hasFailed(); ++frame) {
            session.deliverNextAudioBuffer();
            session.deliverNextVideoFrame();
            plat::RunLoop::main().runOnce(0.01);
        }
        ASSERT_TRUE(screen->movieWriter()->hasFailed());
        // The screen stops the take on its own once the writer fails. No tap is needed.
        ASSERT_TRUE(lctest::pumpUntil([&] { return !screen->isRecording(); }));
    }
    EXPECT_TRUE(screen->rec()->isEnabled());
    EXPECT_EQ(screen->timerLabel()->alpha(), 0);
    EXPECT_TRUE(onlyTargetIs(*screen->videoCamera(), std::dynamic_pointer_cast<FxInput>(screen->filter())));
    EXPECT_FALSE(screen->videoCamera()->audioEncodingTarget());
    const auto alerts = plat::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "Unable to record");
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "OK");
    // The writer leaves no broken movie behind.
    EXPECT_FALSE(std::filesystem::exists(screen->currentFileRecording()));
}

TEST_F(RecordingRoadTest, ATakeCutShortByAFullDiskIsKeptAndTheAlertSaysHowLong)
{
    auto screen = loadedScreen();
    tapRecord(*screen);
    // 120 frames at 24 fps make five seconds, enough for at least one whole fragment.
    deliverFrames(*screen, 120);
    const auto clip = screen->currentFileRecording();
    const auto writer = screen->movieWriter();
    // An empty task run synchronously on the encoding queue waits out the work already queued, so
    // the file on disk is up to date.
    writer->assetWriter()->encodingQueue().sync([] {});
    ASSERT_TRUE(std::filesystem::exists(clip)) << "named once its first fragment is whole";
    const auto written = mediatest::probeFirstStream(clip, AVMEDIA_TYPE_VIDEO);
    ASSERT_TRUE(written);
    {
        // The disk is full from here on.
        lctest::FileSizeLimit full(std::filesystem::file_size(clip));
        // One frame at a time, up to 100, until the writer reports failure.
        for (int frame = 0; frame < 100 && !writer->hasFailed(); ++frame)
            deliverFrames(*screen, 1);
        ASSERT_TRUE(writer->hasFailed());
        ASSERT_TRUE(lctest::pumpUntil([&] { return !screen->isRecording(); }));
    }
    EXPECT_TRUE(screen->rec()->isEnabled());
    // The whole fragments written before are kept, their length in the header.
    const auto kept = mediatest::probeFirstStream(clip, AVMEDIA_TYPE_VIDEO);
    ASSERT_TRUE(kept);
    // Kept packets must equal those on disk before the cap, so nothing from a half-written
    // fragment was kept.
    EXPECT_EQ(kept->packets.size(), written->packets.size());
    ASSERT_TRUE(writer->keptSeconds());
    EXPECT_NEAR(*writer->keptSeconds(), kept->durationSeconds, 0.1);
    const auto bytes = plat::readFile(clip);
    ASSERT_TRUE(bytes);
    // The header's own movie duration must agree with the kept length, so players show the length
    // that was kept.
    const auto header = mediatest::headerDurations(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
    ASSERT_TRUE(header);
    EXPECT_NEAR(header->movie, *writer->keptSeconds(), 0.1);
    const auto alerts = plat::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "Unable to record");
    // The message builds "0:0" plus the rounded seconds, which reads right only under ten seconds.
    // For example, 2.1 s gives "0:02".
    EXPECT_EQ(alerts[0]->message().value_or(""),
        "The disk is full: the take was kept up to 0:0" + std::to_string(std::lround(*writer->keptSeconds())) + ".");
    EXPECT_GE(*writer->keptSeconds(), 1.9);
}

TEST_F(RecordingRoadTest, ISOExposureReachesEveryLookButTiltShiftAndProMyst)
{
    defaults().setObject("currentISO", plat::Value("1600"));
    auto screen = loadedScreen();
    // The list covers both exceptions, tilt-shift at 12 and ProMyst at 17, together with ordinary
    // looks. Index 16 is only built, not checked.
    for (int index : { 0, 1, 6, 12, 16, 17 }) {
        SCOPED_TRACE(index);
        defaults().setInteger("currentFilter", index);
        screen->setupFilter();
        auto adjustable = std::dynamic_pointer_cast<FxExposureAdjustable>(screen->filter());
        if (index == 12) {
            EXPECT_TRUE(screen->filterIsTiltShift());
        } else if (index == 17) {
            EXPECT_TRUE(screen->filterIsProMyst());
            EXPECT_FALSE(adjustable);
        } else if (index != 16) {
            ASSERT_TRUE(adjustable);
            // At ISO 1600 every adjustable look checked here must carry an exposure of 1.0.
            EXPECT_EQ(adjustable->exposure(), 1.0f);
        }
    }
    EXPECT_TRUE(screen->ISOfilter());
}

TEST_F(RecordingRoadTest, TheHistogramBranchExistsOnlyWhenAskedAndCountsTheLooksOutput)
{
    defaults().setInteger("currentFilter", 1);
    auto screen = loadedScreen();
    // With the histogram off, the look feeds only the preview.
    EXPECT_TRUE(onlyTargetIs(*screen->filter(), screen->liveView()));

    auto& camera = *screen->videoCamera();
    // A flat colour gives one red value for the whole picture, so every count lands in one column.
    camera.inputCamera()->showFlatColour(200, 100, 50);
    defaults().setObject("histogram_preference", plat::Value("YES"));
    screen->setupFilter();
    // Turning the histogram on puts its branch first and the preview second among the look's
    // targets.
    ASSERT_EQ(screen->filter()->targets().size(), 2u);
    EXPECT_EQ(screen->filter()->targets()[1], std::static_pointer_cast<FxInput>(screen->liveView()));
    auto histogram = std::dynamic_pointer_cast<FxHistogramFilter>(screen->filter()->targets()[0]);
    ASSERT_TRUE(histogram);
    EXPECT_EQ(histogram->histogramType(), FxHistogramType::RGB);
    ASSERT_EQ(histogram->targets().size(), 1u);
    auto generator = std::dynamic_pointer_cast<FxHistogramGenerator>(histogram->targets()[0]);
    ASSERT_TRUE(generator);
    EXPECT_TRUE(onlyTargetIs(*generator, screen->histView()));
    EXPECT_FALSE(screen->histView()->isHidden());

    ASSERT_TRUE(camera.captureSession()->deliverNextVideoFrame());
    const auto look = screen->filter()->imageFromCurrentlyProcessedOutput();
    const auto strip = histogram->imageFromCurrentlyProcessedOutput();
    ASSERT_TRUE(look && strip);
    // A flat picture: every count falls in the look's own column, none in
    // the camera's.
    const auto shown = look->pixelAt(10, 10);
    // The look must move red more than 4 away from the camera's 200. Otherwise the checks below
    // could not tell the look's column from the camera's.
    ASSERT_GT(std::abs(int(shown.red) - 200), 4);
    // The strip is read at the look's red value and at the camera's 200. Counts in the first and
    // none in the second show the histogram counts the look's output.
    EXPECT_GT(strip->pixelAt(shown.red, 1).red, 200);
    EXPECT_EQ(strip->pixelAt(200, 1).red, 0);
    EXPECT_FALSE(screen->histView()->presentedContent().isEmpty());

    // Overlay looks feed the histogram from the blend.
    defaults().setInteger("currentFilter", 9);
    screen->setupFilter();
    ASSERT_TRUE(std::dynamic_pointer_cast<FxOverlayBlendFilter>(screen->filter()));
    EXPECT_TRUE(std::dynamic_pointer_cast<FxHistogramFilter>(screen->filter()->targets().at(0)));

    // Switching the setting off and rebuilding removes the branch again.
    defaults().setObject("histogram_preference", plat::Value("NO"));
    screen->setupFilter();
    EXPECT_TRUE(onlyTargetIs(*screen->filter(), screen->liveView()));
}
