#include "platform/media/FFmpegCaptureDevice.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/media/AudioSession.hpp"
#include "platform/media/CaptureError.hpp"
#include "platform/media/FFmpegSupport.hpp"

extern "C" {
#include <libavdevice/version_major.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <dlfcn.h>
#include <linux/videodev2.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <thread>

namespace plat {

namespace {

using SteadyClock = std::chrono::steady_clock;

std::atomic<double> g_stallTimeout { 5.0 };

// How long a session waits for a file or lavfi input to catch up with its
// clock before it goes on without the frame; only a machine far too slow
// to decode would ever wait this long.
constexpr auto kCatchUpDeadline = std::chrono::seconds(10);
// Decoded pictures a file or lavfi input keeps ready ahead of the clock.
constexpr std::size_t kQueuedPictures = 4;
// Sound a file input keeps ready, in seconds.
constexpr double kBufferedSoundSeconds = 2.0;
// Sound a live input keeps while nobody takes it: any more would come late.
constexpr double kLiveSoundSeconds = 0.25;

// FFmpeg's device layer (cameras, microphones, lavfi) brings some eighty
// libraries of its own, so it is loaded when the first device opens rather
// than with the program; without it no device input is found.
void registerDevices()
{
    static std::once_flag once;
    std::call_once(once, [] {
        ffmpeg::initialize();
        const std::string library = "libavdevice.so." + std::to_string(LIBAVDEVICE_VERSION_MAJOR);
        // Never closed: the inputs it registers stay in use.
        void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        auto registerAll = handle ? reinterpret_cast<void (*)()>(dlsym(handle, "avdevice_register_all")) : nullptr;
        if (!registerAll) {
            const char* reason = dlerror();
            logWarningf("FFmpeg's devices are missing: %s", reason ? reason : library.c_str());
            return;
        }
        registerAll();
    });
}

std::string describe(const std::string& name, const FFmpegInput& input)
{
    return name == input.url ? "\"" + name + "\"" : "\"" + name + "\" (" + input.url + ")";
}

// Why an input could not be opened, in words for a person.
std::string openFailureText(int averror)
{
    switch (AVUNERROR(averror)) {
    case ENOENT:
        return "does not exist";
    case EBUSY:
        return "is busy: another program is using it";
    case EACCES:
    case EPERM:
        return "cannot be opened: permission denied";
    case ENODEV:
    case ENXIO:
        return "is not connected";
    default:
        return "cannot be opened: " + ffmpeg::errorText(averror);
    }
}

std::string readFailureText(int averror, bool live)
{
    if (!live)
        return "can no longer be read: " + ffmpeg::errorText(averror);
    switch (AVUNERROR(averror)) {
    case ENODEV:
    case ENXIO:
    case EIO:
        return "was unplugged";
    default:
        return "stopped working: " + ffmpeg::errorText(averror);
    }
}

std::pair<int, int> nearestSize(const std::vector<std::pair<int, int>>& sizes, int width, int height)
{
    std::pair<int, int> best = sizes.front();
    for (const auto& size : sizes)
        if (std::abs(size.first - width) + std::abs(size.second - height)
            < std::abs(best.first - width) + std::abs(best.second - height))
            best = size;
    return best;
}

}

// The thread that reads one input, and what it hands over. The thread holds
// the reader, so a device can let go of a reader whose input hangs.
struct FFmpegCaptureDevice::Reader : std::enable_shared_from_this<Reader> {
    Reader(FFmpegInput input, MediaType type, std::string description, std::pair<int, int> size, double sampleRate)
        : input(std::move(input))
        , type(type)
        , description(std::move(description))
        , size(size)
        , sampleRate(sampleRate)
    {
        if (type == MediaType::Video && size.first > 0 && size.second > 0)
            wantedSize = packSize(size.first, size.second);
    }

    ~Reader()
    {
        for (auto& picture : queue)
            ffmpeg::avutil().av_frame_free(&picture.frame);
        for (auto* frame : spareFrames)
            ffmpeg::avutil().av_frame_free(&frame);
        ffmpeg::avutil().av_frame_free(&latest);
    }

    void start()
    {
        lastDelivery = Clock::now();
        thread = std::thread([self = shared_from_this()] { self->run(); });
    }

    // Ends the thread; one stuck in the device past two seconds is left to
    // end by itself.
    void stop()
    {
        stopping = true;
        std::unique_lock lock(mutex);
        changed.notify_all();
        const bool finished = changed.wait_for(lock, std::chrono::seconds(2), [&] { return done; });
        lock.unlock();
        if (!thread.joinable())
            return;
        if (finished && thread.get_id() != std::this_thread::get_id())
            thread.join();
        else
            thread.detach();
    }

    bool hasFailed()
    {
        std::lock_guard lock(mutex);
        return failed;
    }

    void failLocked(CaptureErrorCode code, const std::string& why)
    {
        // An input cut short by its own stop has not failed.
        if (failed || stopping)
            return;
        failed = true;
        const bool camera = type == MediaType::Video;
        failure = Error::withDescription(
            kCaptureErrorDomain, code, (camera ? "The camera " : "The microphone ") + description + " " + why + ".");
        changed.notify_all();
    }

    void fail(CaptureErrorCode code, const std::string& why)
    {
        std::lock_guard lock(mutex);
        failLocked(code, why);
    }

    // An input that has given nothing for too long has stopped: a live one
    // counted from its last delivery, a file or lavfi source from the last
    // time it delivered or had room to, since it waits while the session
    // holds enough of it.
    void checkStallLocked()
    {
        if (failed || waitingForRoom)
            return;
        if (Clock::now() - lastDelivery <= g_stallTimeout.load())
            return;
        const bool camera = type == MediaType::Video;
        if (delivered)
            failLocked(kCaptureErrorDeviceNotAvailable, camera ? "stopped delivering pictures" : "stopped delivering sound");
        else
            failLocked(kCaptureErrorDeviceNotAvailable, camera ? "never delivered a picture" : "never delivered any sound");
    }

    static int interrupted(void* opaque) { return static_cast<Reader*>(opaque)->stopping.load() ? 1 : 0; }

    void run()
    {
        pthread_setname_np(pthread_self(), type == MediaType::Video ? "camera-read" : "microphone-read");
        read();
        std::lock_guard lock(mutex);
        done = true;
        changed.notify_all();
    }

    void read()
    {
        registerDevices();
        const AVInputFormat* format = nullptr;
        if (!input.format.empty() && !(format = ffmpeg::avformat().av_find_input_format(input.format.c_str())))
            return fail(kCaptureErrorDeviceNotAvailable, "needs FFmpeg's " + input.format + " input, which is missing");
        AVDictionary* options = nullptr;
        for (const auto& [key, value] : input.options)
            ffmpeg::avutil().av_dict_set(&options, key.c_str(), value.c_str(), 0);
        if (type == MediaType::Video) {
            if (!input.frameSizes.empty()) {
                const auto [width, height] = nearestSize(input.frameSizes, size.first, size.second);
                ffmpeg::avutil().av_dict_set(&options, "video_size", (std::to_string(width) + "x" + std::to_string(height)).c_str(), 0);
            }
            if (!input.pixelFormat.empty())
                ffmpeg::avutil().av_dict_set(&options, "input_format", input.pixelFormat.c_str(), 0);
            if (input.frameRate > 0)
                ffmpeg::avutil().av_dict_set(&options, "framerate", std::to_string(input.frameRate).c_str(), 0);
        } else if (input.format == "pulse" || input.format == "alsa") {
            ffmpeg::avutil().av_dict_set(&options, "sample_rate", std::to_string(static_cast<int>(sampleRate)).c_str(), 0);
            ffmpeg::avutil().av_dict_set(&options, "channels", "1", 0);
        }
        AVFormatContext* context = ffmpeg::avformat().avformat_alloc_context();
        context->interrupt_callback = { &Reader::interrupted, this };
        int result = ffmpeg::avformat().avformat_open_input(&context, input.url.c_str(), format, &options);
        ffmpeg::avutil().av_dict_free(&options);
        if (result < 0)
            return fail(kCaptureErrorDeviceNotAvailable, openFailureText(result));
        ffmpeg::InputContextPtr owner(context);
        if ((result = ffmpeg::avformat().avformat_find_stream_info(context, nullptr)) < 0)
            return fail(kCaptureErrorDeviceNotAvailable, openFailureText(result));
        const AVCodec* codec = nullptr;
        const int streamIndex = ffmpeg::avformat().av_find_best_stream(
            context, type == MediaType::Video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (streamIndex < 0 || !codec)
            return fail(kCaptureErrorDeviceNotAvailable, type == MediaType::Video ? "has no pictures" : "has no sound");
        AVStream* stream = context->streams[streamIndex];
        ffmpeg::CodecContextPtr decoder(ffmpeg::avcodec().avcodec_alloc_context3(codec));
        ffmpeg::avcodec().avcodec_parameters_to_context(decoder.get(), stream->codecpar);
        // One picture at a time: this thread already runs beside the session,
        // a camera's picture decodes well within its frame time, and frame
        // threads would cost half as much again in all.
        decoder->thread_count = 1;
        if ((result = ffmpeg::avcodec().avcodec_open2(decoder.get(), codec, nullptr)) < 0)
            return fail(kCaptureErrorDeviceNotAvailable, "cannot be decoded: " + ffmpeg::errorText(result));

        timeBase = stream->time_base;
        const AVRational rate = ffmpeg::avformat().av_guess_frame_rate(context, stream, nullptr);
        frameInterval = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 1.0 / 30;
        auto packet = ffmpeg::makePacket();
        auto frame = ffmpeg::makeFrame();
        bool anyFrame = false;
        // Frames since the input was opened or last played again from its
        // start: none by the end means it has nothing left to give.
        bool framesThisPass = false;
        auto drain = [&] {
            while (ffmpeg::avcodec().avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
                anyFrame = true;
                framesThisPass = true;
                if (type == MediaType::Video)
                    deliverPicture(frame.get());
                else
                    deliverSound(frame.get());
                ffmpeg::avutil().av_frame_unref(frame.get());
            }
        };
        const char* stopped = type == MediaType::Video ? "stopped delivering pictures" : "stopped delivering sound";
        while (!stopping) {
            {
                // Reading on and on without a frame (packets that do not
                // decode, a source that keeps saying "later") is a stall too.
                std::lock_guard lock(mutex);
                checkStallLocked();
                if (failed)
                    return;
            }
            result = ffmpeg::avformat().av_read_frame(context, packet.get());
            if (result == AVERROR(EAGAIN)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            if (stopping)
                break;
            if (result == AVERROR_EOF) {
                ffmpeg::avcodec().avcodec_send_packet(decoder.get(), nullptr);
                drain();
                if (input.live)
                    return fail(kCaptureErrorDeviceNotAvailable, stopped);
                // A file plays again from its start; one with nothing to
                // decode, or nothing since the last time round (it was cut
                // or written over), would only spin.
                if (!anyFrame)
                    return fail(kCaptureErrorDeviceNotAvailable, type == MediaType::Video ? "has no pictures" : "has no sound");
                if (!framesThisPass)
                    return fail(kCaptureErrorDeviceNotAvailable, stopped);
                if (ffmpeg::avformat().av_seek_frame(context, streamIndex, stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time,
                        AVSEEK_FLAG_BACKWARD)
                        < 0
                    && ffmpeg::avformat().avformat_seek_file(context, -1, INT64_MIN, 0, 0, 0) < 0)
                    return fail(kCaptureErrorDeviceNotAvailable, "cannot be played again from its start");
                ffmpeg::avcodec().avcodec_flush_buffers(decoder.get());
                loopOffset = lastPictureTime + frameInterval;
                firstPts = AV_NOPTS_VALUE;
                framesThisPass = false;
                continue;
            }
            if (result < 0)
                return fail(kCaptureErrorDeviceNotAvailable, readFailureText(result, input.live));
            if (packet->stream_index == streamIndex && ffmpeg::avcodec().avcodec_send_packet(decoder.get(), packet.get()) >= 0)
                drain();
            ffmpeg::avcodec().av_packet_unref(packet.get());
        }
    }

    // On the reader's thread: a file or lavfi source waits while the
    // session holds enough of it; that time is no stall.
    template<typename Predicate>
    void waitForRoom(std::unique_lock<std::mutex>& lock, Predicate hasRoom)
    {
        if (hasRoom())
            return;
        waitingForRoom = true;
        changed.wait(lock, [&] { return hasRoom() || stopping.load(); });
        waitingForRoom = false;
        lastDelivery = Clock::now();
    }

    // On the reader's thread.
    void deliverPicture(AVFrame* frame)
    {
        auto converted = convertAhead(frame);
        std::unique_lock lock(mutex);
        if (input.live) {
            if (!latest)
                latest = ffmpeg::avutil().av_frame_alloc();
            ffmpeg::avutil().av_frame_unref(latest);
            ffmpeg::avutil().av_frame_move_ref(latest, frame);
            latestConverted = std::move(converted);
            ++pictureSerial;
        } else {
            std::int64_t pts = frame->best_effort_timestamp;
            double time;
            if (pts == AV_NOPTS_VALUE)
                time = queue.empty() && !anyPicture ? loopOffset : lastPictureTime + frameInterval;
            else {
                if (firstPts == AV_NOPTS_VALUE)
                    firstPts = pts;
                time = loopOffset + static_cast<double>(pts - firstPts) * av_q2d(timeBase);
            }
            anyPicture = true;
            lastPictureTime = time;
            waitForRoom(lock, [&] { return queue.size() < kQueuedPictures; });
            if (stopping)
                return;
            AVFrame* kept = spareFrames.empty() ? ffmpeg::avutil().av_frame_alloc() : spareFrames.back();
            if (!spareFrames.empty())
                spareFrames.pop_back();
            ffmpeg::avutil().av_frame_move_ref(kept, frame);
            queue.push_back({ kept, time, std::move(converted) });
        }
        delivered = true;
        lastDelivery = Clock::now();
        changed.notify_all();
    }

    // On the reader's thread.
    void deliverSound(AVFrame* frame)
    {
        if (!resampler || frame->format != resamplerInputFormat || frame->sample_rate != resamplerInputRate) {
            SwrContext* context = nullptr;
            AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
            if (ffmpeg::swresample().swr_alloc_set_opts2(&context, &mono, AV_SAMPLE_FMT_S16, static_cast<int>(sampleRate), &frame->ch_layout,
                    static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr)
                    < 0
                || ffmpeg::swresample().swr_init(context) < 0) {
                ffmpeg::swresample().swr_free(&context);
                return fail(kCaptureErrorDeviceNotAvailable, "delivers sound that cannot be converted");
            }
            resampler.reset(context);
            resamplerInputFormat = frame->format;
            resamplerInputRate = frame->sample_rate;
        }
        const int capacity = ffmpeg::swresample().swr_get_out_samples(resampler.get(), frame->nb_samples);
        if (capacity <= 0)
            return;
        if (converted.size() < static_cast<std::size_t>(capacity))
            converted.resize(static_cast<std::size_t>(capacity));
        auto* out = reinterpret_cast<std::uint8_t*>(converted.data());
        const int count = ffmpeg::swresample().swr_convert(resampler.get(), &out, capacity, const_cast<const std::uint8_t**>(frame->extended_data),
            frame->nb_samples);
        if (count <= 0)
            return;
        std::unique_lock lock(mutex);
        if (!fifo)
            fifo.reset(ffmpeg::avutil().av_audio_fifo_alloc(AV_SAMPLE_FMT_S16, 1, static_cast<int>(sampleRate * kBufferedSoundSeconds) + capacity));
        const int limit = static_cast<int>(sampleRate * (input.live ? kLiveSoundSeconds : kBufferedSoundSeconds));
        if (input.live) {
            // Nobody is listening: the oldest sound goes, down to half the
            // limit in one cut. A reader a little slower than the microphone
            // then hears a gap now and then; cutting just the excess every
            // time would slice the sound thin and raise its pitch.
            const int held = ffmpeg::avutil().av_audio_fifo_size(fifo.get());
            if (held + count > limit)
                ffmpeg::avutil().av_audio_fifo_drain(fifo.get(), std::min(held, held + count - limit / 2));
        } else {
            waitForRoom(lock, [&] { return ffmpeg::avutil().av_audio_fifo_size(fifo.get()) < limit; });
            if (stopping)
                return;
        }
        void* planes[1] = { converted.data() };
        ffmpeg::avutil().av_audio_fifo_write(fifo.get(), planes, count);
        delivered = true;
        lastDelivery = Clock::now();
        changed.notify_all();
    }

    // On the session's thread: the picture for session time `seconds`.
    std::shared_ptr<PixelBuffer> pullPicture(PixelBufferPool& pool, double seconds)
    {
        wantedSize = packSize(pool.width(), pool.height());
        std::unique_lock lock(mutex);
        if (input.live) {
            checkStallLocked();
            if (failed || !latest || pictureSerial == takenSerial)
                return nullptr;
            takenSerial = pictureSerial;
            return take(latest, latestConverted, pool);
        }
        if (!origin || seconds < lastSessionTime)
            origin = seconds - lastTarget;
        lastSessionTime = seconds;
        const double target = seconds - *origin;
        lastTarget = target;
        // The latest picture not after the target: the next one, once
        // decoded, tells whether the first is still the one.
        const double tolerance = 1e-6;
        const auto deadline = SteadyClock::now() + kCatchUpDeadline;
        for (;;) {
            while (queue.size() >= 2 && queue[1].time <= target + tolerance) {
                ffmpeg::avutil().av_frame_unref(queue.front().frame);
                spareFrames.push_back(queue.front().frame);
                queue.pop_front();
                changed.notify_all();
            }
            if (failed || done)
                break;
            if (!queue.empty() && (queue.size() >= 2 || queue.front().time > target + tolerance))
                break;
            if (changed.wait_until(lock, deadline) == std::cv_status::timeout)
                break;
        }
        if (queue.empty())
            return nullptr;
        return take(queue.front().frame, queue.front().converted, pool);
    }

    // The picture last taken, again at another size; null before the first.
    std::shared_ptr<PixelBuffer> pullStill(PixelBufferPool& pool)
    {
        std::lock_guard lock(mutex);
        const AVFrame* shown = input.live ? latest : (queue.empty() ? nullptr : queue.front().frame);
        return shown ? convert(shown, pool, scaler) : nullptr;
    }

    // On the session's thread: up to `count` samples.
    std::shared_ptr<SampleBuffer> pullSound(std::int64_t firstSample, int count)
    {
        std::unique_lock lock(mutex);
        auto available = [&] { return fifo ? ffmpeg::avutil().av_audio_fifo_size(fifo.get()) : 0; };
        if (input.live) {
            checkStallLocked();
            // A little sound held back absorbs the jitter between the
            // device's pace and the session's.
            if (!primed && available() < 2 * count)
                return nullptr;
            primed = true;
        } else {
            const auto deadline = SteadyClock::now() + kCatchUpDeadline;
            changed.wait_until(lock, deadline, [&] { return available() >= count || failed || done; });
        }
        const int taken = std::min(count, available());
        if (failed || taken <= 0)
            return nullptr;
        Data bytes(static_cast<std::size_t>(taken) * 2);
        void* planes[1] = { bytes.data() };
        ffmpeg::avutil().av_audio_fifo_read(fifo.get(), planes, taken);
        changed.notify_all();
        return SampleBuffer::createWithAudio(AudioFormat::linearPCM16(sampleRate, 1), std::move(bytes), taken,
            MediaTime::make(firstSample, static_cast<std::int32_t>(sampleRate)));
    }

    static std::uint64_t packSize(int width, int height)
    {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(width)) << 32 | static_cast<std::uint32_t>(height);
    }

    // On the reader's thread: `frame` at the size the session last asked
    // for, converted once as it is decoded, so that handing it over costs
    // the session nothing; null before the first ask.
    std::shared_ptr<PixelBuffer> convertAhead(const AVFrame* frame)
    {
        const std::uint64_t wanted = wantedSize.load();
        if (!wanted)
            return nullptr;
        const int width = static_cast<int>(wanted >> 32);
        const int height = static_cast<int>(wanted & 0xffffffffu);
        if (!aheadPool || aheadPool->width() != width || aheadPool->height() != height)
            aheadPool = std::make_unique<PixelBufferPool>(width, height);
        return convert(frame, *aheadPool, aheadScaler);
    }

    // The picture of `frame` for `pool`'s size: the one converted ahead
    // when it has that size.
    std::shared_ptr<PixelBuffer> take(
        const AVFrame* frame, const std::shared_ptr<PixelBuffer>& converted, PixelBufferPool& pool)
    {
        if (converted && converted->width() == pool.width() && converted->height() == pool.height())
            return converted;
        return convert(frame, pool, scaler);
    }

    // Fills a pool buffer with the centre of `frame` at the buffer's aspect.
    static std::shared_ptr<PixelBuffer> convert(const AVFrame* frame, PixelBufferPool& pool, ffmpeg::ScaleContextPtr& scaler)
    {
        const auto format = static_cast<AVPixelFormat>(frame->format);
        const AVPixFmtDescriptor* descriptor = ffmpeg::avutil().av_pix_fmt_desc_get(format);
        if (!descriptor || frame->width <= 0 || frame->height <= 0)
            return nullptr;
        const int width = pool.width();
        const int height = pool.height();
        int cropWidth = frame->width;
        int cropHeight = frame->height;
        if (static_cast<std::int64_t>(frame->width) * height > static_cast<std::int64_t>(frame->height) * width)
            cropWidth = static_cast<int>(static_cast<std::int64_t>(frame->height) * width / height);
        else
            cropHeight = static_cast<int>(static_cast<std::int64_t>(frame->width) * height / width);
        const int alignX = 1 << descriptor->log2_chroma_w;
        const int alignY = 1 << descriptor->log2_chroma_h;
        const int left = (frame->width - cropWidth) / 2 / alignX * alignX;
        const int top = (frame->height - cropHeight) / 2 / alignY * alignY;
        const std::uint8_t* source[4] = {};
        for (int plane = 0; plane < 4 && frame->data[plane]; ++plane) {
            const int shiftY = plane == 1 || plane == 2 ? descriptor->log2_chroma_h : 0;
            const int offsetX = left ? ffmpeg::avutil().av_image_get_linesize(format, left, plane) : 0;
            source[plane] = frame->data[plane] + static_cast<std::ptrdiff_t>(top >> shiftY) * frame->linesize[plane]
                + std::max(offsetX, 0);
        }
        scaler.reset(ffmpeg::swscale().sws_getCachedContext(scaler.release(), cropWidth, cropHeight, format, width, height,
            AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!scaler)
            return nullptr;
        auto buffer = pool.createPixelBuffer();
        PixelBufferLock locked(*buffer);
        std::uint8_t* destination[4] = { buffer->baseAddress(), nullptr, nullptr, nullptr };
        const int destinationStride[4] = { static_cast<int>(buffer->bytesPerRow()), 0, 0, 0 };
        ffmpeg::swscale().sws_scale(scaler.get(), source, frame->linesize, 0, cropHeight, destination, destinationStride);
        return buffer;
    }

    const FFmpegInput input;
    const MediaType type;
    const std::string description;
    const std::pair<int, int> size;
    const double sampleRate;

    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<bool> stopping { false };
    bool done { false };
    bool failed { false };
    Error failure;
    double lastDelivery { 0 };
    bool waitingForRoom { false };
    bool delivered { false };
    std::thread thread;

    // Pictures: the latest of a live input, or those read ahead of the clock
    // with their time since the input's start, loops included.
    AVRational timeBase { 1, 1 };
    double frameInterval { 1.0 / 30 };
    std::int64_t firstPts { AV_NOPTS_VALUE };
    double loopOffset { 0 };
    double lastPictureTime { 0 };
    bool anyPicture { false };
    AVFrame* latest { nullptr };
    std::shared_ptr<PixelBuffer> latestConverted;
    std::uint64_t pictureSerial { 0 };
    std::uint64_t takenSerial { 0 };
    struct QueuedPicture {
        AVFrame* frame;
        double time;
        std::shared_ptr<PixelBuffer> converted;
    };
    std::deque<QueuedPicture> queue;
    std::vector<AVFrame*> spareFrames;
    // The session's time at its first picture, so the input starts there.
    std::optional<double> origin;
    double lastSessionTime { 0 };
    double lastTarget { 0 };
    // The session's side converts only what was not converted ahead.
    ffmpeg::ScaleContextPtr scaler;
    // The size the session last asked for, as width << 32 | height.
    std::atomic<std::uint64_t> wantedSize { 0 };
    std::unique_ptr<PixelBufferPool> aheadPool;
    ffmpeg::ScaleContextPtr aheadScaler;

    // Sound at the session's rate, 16-bit mono.
    ffmpeg::ResampleContextPtr resampler;
    int resamplerInputFormat { -1 };
    int resamplerInputRate { 0 };
    std::vector<std::int16_t> converted;
    ffmpeg::AudioFifoPtr fifo;
    bool primed { false };
};

std::shared_ptr<FFmpegCaptureDevice> FFmpegCaptureDevice::createCamera(CaptureDevicePosition position,
    std::string uniqueID, std::string name, FFmpegInput input, std::shared_ptr<VideoDeviceControls> controls)
{
    auto device = std::make_shared<FFmpegCaptureDevice>(
        MediaType::Video, position, std::move(uniqueID), std::move(name), std::move(input), controls);
    // Every mode can be asked for; the camera's controls decide. Without a
    // focus or exposure control there is nothing to point.
    Capabilities capabilities;
    capabilities.focusModes = { FocusMode::Locked, FocusMode::AutoFocus, FocusMode::ContinuousAutoFocus };
    capabilities.exposureModes = { ExposureMode::Locked, ExposureMode::AutoExpose, ExposureMode::ContinuousAutoExposure };
    capabilities.whiteBalanceModes = { WhiteBalanceMode::Locked, WhiteBalanceMode::AutoWhiteBalance,
        WhiteBalanceMode::ContinuousAutoWhiteBalance };
    capabilities.focusPointOfInterest = controls && controls->hasControl(V4L2_CID_FOCUS_AUTO);
    capabilities.exposurePointOfInterest = controls && controls->hasControl(V4L2_CID_EXPOSURE_AUTO);
    // A camera lamp is no Video4Linux2 control.
    capabilities.torch = false;
    capabilities.videoOrientation = true;
    capabilities.videoFrameDurations = true;
    device->setCapabilities(capabilities);
    return device;
}

std::shared_ptr<FFmpegCaptureDevice> FFmpegCaptureDevice::createMicrophone(
    std::string uniqueID, std::string name, FFmpegInput input)
{
    return std::make_shared<FFmpegCaptureDevice>(MediaType::Audio, CaptureDevicePosition::Unspecified,
        std::move(uniqueID), std::move(name), std::move(input), nullptr);
}

FFmpegCaptureDevice::FFmpegCaptureDevice(MediaType type, CaptureDevicePosition position, std::string uniqueID,
    std::string name, FFmpegInput input, std::shared_ptr<VideoDeviceControls> controls)
    : CaptureDevice(type, position, std::move(uniqueID), std::move(name))
    , m_input(std::move(input))
    , m_controls(std::move(controls))
{
}

FFmpegCaptureDevice::~FFmpegCaptureDevice()
{
    stopReader();
}

void FFmpegCaptureDevice::setStallTimeout(double seconds)
{
    g_stallTimeout = seconds;
}

bool FFmpegCaptureDevice::hasFailed() const
{
    std::lock_guard lock(m_readerMutex);
    return m_failed;
}

void FFmpegCaptureDevice::stopReader()
{
    std::shared_ptr<Reader> reader;
    {
        std::lock_guard lock(m_readerMutex);
        reader = std::move(m_reader);
    }
    if (reader)
        reader->stop();
}

void FFmpegCaptureDevice::endCapture()
{
    stopReader();
}

std::shared_ptr<FFmpegCaptureDevice::Reader> FFmpegCaptureDevice::readerFor(int width, int height, double sampleRate)
{
    std::shared_ptr<Reader> previous;
    std::shared_ptr<Reader> reader;
    {
        std::lock_guard lock(m_readerMutex);
        if (m_failed)
            return nullptr;
        // A camera that offers sizes is opened again at the nearest to a new one.
        const bool resized = m_reader && mediaType() == MediaType::Video && !m_input.frameSizes.empty()
            && m_readerSize != std::pair { width, height };
        if (m_reader && !resized)
            return m_reader;
        previous = std::move(m_reader);
        m_reader = std::make_shared<Reader>(
            m_input, mediaType(), describe(localizedName(), m_input), std::pair { width, height }, sampleRate);
        m_readerSize = { width, height };
        reader = m_reader;
    }
    if (previous)
        previous->stop();
    reader->start();
    return reader;
}

void FFmpegCaptureDevice::takeFailure(const std::shared_ptr<Reader>& reader)
{
    {
        std::lock_guard lock(m_readerMutex);
        if (m_failed || m_reader != reader)
            return;
        m_failed = true;
        m_reader = nullptr;
    }
    Error failure;
    {
        std::lock_guard lock(reader->mutex);
        failure = reader->failure;
    }
    reader->stop();
    log(failure.localizedDescription());
    reportRuntimeError(shared_from_this(), failure);
}

std::shared_ptr<PixelBuffer> FFmpegCaptureDevice::captureVideoFrame(
    int width, int height, std::uint64_t frameNumber, MediaTime time)
{
    auto reader = readerFor(width, height, AudioSession::sharedInstance().currentHardwareSampleRate());
    if (reader) {
        auto frame = reader->pullPicture(framePool(width, height), time.isValid() ? time.seconds() : 0);
        if (!reader->hasFailed())
            return frame;
        takeFailure(reader);
    }
    // A failed camera shows the synthetic camera's picture.
    return CaptureDevice::captureVideoFrame(width, height, frameNumber, time);
}

std::shared_ptr<PixelBuffer> FFmpegCaptureDevice::captureStill(int width, int height, std::uint64_t stillNumber)
{
    std::shared_ptr<Reader> reader;
    {
        std::lock_guard lock(m_readerMutex);
        reader = m_reader;
    }
    if (reader && reader->type == MediaType::Video && !reader->hasFailed())
        if (auto still = reader->pullStill(framePool(width, height)))
            return still;
    return CaptureDevice::captureStill(width, height, stillNumber);
}

std::shared_ptr<SampleBuffer> FFmpegCaptureDevice::captureSound(std::int64_t firstSample, int count, double sampleRate)
{
    auto reader = readerFor(0, 0, sampleRate);
    if (reader) {
        auto sound = reader->pullSound(firstSample, count);
        if (!reader->hasFailed())
            return sound;
        takeFailure(reader);
    }
    return CaptureDevice::captureSound(firstSample, count, sampleRate);
}

bool FFmpegCaptureDevice::setControl(std::uint32_t id, std::int32_t value, const char* what)
{
    // A movie or a test source has no automatic modes to switch.
    if (!m_controls)
        return true;
    std::string reason;
    if (m_controls->setControl(id, value, &reason))
        return true;
    log(format("The camera %s refused %s: %s", describe(localizedName(), m_input).c_str(), what, reason.c_str()));
    return false;
}

bool FFmpegCaptureDevice::applyFocusMode(FocusMode mode)
{
    if (mode == FocusMode::Locked)
        return setControl(V4L2_CID_FOCUS_AUTO, 0, "to stop focusing by itself");
    return setControl(V4L2_CID_FOCUS_AUTO, 1, "to focus by itself");
}

bool FFmpegCaptureDevice::applyExposureMode(ExposureMode mode)
{
    if (mode == ExposureMode::Locked)
        return setControl(V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL, "to hold its exposure");
    // Most webcams offer automatic exposure only as aperture priority.
    std::string reason;
    if (!m_controls || m_controls->setControl(V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_AUTO, &reason))
        return true;
    return setControl(V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_APERTURE_PRIORITY, "to expose by itself");
}

bool FFmpegCaptureDevice::applyWhiteBalanceMode(WhiteBalanceMode mode)
{
    if (mode == WhiteBalanceMode::Locked)
        return setControl(V4L2_CID_AUTO_WHITE_BALANCE, 0, "to hold its white balance");
    return setControl(V4L2_CID_AUTO_WHITE_BALANCE, 1, "to balance white by itself");
}

}
