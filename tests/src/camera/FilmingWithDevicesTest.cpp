// The camera screen filming from FFmpeg inputs instead of the synthetic
// devices: a movie file as the camera and microphone, a PulseAudio server's
// null sink as the microphone, and a camera that stops in the middle of a
// take. The clips are read back through libavformat.

#include "src/camera/LenscrestViewController.hpp"

#include "platform/core/UserDefaults.hpp"
#include "platform/host/CaptureFailureAlert.hpp"
#include "platform/media/AudioSession.hpp"
#include "platform/media/CaptureDeviceDiscovery.hpp"
#include "platform/media/CaptureSession.hpp"
#include "platform/media/FFmpegCaptureDevice.hpp"
#include "platform/ui/AlertView.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Button.hpp"
#include "src/camera/LenscrestAppDelegate.hpp"
#include "src/pipeline/FxMovieWriter.hpp"
#include "src/pipeline/FxVideoCamera.hpp"
#include "src/pipeline/FxView.hpp"

#include "tests/platform/media/MovieFileProbe.hpp"
#include "tests/src/camera/SteppedCameras.hpp"
#include "tests/support/TestSupport.hpp"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <numbers>
#include <set>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

plat::UserDefaults& defaults() { return plat::UserDefaults::standardUserDefaults(); }

// Bundles a format, a URL and a live flag into an FFmpegInput. The pipe and PulseAudio tests pass
// live as true; the movie files and lavfi sources leave it false.
plat::FFmpegInput source(std::string format, std::string url, bool live = false)
{
    plat::FFmpegInput input;
    input.format = std::move(format);
    input.url = std::move(url);
    input.live = live;
    return input;
}

// The first sound track of a movie, decoded to mono floats.
std::vector<float> decodeSound(const std::filesystem::path& path, int* sampleRate)
{
    std::vector<float> samples;
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0)
        return samples;
    // Reads ahead so every stream's codec parameters are filled in before the sound stream is
    // chosen and its decoder is set up from them.
    avformat_find_stream_info(context, nullptr);
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (index >= 0 && codec) {
        AVCodecContext* decoder = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoder, context->streams[index]->codecpar);
        avcodec_open2(decoder, codec, nullptr);
        *sampleRate = decoder->sample_rate;
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        auto drain = [&] {
            while (avcodec_receive_frame(decoder, frame) >= 0) {
                // AAC decodes to planar floats; the first channel is enough.
                const auto* first = reinterpret_cast<const float*>(frame->extended_data[0]);
                samples.insert(samples.end(), first, first + frame->nb_samples);
            }
        };
        // Packets from other streams, such as the video, are skipped. After each sound packet is
        // accepted, every frame it completes is drained.
        while (av_read_frame(context, packet) >= 0) {
            if (packet->stream_index == index && avcodec_send_packet(decoder, packet) >= 0)
                drain();
            av_packet_unref(packet);
        }
        // A null packet puts the decoder into draining mode, so the frames it still holds come
        // out. Without this step the end of the track would be missing from the samples.
        avcodec_send_packet(decoder, nullptr);
        drain();
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
    }
    avformat_close_input(&context);
    return samples;
}

// The tone the inputs play: not the synthetic microphone's 440 Hz, so a
// take that fell back to it cannot pass for one that heard the input.
constexpr int kTone = 660;

// The strongest frequency, to 2 Hz, between 100 Hz and 2 kHz in the samples
// from `from` to `to` seconds; 0 when that stretch is silent. The peak of
// the spectrum, not a count of zero crossings: sound a live source dropped,
// or a silent gap, leaves the tone's pitch where it was.
double toneFrequency(const std::vector<float>& samples, int rate, double from, double to)
{
    // Converts seconds to sample indices and clips them to the buffer. For example, 0.5 to 2.5 s
    // at 44100 Hz gives indices 22050 to 110250, or fewer if the track is shorter.
    const auto first = static_cast<std::size_t>(from * rate);
    const auto last = std::min(samples.size(), static_cast<std::size_t>(to * rate));
    // A stretch shorter than two samples has no pitch to measure.
    if (last <= first + 1)
        return 0;
    float loudest = 0;
    for (std::size_t i = first; i < last; ++i)
        loudest = std::max(loudest, std::fabs(samples[i]));
    // A peak below 0.01 of full scale counts as silence, so noise alone cannot report a frequency.
    if (loudest < 0.01f)
        return 0;
    double strongest = 0;
    double strongestPower = -1;
    // Tries 951 candidate frequencies, from 100 Hz to 2000 Hz in 2 Hz steps.
    for (int hertz = 100; hertz <= 2000; hertz += 2) {
        // Goertzel's recurrence: the power of one frequency.
        const double coefficient = 2 * std::cos(2 * std::numbers::pi * hertz / rate);
        double previous = 0;
        double beforePrevious = 0;
        for (std::size_t i = first; i < last; ++i) {
            const double current = samples[i] + coefficient * previous - beforePrevious;
            beforePrevious = previous;
            previous = current;
        }
        // The squared magnitude of that one frequency, computed from the last two recurrence
        // values.
        const double power = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
        // The comparison is strict, so when two frequencies tie, the lower one is kept.
        if (power > strongestPower) {
            strongestPower = power;
            strongest = hertz;
        }
    }
    return strongest;
}

// Which of red, green and blue is strongest in the middle of a frame.
char dominantColour(const mediatest::DecodedFrame& frame)
{
    // Channels 0, 1 and 2 are compared as red, green and blue. One channel must beat both others
    // by more than 60. Pure red near (255, 0, 0) gives 'R'; a grey or mixed pixel gives '?'.
    const auto pixel = frame.pixel(frame.width / 2, frame.height / 2);
    if (pixel[0] > pixel[1] + 60 && pixel[0] > pixel[2] + 60)
        return 'R';
    if (pixel[1] > pixel[0] + 60 && pixel[1] > pixel[2] + 60)
        return 'G';
    if (pixel[2] > pixel[0] + 60 && pixel[2] > pixel[1] + 60)
        return 'B';
    return '?';
}

// Looks the program up on PATH. If `started` is given, the function returns 0 as soon as the child
// is spawned and stores its pid; the caller must then kill and reap it. Otherwise it waits for the
// child and returns its exit code. It returns -1 if the spawn fails or the child ends by a signal.
int runCommand(std::vector<std::string> arguments, pid_t* started = nullptr)
{
    // argv points into the strings in `arguments`. That is why the vector is taken by value and
    // lives until the spawn has copied the arguments.
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Passing environ hands the children this process's current environment, including the
    // PULSE_SERVER that the PulseAudio test sets.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    if (started) {
        *started = pid;
        return 0;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Checks each PATH entry for an executable file with this name. It falls back to /usr/bin:/bin
// when PATH is unset.
bool commandExists(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string directories = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // The test uses <=, so the entry after the last colon is also tried. For "/a:/b", the slices
    // are 0–2 ("/a") and 3–5 ("/b"), then start reaches 6 and the loop ends. An empty entry
    // becomes "/name".
    while (start <= directories.size()) {
        // find returns npos for the last entry, and min turns that into the string's end.
        const auto end = std::min(directories.find(':', start), directories.size());
        if (access((directories.substr(start, end - start) + "/" + name).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Each test swaps in its own capture devices. SetUp puts the stepped cameras in place. TearDown
// restores the synthetic devices and clears the runtime error handler, so later tests never
// inherit a movie, pipe or PulseAudio device.
class FilmingWithDevicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cameratest::useSteppedCameras();
        defaults().setObject("currentDevice", plat::Value("iPhone Simulator"));
    }
    void TearDown() override
    {
        plat::CaptureDevice::setRuntimeErrorHandler(nullptr);
        plat::CaptureDevice::setDevices(plat::CaptureDevice::syntheticDevices());
    }

    // A null camera or microphone falls back to the synthetic device in the same slot. The middle
    // synthetic entry is always kept.
    static void useDevices(std::shared_ptr<plat::CaptureDevice> camera, std::shared_ptr<plat::CaptureDevice> microphone)
    {
        auto synthetic = plat::CaptureDevice::syntheticDevices();
        plat::CaptureDevice::setDevices({ camera ? camera : synthetic[0], synthetic[1], microphone ? microphone : synthetic[2] });
    }

    std::shared_ptr<LenscrestViewController> loadedScreen()
    {
        // Touching view() for its side effect makes the screen's video camera and capture session
        // available to the tests.
        auto screen = LenscrestViewController::sharedInstance();
        screen->view();
        return screen;
    }

    // Sends the record action as the record button would, so the first tap starts a take and the
    // second ends it.
    void tapRecord(LenscrestViewController& screen) { screen.record(screen.rec().get()); }

    // The wait happens only during a take whose writer has left the Unknown status. It pumps the
    // run loop until the writer can take more frames or has failed, so the next frame is not
    // handed to a writer that is not ready for it.
    void waitForTheWriter(LenscrestViewController& screen)
    {
        if (const auto& writer = screen.movieWriter();
            writer && screen.isRecording() && writer->assetWriter()->status() != plat::AssetWriterStatus::Unknown)
            lctest::pumpUntil([&] { return writer->hasFailed() || writer->isReadyForMoreFrames(); });
    }

    // Frames at the screen's 24 a second with the sound kept level.
    void deliverFrames(LenscrestViewController& screen, int frames)
    {
        auto& session = *screen.videoCamera()->captureSession();
        for (int frame = 0; frame < frames; ++frame) {
            // m_frames and m_soundBuffers carry over between calls in one test. A second call
            // therefore continues the same timeline instead of restarting at zero.
            while (m_soundBuffers * 1024.0 / 44100 < (m_frames + 1) / 24.0) {
                ASSERT_TRUE(session.deliverNextAudioBuffer());
                ++m_soundBuffers;
            }
            waitForTheWriter(screen);
            ASSERT_TRUE(session.deliverNextVideoFrame());
            ++m_frames;
        }
    }

    // Running counts of the video frames and sound buffers that deliverFrames has delivered in
    // this test.
    int m_frames { 0 };
    int m_soundBuffers { 0 };
};

}

TEST_F(FilmingWithDevicesTest, AMovieFileAsTheCameraIsRecordedThroughTheLookWithItsColoursInOrderAndItsTone)
{
    // One second each of red, green and blue, and the test tone throughout.
    const auto movie = std::filesystem::temp_directory_path() / "colours.mp4";
    // Lime is full-intensity green, so the middle second reads as 'G' in dominantColour. The tone
    // lasts the full three seconds, and -shortest trims the file to the shorter input.
    ASSERT_EQ(runCommand({ "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                  "color=c=red:s=320x180:r=30:d=1[a];color=c=lime:s=320x180:r=30:d=1[b];"
                  "color=c=blue:s=320x180:r=30:d=1[c];[a][b][c]concat=n=3:v=1:a=0",
                  "-f", "lavfi", "-i", "sine=frequency=" + std::to_string(kTone) + ":sample_rate=44100:duration=3", "-c:v", "libx264",
                  "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", movie.string() }),
        0);
    // The same movie serves as both camera and microphone. The empty format leaves the choice of
    // demuxer to the device.
    useDevices(plat::FFmpegCaptureDevice::createCamera(
                   plat::CaptureDevicePosition::Back, movie.string(), "colours.mp4", source("", movie.string())),
        plat::FFmpegCaptureDevice::createMicrophone(movie.string(), "colours.mp4", source("", movie.string())));
    defaults().setInteger("currentFilter", 0);

    auto screen = loadedScreen();
    // A movie file standing in as the camera offers no torch.
    EXPECT_FALSE(screen->videoCamera()->inputCamera()->hasTorch());
    tapRecord(*screen);
    ASSERT_TRUE(screen->isRecording());
    // 72 frames at the screen's 24 per second make three seconds, one for each colour.
    deliverFrames(*screen, 72);
    tapRecord(*screen);
    ASSERT_FALSE(screen->isRecording());

    const auto clip = screen->currentFileRecording();
    const auto probed = mediatest::probeMovie(clip);
    ASSERT_TRUE(probed.opened);
    const auto* video = probed.firstStream(AVMEDIA_TYPE_VIDEO);
    ASSERT_TRUE(video);
    // The clip is 1280x720 even though the source is 320x180. The recording size comes from the
    // screen, not from the input.
    EXPECT_EQ(video->width, 1280);
    EXPECT_EQ(video->height, 720);
    const auto frames = mediatest::decodeVideoFrames(clip);
    ASSERT_EQ(frames.size(), 72u);
    std::string colours;
    for (const auto& frame : frames)
        colours += dominantColour(frame);
    // Each one-second colour should fill exactly 24 frames, and in order. A dropped, repeated or
    // reordered frame shifts the string.
    EXPECT_EQ(colours, std::string(24, 'R') + std::string(24, 'G') + std::string(24, 'B'));

    int rate = 0;
    const auto sound = decodeSound(clip, &rate);
    ASSERT_EQ(rate, 44100);
    // Measures 0.5 to 2.5 s of the three-second track, away from both ends. A 10 Hz margin still
    // rules out the synthetic 440 Hz.
    EXPECT_NEAR(toneFrequency(sound, rate, 0.5, 2.5), kTone, 10);
}

TEST_F(FilmingWithDevicesTest, LavfiTestSourcesDriveTheLivePreviewAtThePresetsSize)
{
    // lavfi sources generate their picture and sound on demand. The 640x480 test pattern is then
    // checked against the preview's own size.
    useDevices(plat::FFmpegCaptureDevice::createCamera(plat::CaptureDevicePosition::Back, "lavfi:testsrc2", "testsrc2",
                   source("lavfi", "testsrc2=size=640x480:rate=30")),
        plat::FFmpegCaptureDevice::createMicrophone(
            "lavfi:sine", "sine", source("lavfi", "sine=frequency=440:sample_rate=44100")));
    defaults().setObject("firstLaunch", plat::Value("off"));
    auto screen = loadedScreen();
    // Completing an appearance transition lets the screen react as though it came on screen before
    // frames are delivered.
    screen->beginAppearanceTransition(true, false);
    screen->endAppearanceTransition();
    auto& session = *screen->videoCamera()->captureSession();
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_TRUE(session.deliverNextVideoFrame());
        ASSERT_TRUE(session.deliverNextAudioBuffer());
    }
    // The preview takes 1280x720 pictures whatever size the source produces.
    EXPECT_EQ(screen->liveView()->inputImageSize(), (plat::Size { 1280, 720 }));
    const auto picture = screen->liveView()->presentedContent();
    std::set<std::uint32_t> colours;
    // Samples every fourth pixel in each direction and packs red, green and blue into one integer.
    // More than 50 distinct values shows a varied picture reached the preview, not a flat fill.
    for (int y = 0; y < picture.pixelHeight(); y += 4)
        for (int x = 0; x < picture.pixelWidth(); x += 4) {
            const auto pixel = picture.pixelAt(x, y);
            colours.insert(pixel.red | pixel.green << 8 | pixel.blue << 16);
        }
    EXPECT_GT(colours.size(), 50u) << "the test source's picture through the look";
}

TEST_F(FilmingWithDevicesTest, APulseAudioSourceIsTheMicrophone)
{
    if (!commandExists("pulseaudio"))
        GTEST_SKIP() << "pulseaudio is not installed (scripts/setup installs it): no PulseAudio server to record from";
    // HOME and XDG_RUNTIME_DIR are pointed under the temporary directory, so the server keeps its
    // state away from the user's own.
    const auto root = std::filesystem::temp_directory_path() / "pulse";
    std::filesystem::create_directories(root / "runtime");
    const auto socket = root / "native";
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    pid_t server = 0;
    // -n skips the default configuration. The server loads only a null sink named lenscrest_test
    // and a Unix socket that accepts clients without authentication. It is started without
    // waiting, and its pid is kept.
    ASSERT_EQ(runCommand({ "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                             "--disable-shm=yes", "--log-target=stderr", "--log-level=error", "-L",
                             "module-null-sink sink_name=lenscrest_test", "-L",
                             "module-native-protocol-unix auth-anonymous=1 socket=" + socket.string() },
                  &server),
        0);
    // The destructor stops and reaps the server on every exit from the test, including failed
    // assertions. It is set up only after the spawn succeeds.
    struct StopServer {
        pid_t pid;
        ~StopServer()
        {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    } stopServer { server };
    // The socket file appears once the server listens, and only then can clients connect.
    ASSERT_TRUE(lctest::pumpUntil([&] { return std::filesystem::exists(socket); }, 30)) << "the server never listened";
    // This is set after the server listens and before the player is spawned, so both the player
    // and the microphone reach this server.
    setenv("PULSE_SERVER", ("unix:" + socket.string()).c_str(), 1);
    // The test tone played into the null sink for as long as the test runs;
    // its monitor is the server's default source.

    pid_t player = 0;
    // -re plays the tone at its real rate, so the sink receives sound as a live source would.
    // Sixty seconds outlasts the take.
    ASSERT_EQ(runCommand({ "ffmpeg", "-v", "error", "-re", "-f", "lavfi", "-i",
                             "sine=frequency=" + std::to_string(kTone) + ":sample_rate=44100:duration=60", "-f", "pulse", "-device", "lenscrest_test", "tone" },
                  &player),
        0);
    // Stops and reaps the player on every exit, as StopServer does for the server.
    struct StopPlayer {
        pid_t pid;
        ~StopPlayer()
        {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    } stopPlayer { player };

    // Opens the server's default source as a live input.
    auto microphone
        = plat::FFmpegCaptureDevice::createMicrophone("pulse", "PulseAudio default source", source("pulse", "default", true));
    useDevices(nullptr, microphone);
    // The player plays only once it has started, which takes a while on a
    // busy machine, and the sink's monitor is silent until then: the take
    // starts once the tone is heard.
    const double sampleRate = plat::AudioSession::sharedInstance().currentHardwareSampleRate();
    int buffersHeard = 0;
    int loudest = 0;
    // Takes 1024-sample buffers and reads their bytes as little-endian signed 16-bit samples. The
    // bytes E8 03, for example, give 1000. The loop waits for a peak above 1000 out of 32767.
    const bool toneHeard = lctest::pumpUntil(
        [&] {
            const auto sound = microphone->captureSound(0, 1024, sampleRate);
            if (!sound || microphone->hasFailed())
                return false;
            ++buffersHeard;
            const auto& bytes = sound->dataBuffer();
            for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
                loudest = std::max(loudest, std::abs(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8)));
            return loudest > 1000;
        },
        30);
    // waitpid with WNOHANG returns 0 while the player is still running. That tells the failure
    // message whether it still plays.
    ASSERT_TRUE(toneHeard) << "the tone never reached the server's source: the microphone "
                           << (microphone->hasFailed() ? "failed" : "works") << ", " << buffersHeard
                           << " buffers heard, loudest " << loudest << ", the player "
                           << (waitpid(player, nullptr, WNOHANG) == 0 ? "plays" : "has ended");
    auto screen = loadedScreen();
    auto& session = *screen->videoCamera()->captureSession();
    tapRecord(*screen);
    ASSERT_TRUE(screen->isRecording());
    // Sound as the server gives it, two seconds of it, with frames level.
    int soundBuffers = 0;
    int frames = 0;
    // Here the sound sets the pace, unlike deliverFrames. Each pass takes one buffer if the server
    // has one, then delivers frames until the picture catches up. The loop stops at two seconds:
    // 86 buffers give 88064 samples, below 88200, and 87 give 89088.
    ASSERT_TRUE(lctest::pumpUntil(
        [&] {
            if (session.deliverNextAudioBuffer())
                ++soundBuffers;
            while (frames / 24.0 < soundBuffers * 1024.0 / 44100) {
                waitForTheWriter(*screen);
                if (!session.deliverNextVideoFrame())
                    return false;
                ++frames;
            }
            return soundBuffers * 1024 >= 2 * 44100;
        },
        60));
    tapRecord(*screen);
    ASSERT_FALSE(screen->isRecording());
    int rate = 0;
    const auto sound = decodeSound(screen->currentFileRecording(), &rate);
    ASSERT_EQ(rate, 44100);
    EXPECT_FALSE(microphone->hasFailed());
    // This loop takes sound more slowly than the server makes it when the
    // machine is slow (the sanitizer build, a busy machine): the live input
    // then drops its oldest sound. Cut in thin slices, that raised the pitch
    // (672 Hz seen); cut in one piece now and then, it leaves a gap. 5% still
    // tells the tone from the synthetic 440 Hz.
    EXPECT_NEAR(toneFrequency(sound, rate, 0.5, 1.9), kTone, kTone * 0.05);
}

TEST_F(FilmingWithDevicesTest, ACameraThatStopsMidTakeEndsTheTakeWithOneAlertAndFilmingGoesOnSynthetic)
{
    // A live camera fed by the test through a pipe, which the test closes.
    const auto pipe = std::filesystem::temp_directory_path() / "camera.y4m";
    // Opening a FIFO for writing blocks until a reader opens it. The feeder thread therefore waits
    // there until the camera starts reading.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::atomic<bool> feeding { true };
    std::thread feeder([&] {
        const int descriptor = ::open(pipe.c_str(), O_WRONLY);
        if (descriptor < 0)
            return;
        // A 64x48 stream at 30 frames a second, progressive, with 4:2:0 chroma.
        const std::string header = "YUV4MPEG2 W64 H48 F30:1 Ip A1:1 C420jpeg\n";
        bool ok = ::write(descriptor, header.data(), header.size()) == ssize_t(header.size());
        // Each frame is 4608 bytes: 3072 of luma set to 200, then 1536 of chroma left at the
        // neutral 128, which makes a light grey picture.
        std::vector<std::uint8_t> frame(64 * 48 * 3 / 2, 128);
        std::fill_n(frame.begin(), 64 * 48, 200);
        // Writes a frame every 20 ms until the test clears `feeding` or a write fails.
        while (ok && feeding) {
            ok = ::write(descriptor, "FRAME\n", 6) == 6
                && ::write(descriptor, frame.data(), frame.size()) == ssize_t(frame.size());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::close(descriptor);
    });
    // On an early exit the destructor clears the flag and joins the thread, so it never outlives
    // the locals it captures.
    struct Join {
        std::thread& thread;
        std::atomic<bool>& feeding;
        ~Join()
        {
            feeding = false;
            if (thread.joinable())
                thread.join();
        }
    } join { feeder, feeding };

    auto pipeCamera = plat::FFmpegCaptureDevice::createCamera(
        plat::CaptureDevicePosition::Back, pipe.string(), "Pipe Cam", source("yuv4mpegpipe", pipe.string(), true));
    useDevices(pipeCamera, nullptr);
    // Installs the alert for capture failures. The application gets a delegate and becomes active
    // so the test can check that it stays active after the failure.
    plat::installCaptureFailureAlert();
    auto delegate = std::make_shared<LenscrestAppDelegate>();
    auto& application = plat::Application::sharedApplication();
    application.setDelegate(delegate);
    application.becomeActive();

    auto screen = loadedScreen();
    auto& session = *screen->videoCamera()->captureSession();
    tapRecord(*screen);
    ASSERT_TRUE(screen->isRecording());
    int frames = 0;
    // Records at least ten frames from the pipe before the camera is cut off.
    ASSERT_TRUE(lctest::pumpUntil(
        [&] {
            waitForTheWriter(*screen);
            frames += session.deliverNextVideoFrame() ? 1 : 0;
            session.deliverNextAudioBuffer();
            return frames >= 10;
        },
        30));
    // The clip's path is taken now, while the take runs, and decoded after the failure has ended
    // the take.
    const auto clip = screen->currentFileRecording();

    // Stopping the feeder and joining it closes the pipe's writing end, so the camera's reader
    // reaches the end of its input.
    feeding = false;
    feeder.join();
    // Keeps asking for frames until the failure shows an alert.
    ASSERT_TRUE(lctest::pumpUntil(
        [&] {
            session.deliverNextVideoFrame();
            return plat::AlertView::topAlert() != nullptr;
        },
        30));
    // One more turn of the run loop gives a second alert the chance to appear before the count of
    // one is checked.
    plat::RunLoop::main().runOnce(0.1);
    ASSERT_EQ(plat::AlertView::visibleAlerts().size(), 1u);
    auto alert = plat::AlertView::topAlert();
    EXPECT_EQ(alert->title(), "Camera stopped");
    EXPECT_EQ(alert->message(), "The camera \"Pipe Cam\" (" + pipe.string() + ") stopped delivering pictures.");
    EXPECT_FALSE(screen->isRecording()) << "the take ends as when the application resigns active";
    EXPECT_EQ(application.applicationState(), plat::Application::State::Active);

    // At least the ten frames recorded before the cut must decode.
    const auto frameCount = mediatest::decodeVideoFrames(clip).size();
    EXPECT_GE(frameCount, 10u) << "the take is finished and playable";
    // The same camera goes on with the synthetic picture; new cameras are synthetic.
    EXPECT_TRUE(session.deliverNextVideoFrame());
    // The device list now starts with a camera that is not an FFmpeg device.
    EXPECT_FALSE(std::dynamic_pointer_cast<plat::FFmpegCaptureDevice>(
        plat::CaptureDevice::devicesWithMediaType(plat::MediaType::Video).front()));
    // An empty weak pointer clears the shared application's delegate, so later tests do not see
    // this one.
    application.setDelegate(std::weak_ptr<plat::ApplicationDelegate>());
}

TEST_F(FilmingWithDevicesTest, ACameraThatNeverDeliversEndsTheTakeAfterFiveSilentSecondsWithOneAlert)
{
    // Time moves only when the test advances this clock.
    lctest::VirtualClock clock;
    // Opens, and then has nothing to give, ever: an empty file followed as it grows.
    const auto empty = std::filesystem::temp_directory_path() / "silent.y4m";
    // Creates the empty file; the temporary stream closes it straight away.
    std::ofstream { empty };
    auto input = source("yuv4mpegpipe", empty.string(), true);
    // Follows the file as it grows, so reaching its end does not end the input.
    input.options["follow"] = "1";
    auto silentCamera
        = plat::FFmpegCaptureDevice::createCamera(plat::CaptureDevicePosition::Back, empty.string(), "Silent Cam", input);
    useDevices(silentCamera, nullptr);
    plat::installCaptureFailureAlert();
    auto delegate = std::make_shared<LenscrestAppDelegate>();
    auto& application = plat::Application::sharedApplication();
    application.setDelegate(delegate);
    application.becomeActive();

    auto screen = loadedScreen();
    auto& session = *screen->videoCamera()->captureSession();
    tapRecord(*screen);
    ASSERT_TRUE(screen->isRecording());
    // No picture yet, while the microphone, which is synthetic here, still gives sound.
    EXPECT_FALSE(session.deliverNextVideoFrame());
    ASSERT_TRUE(session.deliverNextAudioBuffer());
    // 4.9 seconds of silence is under the five-second limit, so the take goes on with no alert.
    clock.advance(4.9);
    EXPECT_FALSE(session.deliverNextVideoFrame());
    plat::RunLoop::main().runOnce(0.1);
    EXPECT_FALSE(silentCamera->hasFailed());
    EXPECT_TRUE(screen->isRecording()) << "silent for less than five seconds";
    EXPECT_EQ(plat::AlertView::topAlert(), nullptr);

    // This brings the total to 5.1 seconds, past the limit.
    clock.advance(0.2);
    EXPECT_TRUE(session.deliverNextVideoFrame()) << "the synthetic picture in its place";
    EXPECT_TRUE(silentCamera->hasFailed());
    ASSERT_TRUE(lctest::pumpUntil([&] { return plat::AlertView::topAlert() != nullptr; }, 30));
    // Three more frames and a turn of the run loop must still leave only one alert.
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_TRUE(session.deliverNextVideoFrame());
    plat::RunLoop::main().runOnce(0.1);
    ASSERT_EQ(plat::AlertView::visibleAlerts().size(), 1u);
    auto alert = plat::AlertView::topAlert();
    EXPECT_EQ(alert->title(), "Camera stopped");
    EXPECT_EQ(alert->message(), "The camera \"Silent Cam\" (" + empty.string() + ") never delivered a picture.");
    EXPECT_FALSE(screen->isRecording()) << "the take ends as when the application resigns active";
    EXPECT_EQ(application.applicationState(), plat::Application::State::Active);
    EXPECT_FALSE(std::dynamic_pointer_cast<plat::FFmpegCaptureDevice>(
        plat::CaptureDevice::devicesWithMediaType(plat::MediaType::Video).front()));
    application.setDelegate(std::weak_ptr<plat::ApplicationDelegate>());
    // The empty file is removed.
    std::filesystem::remove(empty);
}

namespace {

// The names of this process's threads that read a camera or microphone.
std::multiset<std::string> deviceReaderThreads()
{
    std::multiset<std::string> names;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        if (name == "camera-read" || name == "microphone-read")
            names.insert(name);
    }
    return names;
}

}

TEST_F(FilmingWithDevicesTest, AMovieWrittenOverMidTakeEndsTheTakeWithOneAlertAndLeavesNoReaderRunning)
{
    // Twenty seconds of film with sound, as a person would name it.
    const auto movie = std::filesystem::temp_directory_path() / "street.mp4";
    // Twenty seconds outlasts the take, so the movie cannot end on its own before it is
    // overwritten.
    ASSERT_EQ(runCommand({ "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30:duration=20", "-f",
                  "lavfi", "-i", "sine=frequency=" + std::to_string(kTone) + ":sample_rate=44100:duration=20", "-c:v", "libx264",
                  "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", movie.string() }),
        0);
    std::string error;
    // Builds both a camera and a microphone from the one movie. Both are named after the file, as
    // the alert message checks.
    auto devices = plat::chooseCaptureDevices(movie.string(), "", &error);
    ASSERT_TRUE(devices) << error;
    plat::CaptureDevice::setDevices(*devices);
    plat::installCaptureFailureAlert();
    auto delegate = std::make_shared<LenscrestAppDelegate>();
    auto& application = plat::Application::sharedApplication();
    application.setDelegate(delegate);
    application.becomeActive();

    auto screen = loadedScreen();
    auto& session = *screen->videoCamera()->captureSession();
    tapRecord(*screen);
    ASSERT_TRUE(screen->isRecording());
    // 48 frames at 24 per second make two seconds.
    deliverFrames(*screen, 48);
    const auto clip = screen->currentFileRecording();
    // Exactly one reader thread for the camera and one for the microphone while the take runs.
    EXPECT_EQ(deviceReaderThreads(), (std::multiset<std::string> { "camera-read", "microphone-read" }));

    // Truncates the movie and writes text in its place while both readers still have it open.
    std::ofstream(movie, std::ios::trunc) << "not a movie any more";
    ASSERT_TRUE(lctest::pumpUntil(
        [&] {
            session.deliverNextVideoFrame();
            session.deliverNextAudioBuffer();
            return plat::AlertView::topAlert() != nullptr;
        },
        30))
        << "the take froze without a word";
    // Filming goes on; the movie's other half finds it gone too.
    ASSERT_TRUE(lctest::pumpUntil(
        [&] {
            session.deliverNextVideoFrame();
            session.deliverNextAudioBuffer();
            return deviceReaderThreads().empty();
        },
        30))
        << "a reader still runs";
    plat::RunLoop::main().runOnce(0.1);

    ASSERT_EQ(plat::AlertView::visibleAlerts().size(), 1u) << "one alert for the one movie";
    auto alert = plat::AlertView::topAlert();
    const std::string message = alert->message().value_or("");
    // Whichever reader fails first raises the one alert, so its title decides which message to
    // expect.
    if (alert->title() == "Camera stopped")
        EXPECT_EQ(message, "The camera \"street.mp4\" (" + movie.string() + ") stopped delivering pictures.");
    else
        EXPECT_EQ(message, "The microphone \"street.mp4\" (" + movie.string() + ") stopped delivering sound.");
    EXPECT_FALSE(screen->isRecording()) << "the take ends as when the application resigns active";
    EXPECT_EQ(application.applicationState(), plat::Application::State::Active);
    // The two seconds filmed before are kept and play.
    const auto frames = mediatest::decodeVideoFrames(clip);
    // At least the 48 frames delivered before the overwrite. Up to 12 more can come before the
    // failure is seen.
    EXPECT_GE(frames.size(), 48u);
    EXPECT_LE(frames.size(), 60u);
    EXPECT_TRUE(session.deliverNextVideoFrame()) << "the synthetic picture goes on";
    // No FFmpeg device is left anywhere in the device list.
    for (const auto& device : plat::CaptureDevice::devices())
        EXPECT_FALSE(std::dynamic_pointer_cast<plat::FFmpegCaptureDevice>(device)) << device->localizedName();
    application.setDelegate(std::weak_ptr<plat::ApplicationDelegate>());
}

TEST_F(FilmingWithDevicesTest, AMovieWithoutSoundAsTheCameraIsHeardAsSilenceForTheWholeTake)
{
    const auto movie = std::filesystem::temp_directory_path() / "silent-film.mp4";
    // Video only, with no sound stream in the file.
    ASSERT_EQ(runCommand({ "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30:duration=3", "-c:v",
                  "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", movie.string() }),
        0);
    std::string error;
    std::string note = "unset";
    // The note comes back as an empty string, from "unset", when the movie simply has no sound to
    // give.
    auto devices = plat::chooseCaptureDevices(movie.string(), "", &error, &note);
    ASSERT_TRUE(devices) << error;
    EXPECT_EQ(note, "") << "nothing is missing: the movie has no sound to give";
    plat::CaptureDevice::setDevices(*devices);

    auto screen = loadedScreen();
    tapRecord(*screen);
    ASSERT_TRUE(screen->isRecording());
    deliverFrames(*screen, 48);
    tapRecord(*screen);
    ASSERT_FALSE(screen->isRecording());

    int rate = 0;
    const auto sound = decodeSound(screen->currentFileRecording(), &rate);
    ASSERT_EQ(rate, 44100);
    // 48 frames make two seconds, so the sound track should run 2 ± 0.1 seconds.
    EXPECT_NEAR(double(sound.size()) / rate, 2.0, 0.1) << "a sound track as long as the take";
    float loudest = 0;
    for (float sample : sound)
        loudest = std::max(loudest, std::abs(sample));
    // The peak must stay under 1e-4, which rules out the synthetic tone and any input noise.
    EXPECT_LT(loudest, 1e-4f) << "silence, not a tone";
}
