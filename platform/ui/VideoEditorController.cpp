#include "platform/ui/VideoEditorController.hpp"

#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/core/UUID.hpp"
#include "platform/media/FFmpegLibraries.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/VideoTrimViewController.hpp"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <limits>
#include <vector>

namespace plat {

namespace {

constexpr const char* kErrorDomain = "UIVideoEditorErrorDomain";

struct InputCloser {
    void operator()(AVFormatContext* context) const { ffmpeg::avformat().avformat_close_input(&context); }
};
struct OutputCloser {
    void operator()(AVFormatContext* context) const
    {
        if (context->pb)
            ffmpeg::avformat().avio_closep(&context->pb);
        ffmpeg::avformat().avformat_free_context(context);
    }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;
using Output = std::unique_ptr<AVFormatContext, OutputCloser>;

Error failure(const std::string& what, int code = 0)
{
    char words[AV_ERROR_MAX_STRING_SIZE] {};
    if (code)
        ffmpeg::avutil().av_strerror(code, words, sizeof words);
    return Error(kErrorDomain, code ? code : -1, Dictionary { { Error::kLocalizedDescriptionKey, Value(what + (code ? std::string(": ") + words : "")) } });
}

Input openMovie(const std::filesystem::path& path)
{
    // Only QuickTime-family movies: a guess from the name alone would take
    // any file called .m4v for a raw stream.
    AVFormatContext* context = nullptr;
    if (ffmpeg::avformat().avformat_open_input(&context, path.c_str(), ffmpeg::avformat().av_find_input_format("mov"), nullptr) < 0)
        return nullptr;
    Input input(context);
    if (ffmpeg::avformat().avformat_find_stream_info(context, nullptr) < 0)
        return nullptr;
    return input;
}

// Copies the packets of [start, end] seconds from `source` into a new
// QuickTime file at `target`, keeping the file's metadata items.
std::optional<Error> trimByStreamCopy(const std::filesystem::path& source, const std::filesystem::path& target, double start, double end)
{
    Input input = openMovie(source);
    if (!input)
        return failure("cannot read " + source.string());
    AVFormatContext* raw = nullptr;
    int code = ffmpeg::avformat().avformat_alloc_output_context2(&raw, nullptr, "mov", target.c_str());
    if (code < 0 || !raw)
        return failure("cannot make a movie", code);
    Output output(raw);
    std::vector<int> streamMap(input->nb_streams, -1);
    for (unsigned index = 0; index < input->nb_streams; ++index) {
        AVStream* in = input->streams[index];
        auto type = in->codecpar->codec_type;
        if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO)
            continue;
        AVStream* out = ffmpeg::avformat().avformat_new_stream(output.get(), nullptr);
        if (!out || ffmpeg::avcodec().avcodec_parameters_copy(out->codecpar, in->codecpar) < 0)
            return failure("cannot copy a track");
        out->codecpar->codec_tag = 0;
        out->time_base = in->time_base;
        streamMap[index] = out->index;
    }
    ffmpeg::avutil().av_dict_copy(&output->metadata, input->metadata, 0);
    if ((code = ffmpeg::avformat().avio_open(&output->pb, target.c_str(), AVIO_FLAG_WRITE)) < 0)
        return failure("cannot write " + target.string(), code);
    AVDictionary* options = nullptr;
    ffmpeg::avutil().av_dict_set(&options, "movflags", "use_metadata_tags", 0);
    code = ffmpeg::avformat().avformat_write_header(output.get(), &options);
    ffmpeg::avutil().av_dict_free(&options);
    if (code < 0)
        return failure("cannot write the header", code);

    ffmpeg::avformat().av_seek_frame(input.get(), -1, std::int64_t(start * AV_TIME_BASE), AVSEEK_FLAG_BACKWARD);
    std::vector<std::int64_t> firstTime(input->nb_streams, std::numeric_limits<std::int64_t>::min());
    AVPacket* packet = ffmpeg::avcodec().av_packet_alloc();
    while (ffmpeg::avformat().av_read_frame(input.get(), packet) >= 0) {
        int index = packet->stream_index;
        int mapped = streamMap[std::size_t(index)];
        AVStream* in = input->streams[index];
        std::int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (mapped < 0 || time == AV_NOPTS_VALUE || time * av_q2d(in->time_base) > end + 1e-9) {
            ffmpeg::avcodec().av_packet_unref(packet);
            continue;
        }
        // Each track starts at zero in the new file.
        auto& first = firstTime[std::size_t(index)];
        if (first == std::numeric_limits<std::int64_t>::min())
            first = packet->dts != AV_NOPTS_VALUE ? packet->dts : time;
        if (packet->pts != AV_NOPTS_VALUE)
            packet->pts -= first;
        if (packet->dts != AV_NOPTS_VALUE)
            packet->dts -= first;
        ffmpeg::avcodec().av_packet_rescale_ts(packet, in->time_base, output->streams[mapped]->time_base);
        packet->stream_index = mapped;
        packet->pos = -1;
        code = ffmpeg::avformat().av_interleaved_write_frame(output.get(), packet);
        ffmpeg::avcodec().av_packet_unref(packet);
        if (code < 0) {
            ffmpeg::avcodec().av_packet_free(&packet);
            return failure("cannot write a packet", code);
        }
    }
    ffmpeg::avcodec().av_packet_free(&packet);
    if ((code = ffmpeg::avformat().av_write_trailer(output.get())) < 0)
        return failure("cannot finish the movie", code);
    return std::nullopt;
}

}

VideoEditorController::VideoEditorController()
{
    setTitle(std::string("Trim"));
}

bool VideoEditorController::canEditVideoAtPath(const std::filesystem::path& path)
{
    Input input = openMovie(path);
    if (!input)
        return false;
    for (unsigned index = 0; index < input->nb_streams; ++index) {
        if (input->streams[index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            return true;
    }
    return false;
}

void VideoEditorController::setTrimRange(double start, double end)
{
    m_trimRange = std::make_pair(std::max(0.0, start), std::max(start, end));
    if (m_trimViewController)
        m_trimViewController->setRange(m_trimRange->first, m_trimRange->second);
}

void VideoEditorController::loadView()
{
    if (!m_trimViewController) {
        m_trimViewController = std::make_shared<VideoTrimViewController>(m_videoPath, "Save");
        m_trimViewController->setMaximumDuration(m_videoMaximumDuration);
        if (m_trimRange)
            m_trimViewController->setRange(m_trimRange->first, m_trimRange->second);
        std::weak_ptr<VideoEditorController> weakSelf = std::static_pointer_cast<VideoEditorController>(shared_from_this());
        m_trimViewController->onCancel = [weakSelf] {
            if (auto self = weakSelf.lock())
                self->cancel();
        };
        m_trimViewController->onConfirm = [weakSelf](double start, double end) {
            if (auto self = weakSelf.lock()) {
                self->m_trimRange = std::make_pair(start, end);
                self->save();
            }
        };
        m_trimViewController->onRangeChanged = [weakSelf](double start, double end) {
            if (auto self = weakSelf.lock())
                self->m_trimRange = std::make_pair(start, end);
        };
        setViewControllers({ m_trimViewController });
    }
    NavigationController::loadView();
}

bool VideoEditorController::escapeKeyPressed()
{
    if (m_saving)
        return false;
    cancel();
    return true;
}

std::pair<std::optional<std::filesystem::path>, std::optional<Error>> VideoEditorController::writeTrimmedCopy(
    const std::filesystem::path& source, double start, double end)
{
    std::error_code code;
    std::filesystem::create_directories(temporaryDirectory(), code);
    auto target = temporaryDirectory() / ("trim." + UUID::random().string() + ".MOV");
    // Written under a temporary name, so a failure never leaves half a movie.
    auto partial = target;
    partial += ".part";
    auto error = trimByStreamCopy(source, partial, start, end);
    if (!error) {
        std::filesystem::rename(partial, target, code);
        if (code)
            error = posixError(code.value(), target);
    }
    if (error) {
        std::filesystem::remove(partial, code);
        return { std::nullopt, error };
    }
    return { target, std::nullopt };
}

void VideoEditorController::save()
{
    // A second tap while the first is being written would report twice.
    if (m_saving)
        return;
    m_saving = true;
    if (m_trimViewController && m_trimViewController->confirmItem())
        m_trimViewController->confirmItem()->setEnabled(false);
    double start = m_trimRange ? m_trimRange->first : 0;
    double end = m_trimRange ? m_trimRange->second : std::numeric_limits<double>::max();
    end = std::min(end, start + m_videoMaximumDuration);
    auto [target, error] = writeTrimmedCopy(m_videoPath, start, end);
    auto self = std::static_pointer_cast<VideoEditorController>(shared_from_this());
    RunLoop::main().post([self, target, error] {
        self->m_saving = false;
        if (self->m_trimViewController && self->m_trimViewController->confirmItem())
            self->m_trimViewController->confirmItem()->setEnabled(true);
        auto delegate = self->m_delegate.lock();
        if (!delegate)
            return;
        if (error)
            delegate->didFailWithError(*self, *error);
        else
            delegate->didSaveEditedVideoToPath(*self, *target);
    });
}

void VideoEditorController::cancel()
{
    if (m_saving)
        return;
    auto keepAlive = weak_from_this().lock();
    if (auto delegate = m_delegate.lock())
        delegate->videoEditorControllerDidCancel(*this);
}

}
