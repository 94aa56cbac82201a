// Cameras and microphones read through FFmpeg's inputs, without hardware:
// lavfi sources, the camera controls through a stand-in control interface,
// and the choice of devices from what a person names.

#include "platform/media/FFmpegCaptureDevice.hpp"
#include "platform/media/CaptureDeviceDiscovery.hpp"
#include "platform/media/CaptureSession.hpp"
#include "platform/media/CaptureVideoDataOutput.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/RunLoop.hpp"
#include "tests/platform/media/MovieTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>
#include <link.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <string_view>
#include <thread>

namespace {

using Setting = std::pair<std::uint32_t, std::int32_t>;

// A camera's control interface that offers some controls, refuses some
// values and notes what was set.
class FakeControls : public plat::VideoDeviceControls {
public:
    // Reports a control as present only if its identifier is in `offered`; the tests expect the
    // camera's point-of-interest answers to follow this set.
    bool hasControl(std::uint32_t id) const override { return offered.count(id) > 0; }
    // Fails with the reason "Invalid argument" for an identifier not offered or for a refused
    // pair, and records nothing then. As a result `applied` lists only settings that took, in call
    // order.
    bool setControl(std::uint32_t id, std::int32_t value, std::string* reason) override
    {
        if (!offered.count(id) || refused.count({ id, value })) {
            *reason = "Invalid argument";
            return false;
        }
        applied.emplace_back(id, value);
        return true;
    }
    // Identifiers that hasControl and setControl accept.
    std::set<std::uint32_t> offered;
    // Exact (identifier, value) pairs that setControl refuses even when the identifier is offered.
    // For example, full automatic exposure can be refused while aperture priority is still
    // allowed.
    std::set<Setting> refused;
    // Each accepted setting in call order, with repeats kept, so the tests can compare whole
    // sequences.
    std::vector<Setting> applied;
};

// Builds an FFmpegInput from a format name, a URL and a live flag. The movie-file test passes an
// empty format name.
plat::FFmpegInput source(std::string format, std::string url, bool live = false)
{
    plat::FFmpegInput input;
    input.format = std::move(format);
    input.url = std::move(url);
    input.live = live;
    return input;
}

// Whether this process holds `path` open.
bool processHasOpen(const std::filesystem::path& path)
{
    // Compares against the canonical path because the /proc/self/fd links name resolved absolute
    // paths. canonical throws if `path` does not exist, so callers pass a file that is there.
    const auto wanted = std::filesystem::canonical(path);
    std::error_code error;
    // Lists this process's open descriptors; a listing error leaves the loop empty and the answer
    // false.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        // A descriptor can close between listing and reading, so a failed read is passed over
        // rather than matched.
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        if (!error && target == wanted)
            return true;
    }
    return false;
}

// Whether FFmpeg's device layer is loaded in this process.
bool deviceLayerLoaded()
{
    // dl_iterate_phdr visits each loaded object and stops at the first nonzero return. The result
    // is therefore nonzero exactly when some loaded object's name contains libavdevice.so.
    return dl_iterate_phdr([](dl_phdr_info* info, std::size_t, void*) {
        return std::string_view(info->dlpi_name).find("libavdevice.so") != std::string_view::npos ? 1 : 0;
    },
               nullptr)
        != 0;
}

// Keeps the bytes of every frame a video output hands it.
class FrameKeeper : public plat::CaptureOutputSampleBufferDelegate {
public:
    // Runs once per delivered frame and copies the pixels, so the kept bytes outlive the sample
    // buffer and frames can be compared by value.
    void captureOutput(const std::shared_ptr<plat::CaptureOutput>&, const std::shared_ptr<plat::SampleBuffer>& sample,
        const std::shared_ptr<plat::CaptureConnection>&) override
    {
        auto& buffer = *sample->imageBuffer();
        // The lock spans the copy; baseAddress and dataSize are read only while it holds.
        plat::PixelBufferLock lock(buffer);
        frames.emplace_back(buffer.baseAddress(), buffer.baseAddress() + buffer.dataSize());
    }
    // One entry per delivered frame in delivery order. The let-go test clears it each round and
    // then indexes entries 0 to 3.
    std::vector<std::vector<std::uint8_t>> frames;
};

// A back camera on a v4l2 node with the given control interface. The node path and the name "Desk
// Webcam" appear in the log line that the refusal test checks.
std::shared_ptr<plat::FFmpegCaptureDevice> webcam(std::shared_ptr<FakeControls> controls)
{
    plat::FFmpegInput input;
    input.format = "v4l2";
    input.url = "/dev/video7";
    input.live = true;
    return plat::FFmpegCaptureDevice::createCamera(
        plat::CaptureDevicePosition::Back, "/dev/video7", "Desk Webcam", input, std::move(controls));
}

}

// Each mode change under the configuration lock becomes one control write. Locked writes manual or
// 0, and continuous writes the automatic value. AutoFocus writes the same focus value as
// ContinuousAutoFocus, so the last two expected entries repeat.
TEST(FFmpegCaptureDevice, LocksSwitchTheCamerasAutomaticModesOffAndOn)
{
    auto controls = std::make_shared<FakeControls>();
    controls->offered = { V4L2_CID_EXPOSURE_AUTO, V4L2_CID_AUTO_WHITE_BALANCE, V4L2_CID_FOCUS_AUTO };
    // Like most webcams: automatic exposure only as aperture priority.
    controls->refused = { { V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_AUTO } };
    auto camera = webcam(controls);
    // Only these three controls exist. The test expects both point-of-interest queries to be true
    // because focus and exposure controls are offered.
    EXPECT_FALSE(camera->hasTorch()) << "a lamp is no Video4Linux2 control";
    EXPECT_TRUE(camera->isFocusPointOfInterestSupported());
    EXPECT_TRUE(camera->isExposurePointOfInterestSupported());

    ASSERT_TRUE(camera->lockForConfiguration());
    camera->setExposureMode(plat::ExposureMode::Locked);
    // Full automatic exposure is refused, so the expected record holds aperture priority instead,
    // and the mode still reads as continuous.
    camera->setExposureMode(plat::ExposureMode::ContinuousAutoExposure);
    camera->setWhiteBalanceMode(plat::WhiteBalanceMode::Locked);
    camera->setWhiteBalanceMode(plat::WhiteBalanceMode::ContinuousAutoWhiteBalance);
    camera->setFocusMode(plat::FocusMode::Locked);
    camera->setFocusMode(plat::FocusMode::ContinuousAutoFocus);
    camera->setFocusMode(plat::FocusMode::AutoFocus);
    camera->unlockForConfiguration();

    EXPECT_EQ(controls->applied,
        (std::vector<Setting> { { V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL },
            { V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_APERTURE_PRIORITY }, { V4L2_CID_AUTO_WHITE_BALANCE, 0 },
            { V4L2_CID_AUTO_WHITE_BALANCE, 1 }, { V4L2_CID_FOCUS_AUTO, 0 }, { V4L2_CID_FOCUS_AUTO, 1 },
            { V4L2_CID_FOCUS_AUTO, 1 } }));
    EXPECT_EQ(camera->exposureMode(), plat::ExposureMode::ContinuousAutoExposure);
    EXPECT_EQ(camera->focusMode(), plat::FocusMode::AutoFocus);
}

TEST(FFmpegCaptureDevice, ARefusedOrMissingControlKeepsTheModeAndIsLogged)
{
    auto controls = std::make_shared<FakeControls>();
    // A Video4Linux2 control that refuses unknown identifiers, like a driver.
    controls->offered = { V4L2_CID_AUTO_WHITE_BALANCE };
    // Only white balance exists, and turning it off is refused, while exposure and focus have no
    // control at all. All three Locked requests therefore fail: each mode keeps its continuous
    // default, nothing is applied, and three log lines are written.
    controls->refused = { { V4L2_CID_AUTO_WHITE_BALANCE, 0 } };
    auto camera = webcam(controls);
    // Nothing to point focus or exposure at without their controls.
    EXPECT_FALSE(camera->isFocusPointOfInterestSupported());
    EXPECT_FALSE(camera->isExposurePointOfInterestSupported());

    plat::LogCapture logged;
    ASSERT_TRUE(camera->lockForConfiguration());
    camera->setWhiteBalanceMode(plat::WhiteBalanceMode::Locked);
    camera->setExposureMode(plat::ExposureMode::Locked);
    camera->setFocusMode(plat::FocusMode::Locked);
    camera->unlockForConfiguration();

    EXPECT_EQ(camera->whiteBalanceMode(), plat::WhiteBalanceMode::ContinuousAutoWhiteBalance);
    EXPECT_EQ(camera->exposureMode(), plat::ExposureMode::ContinuousAutoExposure);
    EXPECT_EQ(camera->focusMode(), plat::FocusMode::ContinuousAutoFocus);
    EXPECT_TRUE(controls->applied.empty());
    ASSERT_EQ(logged.lines().size(), 3u);
    // Only the first line's text is pinned: device name, node path, what was refused and the
    // reason that setControl gave.
    EXPECT_NE(logged.lines()[0].find("\"Desk Webcam\" (/dev/video7) refused to hold its white balance: Invalid argument"),
        std::string::npos)
        << logged.lines()[0];

    // The ioctl-backed interface on a node that is not there refuses too.
    plat::V4L2DeviceControls missing((std::filesystem::temp_directory_path() / "video99").string());
    std::string reason;
    // A node path that does not exist makes both calls fail, and the reason carries the system's
    // error text for the failed open.
    EXPECT_FALSE(missing.hasControl(V4L2_CID_AUTO_WHITE_BALANCE));
    EXPECT_FALSE(missing.setControl(V4L2_CID_AUTO_WHITE_BALANCE, 1, &reason));
    EXPECT_EQ(reason, "No such file or directory");
}

TEST(FFmpegCaptureDevice, LavfiSourcesFillTheSessionsFramesAndSoundInOrder)
{
    // The device layer and its many libraries come with the first input read.
    EXPECT_FALSE(deviceLayerLoaded());
    // Lavfi graphs stand in for hardware: a moving 30 fps test picture and a 441 Hz tone at 44.1
    // kHz.
    const auto bars = source("lavfi", "testsrc2=size=320x240:rate=30");
    const auto tone = source("lavfi", "sine=frequency=441:sample_rate=44100");
    auto camera = plat::FFmpegCaptureDevice::createCamera(plat::CaptureDevicePosition::Back, "bars", "bars", bars);
    auto microphone = plat::FFmpegCaptureDevice::createMicrophone("tone", "tone", tone);

    // The picture for session time t is the source's frame at t: 1/30 s
    // apart, so frames asked for 1/60 s apart come in pairs.
    auto frame0 = camera->captureVideoFrame(640, 360, 0, plat::MediaTime::make(10, 600));
    // The times are 1/60, 1/30 and 1/20 s in a timescale of 600. The test expects the first two
    // pictures to be equal and the third to differ.
    auto frame1 = camera->captureVideoFrame(640, 360, 1, plat::MediaTime::make(20, 600));
    auto frame2 = camera->captureVideoFrame(640, 360, 2, plat::MediaTime::make(30, 600));
    ASSERT_TRUE(frame0 && frame1 && frame2);
    // Reading the first frame loaded libavdevice, which the check before any read showed to be
    // absent.
    EXPECT_TRUE(deviceLayerLoaded());
    EXPECT_EQ(frame0->width(), 640);
    EXPECT_EQ(frame0->height(), 360);
    // Copies the pixel bytes under the buffer lock so that frames can be compared as plain
    // vectors.
    auto bytes = [](plat::PixelBuffer& buffer) {
        plat::PixelBufferLock lock(buffer);
        return std::vector<std::uint8_t>(buffer.baseAddress(), buffer.baseAddress() + buffer.dataSize());
    };
    const auto first = bytes(*frame0);
    const auto second = bytes(*frame1);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, bytes(*frame2));
    // Takes the first three bytes of each 4-byte pixel as one colour. More than 50 distinct values
    // rules out a flat fill.
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i < first.size(); i += 4)
        colours.insert(first[i] | first[i + 1] << 8 | first[i + 2] << 16);
    EXPECT_GT(colours.size(), 50u) << "the test source's picture, not a flat one";
    // A still is the picture shown last, at the still's size.
    auto still = camera->captureStill(320, 180, 0);
    ASSERT_TRUE(still);
    EXPECT_EQ(still->width(), 320);
    auto synthetic = plat::CaptureDevice::createCamera(plat::CaptureDevicePosition::Back, "synthetic");
    EXPECT_NE(bytes(*still), bytes(*synthetic->captureStill(320, 180, 0)));

    // 441 Hz: exactly 0.01 s per period, so 1024 samples have 20 or 21
    // upward zero crossings, and two runs follow each other without a seam.
    int crossings = 0;
    std::int16_t previous = 0;
    // Two consecutive runs of 1024 samples, starting at samples 0 and 1024. `previous` carries
    // across runs, so a crossing at the seam is counted once.
    for (int run = 0; run < 2; ++run) {
        auto sound = microphone->captureSound(run * 1024, 1024, 44100);
        ASSERT_TRUE(sound);
        EXPECT_EQ(sound->numSamples(), 1024);
        EXPECT_EQ(sound->presentationTimeStamp(), plat::MediaTime::make(run * 1024, 44100));
        const auto& data = sound->dataBuffer();
        for (std::size_t i = 0; i < data.size(); i += 2) {
            // Reads each pair of bytes as one little-endian 16-bit sample.
            const auto sample = static_cast<std::int16_t>(data[i] | data[i + 1] << 8);
            crossings += (previous < 0 && sample >= 0) ? 1 : 0;
            previous = sample;
        }
    }
    // At 44100 Hz a 441 Hz period is 100 samples, so 2048 samples hold 20.48 periods. The
    // tolerance of 1.5 allows a crossing more or fewer at either end.
    EXPECT_NEAR(crossings, 2048 / 100.0, 1.5);
    EXPECT_FALSE(camera->hasFailed());
}

TEST(FFmpegCaptureDevice, ASessionThatStopsOrLetsGoOfTheInputClosesTheMovieAndOpensItAgainFromItsStart)
{
    const auto movie = std::filesystem::temp_directory_path() / "let-go.mp4";
    // A 2-second 160x120 H.264 movie of the moving test picture, so its early frames differ from
    // one another.
    const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc2=size=160x120:rate=30:duration=2 "
                                "-c:v libx264 -pix_fmt yuv420p "
        + movie.string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    auto camera = plat::FFmpegCaptureDevice::createCamera(
        plat::CaptureDevicePosition::Back, movie.string(), "let-go.mp4", source("", movie.string()));
    auto input = plat::CaptureDeviceInput::create(camera);
    auto output = plat::CaptureVideoDataOutput::create();
    auto keeper = std::make_shared<FrameKeeper>();
    output->setSampleBufferDelegate(keeper, nullptr);
    plat::CaptureSession session;
    // The test relies on each deliverNextVideoFrame call handing the keeper exactly one frame,
    // which makes the per-round counts exact.
    session.setManualStepping(true);
    session.addInput(input);
    session.addOutput(output);

    struct Way {
        const char* name;
        std::function<void()> letGo;
        std::function<void()> takeBack;
    };
    // Two ways of releasing the input, each paired with the call that restores it; each round is
    // traced by its name.
    const std::vector<Way> ways {
        { "stop", [&] { session.stopRunning(); }, [&] { session.startRunning(); } },
        { "remove the input", [&] { session.removeInput(input); }, [&] { session.addInput(input); } },
    };
    session.startRunning();
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        keeper->frames.clear();
        for (int frame = 0; frame < 3; ++frame)
            ASSERT_TRUE(session.deliverNextVideoFrame());
        // The movie must be open while frames flow, so the later closed check shows a real release
        // rather than a file that was never opened.
        ASSERT_TRUE(processHasOpen(movie));
        way.letGo();
        // The close may not be immediate, so pumpUntil keeps checking up to its limit of 30.
        EXPECT_TRUE(lctest::pumpUntil([&] { return !processHasOpen(movie); }, 30)) << "the movie is still open";
        way.takeBack();
        ASSERT_TRUE(session.deliverNextVideoFrame());
        EXPECT_TRUE(processHasOpen(movie));
        ASSERT_EQ(keeper->frames.size(), 4u);
        // Frame 3 is the first after reopening. Being equal to frame 0 and unlike frame 2 shows
        // that playback restarted instead of continuing.
        EXPECT_EQ(keeper->frames[3], keeper->frames[0]) << "the movie plays again from its start";
        EXPECT_NE(keeper->frames[2], keeper->frames[0]);
        // The next round starts from a fresh opening too.
        session.stopRunning();
        session.startRunning();
    }
    session.stopRunning();
    // After the final stop the file must close as well, and then the temporary movie is removed.
    EXPECT_TRUE(lctest::pumpUntil([&] { return !processHasOpen(movie); }, 30));
    EXPECT_FALSE(camera->hasFailed());
    std::filesystem::remove(movie);
}

TEST(FFmpegCaptureDevice, AnInputThatCannotOpenIsReportedOnceAndTheCameraGoesSynthetic)
{
    // A live v4l2 node under the temporary directory that does not exist.
    const auto gone = source("v4l2", (std::filesystem::temp_directory_path() / "video42").string(), true);
    auto camera = plat::FFmpegCaptureDevice::createCamera(plat::CaptureDevicePosition::Back, "gone", "Gone Cam", gone);
    std::vector<std::string> reports;
    // The handler is process-wide. It is cleared before the assertions so that a failing assertion
    // cannot leave it holding references to this test's locals.
    plat::CaptureDevice::setRuntimeErrorHandler(
        [&](const std::shared_ptr<plat::CaptureDevice>& device, const plat::Error& error) {
            EXPECT_EQ(device, camera);
            reports.push_back(error.localizedDescription());
        });
    plat::LogCapture logged;
    std::shared_ptr<plat::PixelBuffer> frame;
    // Failure may show only after some requests, so frames are asked for every 10 ms until the
    // camera reports it, with at most 1000 tries. The last frame is kept to check the picture that
    // stands in.
    for (std::uint64_t number = 0; !camera->hasFailed() && number < 1000; ++number) {
        frame = camera->captureVideoFrame(64, 48, number, plat::MediaTime::make(std::int64_t(number), 30));
        if (!camera->hasFailed())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(camera->hasFailed());
    ASSERT_TRUE(frame) << "the synthetic camera's picture in its place";
    EXPECT_EQ(frame->width(), 64);
    // Frames keep coming after the failure.
    EXPECT_TRUE(camera->captureVideoFrame(64, 48, 9, plat::MediaTime::make(9, 30)));
    // The report reaches the handler through the main run loop, so the loop runs until one
    // arrives. Exactly one is expected despite the repeated requests.
    plat::RunLoop::main().runUntil([&] { return !reports.empty(); }, 10);
    plat::CaptureDevice::setRuntimeErrorHandler(nullptr);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "The camera \"Gone Cam\" (" + gone.url + ") does not exist.");
}

TEST(CaptureDeviceDiscovery, ChoicesThatAreNoDeviceAreRefusedInOneLineThatNamesTheCause)
{
    const auto dir = std::filesystem::temp_directory_path();
    // A plain text file that is neither a device nor a movie.
    std::ofstream(dir / "notes.txt") << "not a movie";
    mediatest::TestMovie silent;
    // A movie with no audio buffers, for the microphone case that needs sound.
    silent.audioBuffers = 0;
    ASSERT_TRUE(mediatest::writeTestMovie(dir / "silent.m4v", silent));
    // A movie this person may not read, and one in a folder they may not enter.
    ASSERT_TRUE(mediatest::writeTestMovie(dir / "private.m4v", mediatest::TestMovie {}));
    // Leaves the owner only write permission, so the movie cannot be read.
    std::filesystem::permissions(dir / "private.m4v", std::filesystem::perms::owner_write);
    std::filesystem::create_directories(dir / "closed");
    ASSERT_TRUE(mediatest::writeTestMovie(dir / "closed" / "film.m4v", mediatest::TestMovie {}));
    std::filesystem::permissions(dir / "closed", std::filesystem::perms::owner_all);
    const std::string missing = (dir / "missing.mp4").string();
    const std::string notes = (dir / "notes.txt").string();
    const std::string privateMovie = (dir / "private.m4v").string();
    const std::string closed = (dir / "closed" / "film.m4v").string();
    struct Case {
        std::string camera;
        std::string microphone;
        std::string error;
    };
    // Each case gives a camera and a microphone choice plus the exact one-line refusal.
    // "synthetic" as the camera isolates the microphone cases, and the microphone message lists
    // the kinds it accepts.
    const std::vector<Case> cases {
        { missing, "", "no camera at " + missing + ": it does not exist" },
        { "/dev/null", "", "no camera at /dev/null: it is not a video capture device" },
        { notes, "", "no camera at " + notes + ": it is neither a camera nor a movie" },
        { privateMovie, "", "no camera at " + privateMovie + ": it cannot be read: permission denied" },
        { closed, "", "no camera at " + closed + ": it cannot be reached: permission denied" },
        { "synthetic", missing, "no microphone " + missing + ": it does not exist" },
        { "synthetic", "speakers", "no microphone speakers: it does not exist" },
        { "synthetic", notes, "no microphone " + notes + ": it is neither pulse, alsa, lavfi:GRAPH nor a movie" },
        { "synthetic", (dir / "silent.m4v").string(), "no microphone " + (dir / "silent.m4v").string() + ": the movie has no sound" },
        { "synthetic", privateMovie, "no microphone " + privateMovie + ": it cannot be read: permission denied" },
        { "synthetic", closed, "no microphone " + closed + ": it cannot be reached: permission denied" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.camera + " / " + test.microphone);
        // Runs as an ordinary user so that permission checks apply. An accepted choice returns
        // "accepted", which never equals an expected error.
        EXPECT_EQ(lctest::asOrdinaryUser([&] {
            std::string error;
            return plat::chooseCaptureDevices(test.camera, test.microphone, &error) ? std::string("accepted") : error;
        }),
            test.error);
    }

    // A movie without sound as the camera is heard as silence, with nothing
    // to say about a missing microphone.
    std::string error;
    std::string note = "unset";
    // The fourth argument receives a note. Starting it as "unset" shows whether it was written,
    // and the test expects it to be emptied.
    auto silentFilm = plat::chooseCaptureDevices((dir / "silent.m4v").string(), "", &error, &note);
    ASSERT_TRUE(silentFilm) << error;
    EXPECT_EQ(note, "");
    // The film serves as camera, and the microphone is a device that is not backed by FFmpeg and
    // reads as zeros.
    ASSERT_EQ(silentFilm->size(), 2u);
    const auto& microphone = silentFilm->back();
    EXPECT_TRUE(microphone->hasMediaType(plat::MediaType::Audio));
    EXPECT_FALSE(std::dynamic_pointer_cast<plat::FFmpegCaptureDevice>(microphone));
    const auto sound = microphone->captureSound(0, 4410, 44100);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->numSamples(), 4410);
    const auto& bytes = sound->dataBuffer();
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte == 0; })) << "silence";

    // The KIND:NAME form selects an FFmpeg input. describeCaptureDevices gives the role, the name
    // and then the format and URL in brackets.
    auto devices = plat::chooseCaptureDevices("lavfi:testsrc2", "pulse:desk.monitor", &error);
    ASSERT_TRUE(devices) << error;
    EXPECT_EQ(plat::describeCaptureDevices(*devices),
        (std::vector<std::string> { "camera (back): testsrc2 [lavfi testsrc2]",
            "microphone: pulse desk.monitor [pulse desk.monitor]" }));
    // "synthetic" for both choices gives three devices, the first not backed by FFmpeg.
    devices = plat::chooseCaptureDevices("synthetic", "synthetic", &error);
    ASSERT_TRUE(devices);
    EXPECT_EQ(devices->size(), 3u);
    EXPECT_FALSE(std::dynamic_pointer_cast<plat::FFmpegCaptureDevice>(devices->front()));
}
