/*
 * Turns the person's camera and microphone choices into capture devices. It probes Video4Linux2
 * nodes through ioctls, checks named files with stat, open and FFmpeg stream probing, and detects
 * PulseAudio or ALSA capture from their sockets and device nodes. chooseCaptureDevices settles the
 * camera first, noting whether a movie camera has sound so the microphone step can reuse that
 * sound or give a silent synthetic microphone. It then picks the microphone and returns the
 * cameras followed by that microphone. describeV4L2Camera supplies the sizes, formats and rates
 * that go into an FFmpegInput, and describeCaptureDevices turns the chosen devices back into log
 * lines.
 */
#include "platform/media/CaptureDeviceDiscovery.hpp"

#include "platform/core/Log.hpp"
#include "platform/media/FFmpegCaptureDevice.hpp"
#include "platform/media/FFmpegSupport.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

// Repeats the ioctl while a signal interrupts it (EINTR), so the enumeration loops below, which
// stop at the first failure, do not end early because a signal arrived. Any other failure is
// returned with errno left as the ioctl set it.
int retryingIoctl(int descriptor, unsigned long request, void* argument)
{
    int result;
    do
        result = ioctl(descriptor, request, argument);
    while (result < 0 && errno == EINTR);
    return result;
}

// Maps a V4L2 fourcc to the pixel-format name FFmpeg's v4l2 input takes; MJPEG and JPEG both
// become "mjpeg". An empty string marks a format not offered, and describeV4L2Camera then skips
// that format with all its sizes.
std::string ffmpegPixelFormatName(std::uint32_t fourcc)
{
    switch (fourcc) {
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG:
        return "mjpeg";
    case V4L2_PIX_FMT_YUYV:
        return "yuyv422";
    case V4L2_PIX_FMT_UYVY:
        return "uyvy422";
    case V4L2_PIX_FMT_NV12:
        return "nv12";
    case V4L2_PIX_FMT_YUV420:
        return "yuv420p";
    case V4L2_PIX_FMT_H264:
        return "h264";
    case V4L2_PIX_FMT_RGB24:
        return "rgb24";
    case V4L2_PIX_FMT_BGR24:
        return "bgr24";
    default:
        return {};
    }
}

// Appends the rates the driver lists for one format and size. V4L2 gives intervals as seconds per
// frame, so the rate is denominator over numerator: an interval of 1/30 gives 30.0. A zero
// numerator is skipped rather than divided by.
void addFrameRates(int descriptor, std::uint32_t fourcc, std::uint32_t width, std::uint32_t height,
    std::vector<double>& rates)
{
    v4l2_frmivalenum interval {};
    interval.pixel_format = fourcc;
    interval.width = width;
    interval.height = height;
    for (interval.index = 0; retryingIoctl(descriptor, VIDIOC_ENUM_FRAMEINTERVALS, &interval) == 0; ++interval.index) {
        // A stepwise or continuous answer describes the whole range in one entry, so after taking
        // its fastest end (the minimum interval) the loop stops instead of asking for further
        // indexes.
        if (interval.type != V4L2_FRMIVAL_TYPE_DISCRETE) {
            // A range: its fastest end.
            if (interval.stepwise.min.numerator)
                rates.push_back(double(interval.stepwise.min.denominator) / interval.stepwise.min.numerator);
            break;
        }
        if (interval.discrete.numerator)
            rates.push_back(double(interval.discrete.denominator) / interval.discrete.numerator);
    }
}

// What a file named as a camera or microphone holds.
struct MovieContents {
    // opened means the container opened and its stream info was read; pictures and sound are set
    // only after that succeeds.
    bool opened { false };
    bool pictures { false };
    bool sound { false };
};

// Opens the file with FFmpeg just long enough to learn whether it has a video stream, an audio
// stream or both. If the open or the probe fails, all three flags stay false.
MovieContents movieContents(const std::string& path)
{
    ffmpeg::initialize();
    MovieContents contents;
    AVFormatContext* context = nullptr;
    if (ffmpeg::avformat().avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0)
        return contents;
    // Ownership is taken only after a successful open, since a failed avformat_open_input leaves
    // nothing to free; from here every return closes the context.
    ffmpeg::InputContextPtr owner(context);
    if (ffmpeg::avformat().avformat_find_stream_info(context, nullptr) < 0)
        return contents;
    contents.opened = true;
    contents.sound = ffmpeg::avformat().av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
    contents.pictures = ffmpeg::avformat().av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) >= 0;
    return contents;
}

// Why a named file cannot be what was asked for before anything reads it:
// it is not there, or this user may not read it. Nothing when it can be read
// (or is no file, which the caller tells apart).
std::optional<std::string> unreadableText(const std::string& path, struct stat* status)
{
    // stat follows symbolic links, so a link to a camera node is judged by its target. ENOENT and
    // ENOTDIR read as missing, and EACCES as a directory on the path refusing search; any other
    // error gets its strerror text.
    if (::stat(path.c_str(), status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return "it does not exist";
        if (errno == EACCES)
            return "it cannot be reached: permission denied";
        return std::string("it cannot be reached: ") + std::strerror(errno);
    }
    // Character devices and other files that are not regular get no open test here. The caller
    // checks them itself: with access for cameras, and through movieContents returning nothing for
    // microphones.
    if (!S_ISREG(status->st_mode))
        return std::nullopt;
    // Opening read-only and closing at once tests read permission as this process actually has it.
    // A 0600 file of another user fails here with EACCES before FFmpeg sees it.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return errno == EACCES ? std::string("it cannot be read: permission denied")
                               : std::string("it cannot be read: ") + std::strerror(errno);
    ::close(descriptor);
    return std::nullopt;
}

// Builds a camera that reads the node through FFmpeg's v4l2 input and passes on every size, format
// and rate the driver offered. The preferred format is empty when none of mjpeg, nv12 or yuyv422
// is offered. The card name labels the camera, or the path when the driver gives no name.
std::shared_ptr<CaptureDevice> v4l2Camera(const V4L2CameraDescription& camera, CaptureDevicePosition position)
{
    FFmpegInput input;
    input.format = "v4l2";
    input.url = camera.path;
    input.live = true;
    input.frameSizes = camera.frameSizes;
    input.pixelFormat = preferredPixelFormat(camera.pixelFormats);
    input.offeredPixelFormats = camera.pixelFormats;
    input.offeredFrameRates = camera.frameRates;
    return FFmpegCaptureDevice::createCamera(position, camera.path,
        camera.cardName.empty() ? camera.path : camera.cardName, std::move(input),
        std::make_shared<V4L2DeviceControls>(camera.path));
}

// The last path component, e.g. /tmp/clip.mp4 gives clip.mp4.
std::string fileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// A source named "FORMAT" or "FORMAT:URL" of one of `formats`.
std::optional<FFmpegInput> namedSource(const std::string& choice, std::initializer_list<const char*> formats)
{
    // rfind(prefix, 0) == 0 is a starts-with test, so "pulse:mic" matches pulse and "pulsemic"
    // matches nothing. Only the first colon after the name splits: "alsa:hw:1" gives format alsa
    // and URL "hw:1". A bare name gives the URL "default". Only lavfi is marked not live.
    for (const char* format : formats) {
        const std::string name = format;
        if (choice == name || choice.rfind(name + ":", 0) == 0) {
            FFmpegInput input;
            input.format = name;
            input.url = choice.size() > name.size() ? choice.substr(name.size() + 1) : "default";
            input.live = name != "lavfi";
            return input;
        }
    }
    return std::nullopt;
}

// Judges reachability without connecting: a non-empty PULSE_SERVER counts at once; otherwise the
// native socket under XDG_RUNTIME_DIR or under /run/user/<uid> must exist. The error_code overload
// of exists returns false instead of throwing, so an unreadable path counts as absent.
bool pulseServerReachable()
{
    if (const char* server = std::getenv("PULSE_SERVER"); server && *server)
        return true;
    std::vector<std::filesystem::path> sockets;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        sockets.push_back(std::filesystem::path(runtime) / "pulse/native");
    sockets.push_back("/run/user/" + std::to_string(getuid()) + "/pulse/native");
    std::error_code error;
    return std::any_of(sockets.begin(), sockets.end(), [&](const auto& path) { return std::filesystem::exists(path, error); });
}

// Recognises an ALSA capture node by its name alone: pcmC0D0c is a capture node, while pcmC0D0p is
// playback. With the error_code overloads, an unreadable /dev/snd finds nothing instead of
// throwing.
bool alsaHasCapture()
{
    std::error_code error;
    if (!std::filesystem::is_directory("/dev/snd", error))
        return false;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/snd", error)) {
        const std::string name = entry.path().filename().string();
        // Capture nodes are pcmC<card>D<device>c.
        if (name.rfind("pcmC", 0) == 0 && name.back() == 'c')
            return true;
    }
    return false;
}

}

std::optional<V4L2CameraDescription> describeV4L2Camera(const std::string& path)
{
    // Opened read-write and non-blocking, as a capture would open it; any failure to open yields
    // no description.
    const int descriptor = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    // Closer shuts the descriptor on every return below, the early ones included.
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer { descriptor };
    v4l2_capability capability {};
    if (retryingIoctl(descriptor, VIDIOC_QUERYCAP, &capability) < 0)
        return std::nullopt;
    // When V4L2_CAP_DEVICE_CAPS is set, device_caps describes this node alone, while capabilities
    // covers the whole physical device. Using device_caps keeps a camera's extra metadata node
    // from being taken for a second camera.
    const std::uint32_t caps
        = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps : capability.capabilities;
    // Streaming I/O is required as well as video capture, so nodes that only offer read() are
    // turned away.
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING))
        return std::nullopt;
    V4L2CameraDescription camera;
    camera.path = path;
    // card is a fixed-size NUL-terminated byte array, read here as a C string.
    camera.cardName = reinterpret_cast<const char*>(capability.card);
    v4l2_fmtdesc format {};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Each enumeration ends when the ioctl fails past the last index. Sizes and rates from all
    // formats are pooled into one list each, not kept per format.
    for (format.index = 0; retryingIoctl(descriptor, VIDIOC_ENUM_FMT, &format) == 0; ++format.index) {
        const std::string name = ffmpegPixelFormatName(format.pixelformat);
        if (name.empty())
            continue;
        camera.pixelFormats.push_back(name);
        v4l2_frmsizeenum size {};
        size.pixel_format = format.pixelformat;
        for (size.index = 0; retryingIoctl(descriptor, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
            // A discrete size adds itself along with its rates. Rates are asked only for discrete
            // sizes.
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                camera.frameSizes.emplace_back(size.discrete.width, size.discrete.height);
                addFrameRates(descriptor, format.pixelformat, size.discrete.width, size.discrete.height, camera.frameRates);
                continue;
            }
            // A range: the usual sizes that fall inside it.
            for (auto [width, height] : { std::pair { 1920, 1080 }, { 1280, 720 }, { 640, 480 } })
                if (std::uint32_t(width) >= size.stepwise.min_width && std::uint32_t(width) <= size.stepwise.max_width
                    && std::uint32_t(height) >= size.stepwise.min_height
                    && std::uint32_t(height) <= size.stepwise.max_height)
                    camera.frameSizes.emplace_back(width, height);
            // A range comes as one entry, so after adding whichever of 1920x1080, 1280x720 and
            // 640x480 fit inside it, the loop stops. For example, a 320x240 to 1280x720 range
            // yields 1280x720 and 640x480.
            break;
        }
    }
    // Sorted by area, largest first, before unique drops adjacent repeats left by several formats
    // offering the same size.
    std::sort(camera.frameSizes.begin(), camera.frameSizes.end(), [](const auto& a, const auto& b) {
        return a.first * a.second > b.first * b.second;
    });
    camera.frameSizes.erase(std::unique(camera.frameSizes.begin(), camera.frameSizes.end()), camera.frameSizes.end());
    // Rates are sorted fastest first and repeats removed the same way; the same fraction from two
    // formats divides to the same double.
    std::sort(camera.frameRates.begin(), camera.frameRates.end(), std::greater<>());
    camera.frameRates.erase(std::unique(camera.frameRates.begin(), camera.frameRates.end()), camera.frameRates.end());
    return camera;
}

// Takes entries named "video" followed only by digits (video0 and video12, but not video or
// videoX) and sorts them by number, so video2 comes before video10. It keeps only the nodes that
// describe as capture devices. A missing or unreadable directory gives an empty list, because the
// error_code iterator is then already at its end.
std::vector<V4L2CameraDescription> findV4L2Cameras(const std::filesystem::path& directory)
{
    std::vector<std::pair<int, std::string>> nodes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("video", 0) != 0 || name.size() == 5
            || !std::all_of(name.begin() + 5, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        // atoi of the digits is the sort key; pairs sort by number first, then by path.
        nodes.emplace_back(std::atoi(name.c_str() + 5), entry.path().string());
    }
    std::sort(nodes.begin(), nodes.end());
    std::vector<V4L2CameraDescription> cameras;
    for (const auto& [number, path] : nodes)
        if (auto camera = describeV4L2Camera(path))
            cameras.push_back(std::move(*camera));
    return cameras;
}

// The search follows this order of preference, not the camera's order, so a camera offering
// yuyv422 and then mjpeg gets mjpeg.
std::string preferredPixelFormat(const std::vector<std::string>& pixelFormats)
{
    for (const char* wanted : { "mjpeg", "nv12", "yuyv422" })
        if (std::find(pixelFormats.begin(), pixelFormats.end(), wanted) != pixelFormats.end())
            return wanted;
    return {};
}

// Returns nothing only for a camera or microphone that was named and fails its checks. Empty
// choices never fail; they fall back to synthetic devices and set the note instead.
std::optional<std::vector<std::shared_ptr<CaptureDevice>>> chooseCaptureDevices(
    const std::string& camera, const std::string& microphone, std::string* error, std::string* note)
{
    // The message is stored only when error was given, so a caller may pass null to just test the
    // choices.
    auto fail = [&](std::string message) -> std::optional<std::vector<std::shared_ptr<CaptureDevice>>> {
        if (error)
            *error = std::move(message);
        return std::nullopt;
    };
    // Indexed below as 0 and 1 for the two cameras and 2 for the microphone.
    const auto synthetic = CaptureDevice::syntheticDevices();
    std::vector<std::shared_ptr<CaptureDevice>> cameras;
    std::optional<FFmpegInput> movieSound;
    // A movie without sound is heard as what it is: silence.
    std::optional<std::string> silentMovie;
    bool noCamera = false;
    if (camera == "synthetic") {
        cameras = { synthetic[0], synthetic[1] };
    } else if (auto source = namedSource(camera, { "lavfi" })) {
        // The whole choice goes in as the id and the graph as the display name, in the argument
        // order v4l2Camera uses; for example "lavfi:testsrc" is labelled testsrc.
        cameras.push_back(FFmpegCaptureDevice::createCamera(CaptureDevicePosition::Back, camera, source->url, *source));
    } else if (camera.empty()) {
        // With no choice, the first two capture nodes become the back and front cameras; any
        // others are left out. When there are none, both synthetic cameras are used, and noCamera
        // marks this for the note.
        const auto found = findV4L2Cameras();
        for (std::size_t i = 0; i < found.size() && i < 2; ++i)
            cameras.push_back(v4l2Camera(found[i], i == 0 ? CaptureDevicePosition::Back : CaptureDevicePosition::Front));
        if (cameras.empty()) {
            noCamera = true;
            cameras = { synthetic[0], synthetic[1] };
        }
    } else {
        struct stat status { };
        // A named path that is missing or unreadable fails before any probing, with the reason
        // from unreadableText.
        if (auto why = unreadableText(camera, &status))
            return fail("no camera at " + camera + ": " + *why);
        if (S_ISCHR(status.st_mode)) {
            // access tests the real user's read and write permission, which describeV4L2Camera
            // needs for its O_RDWR open. Denial therefore gets its own message instead of "not a
            // video capture device". Other access failures go on to the probe.
            if (::access(camera.c_str(), R_OK | W_OK) != 0 && errno == EACCES)
                return fail("no camera at " + camera + ": it cannot be opened: permission denied");
            auto description = describeV4L2Camera(camera);
            if (!description)
                return fail("no camera at " + camera + ": it is not a video capture device");
            cameras.push_back(v4l2Camera(*description, CaptureDevicePosition::Back));
        } else {
            // A path that is neither a character device nor a regular file, such as a directory or
            // FIFO, is never opened and fails as neither camera nor movie.
            const auto contents = S_ISREG(status.st_mode) ? movieContents(camera) : MovieContents {};
            if (!contents.pictures)
                return fail("no camera at " + camera + ": it is neither a camera nor a movie");
            // Leaving format empty lets FFmpeg detect the container, and describeCaptureDevices
            // prints such inputs as "file". The same input becomes movieSound, so an unnamed
            // microphone reads the movie's own audio.
            FFmpegInput input;
            input.url = camera;
            cameras.push_back(
                FFmpegCaptureDevice::createCamera(CaptureDevicePosition::Back, camera, fileName(camera), input));
            if (contents.sound)
                movieSound = input;
            else
                silentMovie = fileName(camera);
        }
    }

    std::shared_ptr<CaptureDevice> sound;
    bool noMicrophone = false;
    // An explicit microphone choice wins. After it come the movie's sound, silence for a movie
    // without sound, PulseAudio and then ALSA; only after these does the synthetic tone stand in,
    // with noMicrophone set.
    if (microphone == "synthetic") {
        sound = synthetic[2];
    } else if (auto source = namedSource(microphone, { "pulse", "alsa", "lavfi" })) {
        // For example "pulse:mysource" is labelled "pulse mysource", and a bare "alsa" is labelled
        // "alsa default".
        sound = FFmpegCaptureDevice::createMicrophone(microphone, source->format + " " + source->url, *source);
    } else if (!microphone.empty()) {
        struct stat status { };
        if (auto why = unreadableText(microphone, &status))
            return fail("no microphone " + microphone + ": " + *why);
        // A microphone path that is not a regular file reaches this with every flag false and
        // fails. Sound card nodes are therefore reached only through "alsa:DEVICE".
        const auto contents = S_ISREG(status.st_mode) ? movieContents(microphone) : MovieContents {};
        if (!contents.opened)
            return fail("no microphone " + microphone + ": it is neither pulse, alsa, lavfi:GRAPH nor a movie");
        if (!contents.sound)
            return fail("no microphone " + microphone + ": the movie has no sound");
        FFmpegInput input;
        input.url = microphone;
        sound = FFmpegCaptureDevice::createMicrophone(microphone, fileName(microphone), input);
    } else if (movieSound) {
        sound = FFmpegCaptureDevice::createMicrophone(movieSound->url, fileName(movieSound->url), *movieSound);
    } else if (silentMovie) {
        // A tone frequency of 0 silences the synthetic microphone, so a movie without sound
        // records silence rather than a 440 Hz tone.
        sound = CaptureDevice::createMicrophone(*silentMovie + " (no sound)");
        sound->setToneFrequency(0);
    } else if (pulseServerReachable()) {
        // namedSource gets a literal that matches its own list, so the dereference always has a
        // value.
        sound = FFmpegCaptureDevice::createMicrophone("pulse", "PulseAudio default source", *namedSource("pulse", { "pulse" }));
    } else if (alsaHasCapture()) {
        sound = FFmpegCaptureDevice::createMicrophone("alsa", "ALSA default device", *namedSource("alsa", { "alsa" }));
    } else {
        noMicrophone = true;
        sound = synthetic[2];
    }

    // The note is cleared when no fallback was used, so a reused string never keeps an old
    // message. An explicit "synthetic" choice sets neither flag and leaves the note empty.
    if (note) {
        if (noCamera && noMicrophone)
            *note = "No camera or microphone found: filming with the synthetic ones";
        else if (noCamera)
            *note = "No camera found: filming with the synthetic camera";
        else if (noMicrophone)
            *note = "No microphone found: recording the synthetic microphone";
        else
            note->clear();
    }
    cameras.push_back(sound);
    return cameras;
}

// Produces lines such as "camera (back): USB Camera [v4l2 /dev/video0; formats mjpeg yuyv422;
// sizes 1280x720 640x480; fps 30 15]". Each section appears only when its list is non-empty: the
// first item carries the label and later items a space. A device with Unspecified position gets no
// position text.
std::vector<std::string> describeCaptureDevices(const std::vector<std::shared_ptr<CaptureDevice>>& devices)
{
    std::vector<std::string> lines;
    for (const auto& device : devices) {
        std::string line = device->hasMediaType(MediaType::Video) ? "camera" : "microphone";
        if (device->position() == CaptureDevicePosition::Back)
            line += " (back)";
        else if (device->position() == CaptureDevicePosition::Front)
            line += " (front)";
        line += ": " + device->localizedName();
        // The cast tells FFmpeg-backed devices from synthetic ones; it gives null for the
        // synthetic kind.
        if (auto real = std::dynamic_pointer_cast<FFmpegCaptureDevice>(device)) {
            const auto& input = real->input();
            line += " [" + (input.format.empty() ? std::string("file") : input.format) + " " + input.url;
            for (std::size_t i = 0; i < input.offeredPixelFormats.size(); ++i)
                line += (i ? " " : "; formats ") + input.offeredPixelFormats[i];
            for (std::size_t i = 0; i < input.frameSizes.size(); ++i)
                line += (i ? " " : "; sizes ") + std::to_string(input.frameSizes[i].first) + "x"
                    + std::to_string(input.frameSizes[i].second);
            for (std::size_t i = 0; i < input.offeredFrameRates.size(); ++i)
                line += (i ? " " : "; fps ") + format("%g", input.offeredFrameRates[i]);
            line += "]";
        } else {
            line += " [synthetic]";
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

}
